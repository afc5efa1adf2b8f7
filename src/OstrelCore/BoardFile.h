#pragma once
// The one path by which the shared core reads and writes board.json: the file is read raw,
// changed only as a read-modify-write of the whole JSON object under the board's lock, and
// replaced in one step (never leaving a partial file), and only while it still holds the
// bytes that were read. The content being replaced goes to the board history first. Writers
// hand back the raw root, so every key that no model knows is written back unchanged.
#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/WorkModeRepoContext.h"
#include "OstrelCore/ActionResult.h"
#include "OstrelCore/AttachmentImport.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

class BoardFile {
public:
    using Path = std::filesystem::path;

    // The store's own errors, which the device-action path throws too. `busy` is the one after
    // which the same call may succeed later.
    class FileError : public std::runtime_error {
    public:
        enum class Kind {
            unreadable,  // board.json cannot be read, or the new file cannot be moved onto it
            corrupt,     // board.json is not an object with a "sections" array, or the new root cannot be written
            busy,        // the lock stayed busy, or the file changed underneath on every attempt
        };
        explicit FileError(Kind kind);
        Kind kind;
        bool operator==(const FileError& other) const { return kind == other.kind; }
    };

    // board.json as read: its exact bytes and its root object.
    struct Raw {
        std::string data;
        platform::Json root;
    };

    // The mutator of a read-modify-write: given the root (and, in the second form, the bytes it
    // came from), the new root, or none to write nothing.
    using Mutator = std::function<std::optional<platform::Json>(platform::Json root)>;
    using RawMutator = std::function<std::optional<platform::Json>(const std::string& data, platform::Json root)>;

    // Snapshots that remain after each pruning of the history.
    static constexpr std::size_t historyKeep = 50;
    // Days an entry of the device-action ledger remains.
    static constexpr int ledgerDays = 30;
    // Attempts of one update before a board that keeps changing underneath counts as busy.
    static constexpr int updateAttempts = 5;

    Path dir;
    // Runs after the next content is in its temporary file and before board.json is read back
    // for the comparison (a seam for tests of a writer that does not take the lock).
    std::function<void()> beforeSwap;
    // Seconds to wait for the board's lock.
    double lockWait = 5;
    ApprovalCore::ApprovalFiles approvalFiles;
    bool passesReleased = false;
    std::optional<bool> workModeOverride;

    explicit BoardFile(Path dir);

    // The support folder of the home named by HOME (the account's home when HOME is unset).
    // OSTREL_HOME does not move it; a caller that relocates the board passes its folder.
    static Path defaultDir();

    Path boardURL() const { return dir / "board.json"; }
    Path lockURL() const { return dir / "board.lock"; }
    Path ledgerURL() const { return dir / "phone-actions.json"; }
    Path historyDir() const { return dir / "board-history"; }
    Path attachmentsDir() const { return dir / "attachments"; }
    Path tasksURL() const { return dir / "tasks.json"; }

    // The override when set, else whether Work mode (preview) is switched on in this process.
    bool workModeReleased() const;
    void setWorkModeReleased(bool released) { workModeOverride = released; }

    // Throws FileError unreadable (no file, no permission) or corrupt (not a JSON object whose
    // "sections" is an array).
    Raw readRaw() const;

    // Writes the bytes to a temporary file beside the target, creating missing folders (0700),
    // and renames it onto the target. Throws std::filesystem::filesystem_error.
    static void atomicWrite(std::string_view bytes, const Path& to);

    // Replaces board.json with the new bytes when it still holds the expected ones, recording
    // the expected bytes in the history first. False when board.json changed (or vanished).
    // Throws std::filesystem::filesystem_error, or FileError unreadable when the rename fails.
    bool writeIfUnchanged(std::string_view bytes, std::string_view expected, platform::TimePoint now) const;

    // A locked read-modify-write with up to five attempts. True when the board was written,
    // false when the mutator answered none. Throws the mutator's error, FileError, or the file
    // system's error. A missing board.json reaches the mutator as empty bytes and an empty
    // object; a damaged one ends the update as corrupt and stays as it is.
    bool update(platform::TimePoint now, const Mutator& mutator) const;
    bool update(platform::TimePoint now, const RawMutator& mutator) const;

    // Records the bytes in the history as an "-iphone" snapshot of the instant and prunes to
    // historyKeep. Never fails.
    void snapshot(std::string_view bytes, platform::TimePoint now) const;

    // The board's JSON text: pretty, keys sorted, slashes plain. Throws FileError corrupt when
    // the value cannot be written (text that is not UTF-8, for example).
    static std::string encode(const platform::Json& root);

