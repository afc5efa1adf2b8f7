#pragma once
// The reading side of "status.json": the work entries that sessions report per topic, and the
// one entry each topic shows.
#include "ListenerCore/WorkEntry.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ListenerCore::WorkFile {

inline constexpr std::string_view fileName = "status.json";
inline constexpr double defaultTTLMin = 30;
inline constexpr std::string_view autoWho = "auto";

// An internet date-time with a zone, with fractional seconds or without; absent otherwise.
std::optional<platform::TimePoint> date(std::string_view text);
// Every work entry of the file's "entries", sorted by topic id, then by who. Never fails:
// unreadable data gives an empty list and a bad entry is skipped.
std::vector<WorkEntry> parse(std::string_view data);
// The entry each topic shows: fresh entries only; a context restart outranks everything, a named
// session outranks an automatic report, and otherwise the later update wins (the first on a tie).
std::map<std::string, WorkEntry> byTopic(const std::vector<WorkEntry>& entries, platform::TimePoint now);

}  // namespace ListenerCore::WorkFile
