#pragma once
// Handing one message of a topic over to the builder topic, the topic a desktop Claude Code
// session watches: a quoting post with its hand-off record in the builder topic, a short line
// in the source topic, and the records kept in "main-handoffs.json" for the builder session.
// The board edits work on the raw board object under the caller's board lock; the side file is
// rewritten whole under its own lock.
#include "platform/Json.h"
#include "platform/Time.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

namespace BuilderSelfScope {
// The scope a builder session's beat carries.
inline constexpr std::string_view scope = "builder";
}  // namespace BuilderSelfScope

namespace BuilderSend {

inline constexpr std::string_view menuTitle = "Send to builder";
inline constexpr std::string_view job = "builder-handoff";
inline constexpr std::string_view handoffsFile = "main-handoffs.json";
inline constexpr std::size_t taskMax = 1500;
inline constexpr std::size_t quoteMax = 600;
inline constexpr std::size_t titleMax = 80;
inline constexpr double ttl = 86'400;
inline constexpr std::size_t keepMax = 20;
inline constexpr std::string_view sentListening = "Sent to the builder topic %@. Desktop Claude is listening.";
inline constexpr std::string_view sentWaiting =
    "Sent to the builder topic %@. Desktop Claude isn’t listening; it waits there.";

struct Outcome {
    enum class Kind { skipped, applied, duplicate };
    Kind kind = Kind::applied;
    std::string reason;  // only for skipped

    static Outcome skipped(std::string reason) { return {Kind::skipped, std::move(reason)}; }
    static Outcome applied() { return {Kind::applied, {}}; }
    static Outcome duplicate() { return {Kind::duplicate, {}}; }
    bool operator==(const Outcome&) const = default;
};

// A hand-off record keeps its members in the order they were written or read.
using Record = platform::OrderedJson;

struct Result {
    Outcome outcome;
    std::optional<Record> record;  // only when applied
    bool operator==(const Result&) const = default;
};

// Whether "Send to builder" is offered on a message of this topic: never on the builder topic
// itself or on its sub-to-dos, and only when a builder topic is set.
bool offered(const std::string& topicId, const std::optional<std::string>& parent,
             const std::optional<std::string>& builderTopic);

// Posts the hand-off into the builder topic and the line into the source topic. Only those two
// items change, and nothing at all unless the answer is applied; the caller stamps the board.
Result apply(platform::Json& root, const std::string& source, const std::string& messageId,
             const std::string& builderTopic, bool listening, const std::string& postId, const std::string& lineId,
             const std::string& recordId, const std::string& now);

// "From <link>:" and each quoted line as "> line".
std::string postText(const std::string& source, const std::optional<std::string>& title, const std::string& quote);
std::string sourceLine(const std::string& builderTopic, const std::optional<std::string>& builderTitle, bool listening);
// White space runs collapsed to single spaces, at most 80 characters; absent when nothing is left.
std::optional<std::string> clipTitle(const std::optional<std::string>& title);

// The objects of the file's array that carry both "id" and "topic"; empty for anything else.
std::vector<Record> readRecords(const std::filesystem::path& dir);
// Adds the records after those younger than a day, keeping the newest 20. True when written or
// when there was nothing to write; false leaves the old file as it was.
bool append(const std::vector<Record>& records, const std::filesystem::path& dir, platform::TimePoint now);
// The builder topic's hand-offs of the last day that the file does not hold yet.
std::vector<Record> pendingRecords(const platform::Json& root, const std::string& builderTopic,
                                   const std::vector<Record>& existing, platform::TimePoint now);
// Reads board.json without its lock and appends the pending records; how many were added.
std::size_t materialize(const std::filesystem::path& dir, const std::string& builderTopic, platform::TimePoint now);

}  // namespace BuilderSend
}  // namespace OstrelCore