    // Copies the files of the replies and new topics among the actions into attachments/.
    // Reads nothing when no such action carries files or no locator is given; skips an action
    // whose message is already in its topic. Throws the errors of readRaw.
    AttachmentImport importFiles(const std::vector<BoardAction>& actions, const FileLocator& files,
                                 platform::TimePoint now) const;
    // Copies one file into attachments/<safe(topic)>/ under a name no other file holds. None
    // when the file is not a readable regular file within the size limit or cannot be copied.
    // Never throws.
    std::optional<BoardAttachment> importAttachment(const Path& location, const ActionFile& file,
                                                    const std::string& topic, platform::TimePoint now) const;

    // --- device actions (BoardFileApply.cpp) ---

    // Action id to the result it had; what phone-actions.json holds.
    using Ledger = std::map<std::string, ActionResult>;

    // Applies a batch of device actions, each at most once however often the batch comes,
    // and answers one result per action in the batch's order (an id the batch carries twice
    // is applied once and both places answer its result). Decisions, enrollments, the
    // message-as-approval switch, Work-mode session keys, device reports and pass revocations
    // are handled here; everything else goes to the action engine, and all board edits of the
    // batch are written in one locked read-modify-write. Whole batches are serialised on
    // board.lock. Throws FileError busy (board.json or tasks.json stayed locked or kept
    // changing), corrupt, or the errors of readRaw; imported files of a failed batch are removed.
    std::vector<ActionResult> apply(const std::vector<BoardAction>& actions, platform::TimePoint now,
                                    const FileLocator& files = {}) const;
    // phone-actions.json by id (the first entry of an id wins); empty when missing or damaged.
    Ledger ledger() const;
    // Keeps the entries younger than ledgerDays (and those whose time does not read), sorted by
    // time, and writes them compactly. Failures are logged and otherwise ignored; a file that
    // did not read is kept aside before it is replaced.
    void saveLedger(const Ledger& ledger, platform::TimePoint now) const;
    // Where the local copy of an action's file may lie: a locator's answer that does not
    // resolve (links followed) inside one of these folders counts as no copy.
    std::vector<Path> localCopyFolders() const { return {attachmentsDir(), dir / "downloads"}; }

    // --- approval decisions (BoardFileDecisions.cpp) ---

    // Applies the approve and deny actions to tasks.json in one read-modify-write under its
    // lock, screening each through Work mode and keeping Work mode's ledger and log in step
    // with what was written. `now` is the batch stamp; `clock` the instant Work mode judges at
    // and `repoBase` where the allow rules' repository questions are asked, before the lock and
    // only while Work mode is released (the current time and this computer's repositories in
    // the first form). Throws FileError busy when tasks.json stays locked.
    Ledger applyDecisions(const std::vector<BoardAction>& decisions, const std::string& now) const;
    Ledger applyDecisions(const std::vector<BoardAction>& decisions, const std::string& now,
                          platform::TimePoint clock,
                          const std::optional<ApprovalCore::WorkModeRepoContext>& repoBase) const;
    // Records in Work mode's ledger, under the lock of tasks.json, that a device's session
    // ended. Throws FileError busy when the lock stays busy, and ApprovalCore::ApprovalError
    // refused when the ledger is damaged (nothing is written to it then).
    void endWorkModeSession(const std::string& deviceId, const std::string& sessionId, platform::TimePoint now) const;
    // The same, trying `attempts` times (at least once) and sleeping `wait` seconds between
    // tries that found the lock busy. True when the end was recorded; never throws.
    bool endWorkModeSessionRetrying(const std::string& deviceId, const std::string& sessionId, int attempts,
                                    double wait, const std::function<void(double)>& sleep,
                                    const std::function<platform::TimePoint()>& now) const;

    // A file-system-safe form of a text: diacritics dropped, runs of anything but ASCII letters,
    // digits, ".", "_" and "-" made one "-", at most 80 characters, "file" when nothing usable is left.
    static std::string safe(std::string_view text);
    // Lower-case extension to MIME type.
    static const std::map<std::string, std::string>& mimes();

private:
    enum class Attempt { written, unchanged, changedUnderneath };
    Attempt attempt(platform::TimePoint now, const RawMutator& mutator) const;
    // Writes the first board.json; false when one appeared meanwhile.
    bool writeFirst(std::string_view bytes) const;

    Ledger applyDecisionsLocked(const std::vector<BoardAction>& decisions, const std::string& now,
                                const std::optional<ApprovalCore::WorkModeRepoContext>& repo,
                                platform::TimePoint clock) const;
    // Records a session end; false when the ledger is damaged or could not be written.
    bool endWorkModeSessionLocked(const std::string& deviceId, const std::string& sessionId,
                                  platform::TimePoint now) const;
};

}  // namespace OstrelCore
