#pragma once
// The activity entries of the status files ("status.json", "status-remote.json"): reading them
// into per-topic lists, which records are still worth showing, and the one display order of
// every activity list.
#include "ListenerCore/ActivityItem.h"
#include "platform/Json.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ListenerCore {

// Topic id to that topic's records.
using ActivityByTopic = std::map<std::string, std::vector<ActivityItem>>;

namespace ActivityFile {

// Activity entries are usually stored under keys with this prefix; the reader goes by each
// entry's "kind" instead.
inline constexpr std::string_view keyPrefix = "activity@";
inline constexpr double keepFinished = 21600;     // seconds a finished record stays after its end
inline constexpr double staleUnfinished = 21600;  // seconds an unfinished record stays without an update

// Each topic's visible records, one per id, in display order. Bytes that do not read as a status
// file give an empty map; bad entries and items are skipped, the rest still read.
ActivityByTopic parse(std::string_view data, platform::TimePoint now);
// One item object of an entry's "items"; absent without a non-empty "id" and a title that is
// non-empty once trimmed. Unknown or missing kinds read as agent, states as running.
std::optional<ActivityItem> item(const platform::Json& object);
// An internet date-time, with fractional seconds or without; absent otherwise.
std::optional<platform::TimePoint> date(std::string_view text);
// Unfinished records age from their last update (else their start), finished ones from their
// end (else their last update); a record without that time is never shown.
bool visible(const ActivityItem& item, platform::TimePoint now);
// What needs the person, recent failures (newest first), running and waiting work (oldest start
// first), queued work, then done and stopped work (newest first). Stable.
std::vector<ActivityItem> sorted(std::vector<ActivityItem> items);
// The comparison of that order: whether `a` comes before `b`.
bool before(const ActivityItem& a, const ActivityItem& b);

// Ids order by their canonical form (NFC) in every activity list.
bool idBefore(const std::string& a, const std::string& b);

}  // namespace ActivityFile
}  // namespace ListenerCore
