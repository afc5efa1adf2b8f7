#pragma once
// What the person has seen of a topic: the topic's read mark ("viewedAt"), which a device's
// report moves forward only past something new from Claude, whether the topic has progress
// not yet seen, and the short texts that stand for its latest progress. Pure functions.
#include "OstrelCore/BoardItem.h"
#include "OstrelCore/RuleResult.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore::Viewed {

inline constexpr std::string_view field = "viewedAt";
using Result = RuleResult;

// Moves the topic's mark in the raw board to `at` when Claude spoke after the stored mark and
// the mark is before `at`.
Result stamp(platform::Json& root, const std::string& id, platform::TimePoint at);
// The latest of the topic's mark, the device's own time and the baseline.
std::optional<platform::TimePoint> seenAt(const BoardItem& item, std::optional<platform::TimePoint> local,
                                          std::optional<platform::TimePoint> baseline);
bool isUnreadProgress(const BoardItem& item, std::optional<platform::TimePoint> seen, bool awaitsReview);
// One line of the latest progress message.
std::optional<std::string> preview(const BoardItem& item, long limit);
// The question of the first decision widget of the latest progress message.
std::optional<std::string> askQuestion(const BoardItem& item);
// The first sentence of each of the newest `max` progress messages, newest first.
std::vector<std::string> sentences(const BoardItem& item, long max);
// The first line of the text that holds words, without Markdown marks, on one line, at most
// `limit` characters (cut with "…").
std::optional<std::string> firstLine(std::string_view text, long limit);

// Claude's progress: not quiet, not the legacy detail, with a body.
bool isProgress(const BoardMessage& message);

}  // namespace OstrelCore::Viewed
