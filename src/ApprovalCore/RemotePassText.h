#pragma once
// A pass: a time-boxed permission the person signs once, written as one plain text. The text
// is what is signed, stored, checked again and shown, so it is accepted only in its single
// canonical form: parsing a text and writing the result back gives the same characters, and
// the signed, stored and rebuilt texts can be compared as strings.
#include "platform/Time.h"

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ApprovalCore {

namespace TaskPass {
inline constexpr bool released = false;
inline constexpr std::string_view header = "Quellit pass v1";
inline constexpr std::size_t maxChars = 4000;  // characters (grapheme clusters) of the whole text
inline constexpr int taskMaxHours = 8;
inline constexpr std::array<int, 3> hourChoices = {1, 3, 8};
inline constexpr int standingMaxDays = 30;
}  // namespace TaskPass

// Whether templates that this version does not offer may be used (only tests and tools do).
enum class Unshipped { refuse, allow };

struct PassFields;

struct RemotePassText {
    // Who may use the pass: one Claude Code session, or the product's own runs for a topic.
    struct Binding {
        enum class Kind { session, runs };
        Kind kind = Kind::session;
        std::string value;  // the session id, or the topic of the runs

        static Binding session(std::string id) { return {Kind::session, std::move(id)}; }
        static Binding runs(std::string topic) { return {Kind::runs, std::move(topic)}; }
        // "session <id>" or "runs for topic <topic>": the value after "for: ".
        std::string line() const;
        bool operator==(const Binding&) const = default;
    };

    enum class Ends { task, hours, standing };

    struct Param {
        std::string key;
        std::string value;
        bool operator==(const Param&) const = default;
    };
    struct Folder {
        std::string key;
        std::string path;
        bool operator==(const Folder&) const = default;
    };
    // A file by its absolute path, or an npm script as "npm:<name>", with its SHA-256 digest.
    struct Pin {
        std::string path;
        std::string sha256;
        bool operator==(const Pin&) const = default;
    };

    std::string templateId;  // the "template" line, such as "billing@1"
    std::string title;
    std::string topic;
    std::string asked;
    Binding binding;
    bool subagents = false;
    std::string from;   // a pass time
    std::string until;  // a pass time
    Ends ends = Ends::task;
    std::string review;  // a date for a standing pass, "-" otherwise
    std::vector<Param> params;
    std::string home;
    std::vector<Folder> folders;
    std::vector<Pin> pins;
    std::vector<std::string> allows;  // opaque permission lines, exactly as the template made them

    // The strict parser; throws ApprovalError::refused with the first problem's sentence.
    static RemotePassText parse(std::string_view text);
    // The canonical text: sixteen fixed lines and the three sections, no final line feed.
    std::string text() const;

    // The request fields the pass was built from; npm pins go into `npm` by script name.
    PassFields fields() const;
    std::optional<std::string> param(std::string_view name) const;   // the first with that key
    std::optional<std::string> folder(std::string_view name) const;  // the first with that key
    std::optional<platform::TimePoint> fromDate() const;
    std::optional<platform::TimePoint> untilDate() const;

    // A pass time is exactly YYYY-MM-DDTHH:MM:SSZ in UTC, a real date, that writes back the same.
    static std::optional<platform::TimePoint> date(std::string_view text);
    // Writes a time as a pass time; a fraction of a second is dropped.
    static std::string stamp(platform::TimePoint time);

    // Two passes are the same pass when their canonical texts are equal.
    bool operator==(const RemotePassText& other) const { return text() == other.text(); }
};

std::string toString(RemotePassText::Ends ends);
// Only for exactly "task", "hours" and "standing".
std::optional<RemotePassText::Ends> passEndsFromString(std::string_view raw);

// What a caller asks for when a pass is built from a template: everything but the title, the
// folders and the allow lines, which the template derives.
struct PassFields {
    std::string home;
    std::string topic;
    std::string asked;
    RemotePassText::Binding binding;
    bool subagents = false;
    std::string from;
    std::string until;
    RemotePassText::Ends ends = RemotePassText::Ends::task;
    std::string review;
    std::string templateId;
    std::vector<RemotePassText::Param> params;
    std::map<std::string, std::string> pins;  // file path to SHA-256
    std::map<std::string, std::string> npm;   // npm script name to SHA-256

    bool operator==(const PassFields&) const = default;
};

}  // namespace ApprovalCore
