#pragma once
// Snapshots of earlier contents of board.json in "board-history", written before every
// replacement so that a change can be undone. Both writers of the folder (the shared core's
// board store and the application's own) follow one name format and one pruning rule: the
// newest snapshot sorts last by name, and the folder keeps a fixed number of ".json" files.
#include "platform/Time.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace OstrelCore {

namespace BoardHistory {

namespace fs = std::filesystem;

// The stamp part of a snapshot's name: the millisecond stamp without "-", ":" and ".",
// for example "20250131T090507250Z". Fixed width, so names sort by time.
std::string stampFor(platform::TimePoint time);

// The name of a snapshot: "<stamp>-<origin>.json".
std::string nameFor(std::string_view stamp, std::string_view origin);

// Writes the bytes as "<stamp>-<origin>.json" in the folder (created when missing), as a
// complete file or not at all. A name that is already taken is never replaced: the next
// millisecond's stamp is tried instead, so two snapshots of one millisecond are both kept.
// Never fails; a snapshot must not stop the board write it belongs to.
void write(std::string_view bytes, const fs::path& folder, std::string_view stamp, std::string_view origin);

// The same, for bytes that are the whole content of the open file `file`: the snapshot becomes
// a second name of that file, so a large board is neither copied nor flushed again. Where the
// file system cannot give a file a second name, or the file is not a private one of this user
// with a single name, the bytes are written as above. The caller must replace the file by
// renaming, never by writing into it, or the snapshot would change with it.
void writeLinked(int file, std::string_view bytes, const fs::path& folder, std::string_view stamp,
                 std::string_view origin);

// Deletes every ".json" file of the folder but the last `keep` in name order. Never fails;
// a file that cannot be deleted (or is already gone) is passed over.
void prune(const fs::path& folder, std::size_t keep);

}  // namespace BoardHistory

// The application's board store files its snapshots as "-app" and moves the pruning off its
// own thread, onto one serial queue shared by the whole process.
namespace MacHistory {

// Writes and prunes before returning.
void snapshot(std::string_view bytes, const std::filesystem::path& folder, std::string_view stamp, std::size_t keep);
// Writes before returning; the prune runs later on the queue.
void snapshotThenPrune(std::string_view bytes, const std::filesystem::path& folder, std::string_view stamp,
                       std::size_t keep);
// Returns once every prune queued before the call has finished. Call it before reading the
// folder to restore the newest snapshot, so that no prune runs under the reader's feet.
void drain();

}  // namespace MacHistory

}  // namespace OstrelCore
