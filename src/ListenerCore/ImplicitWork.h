#pragma once
// The line above a topic's composer when Claude has written no work report for it: inferred from
// whether Claude is typing, an agent has just finished, or Claude has read the person's message.
#include "ListenerCore/OstrelAgentFinish.h"
#include "ListenerCore/WorkEntry.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ListenerCore::ImplicitWork {

inline constexpr double windowMin = 60;  // time to live of every implicit entry, in minutes
inline constexpr std::string_view who = "implicit";
inline constexpr std::string_view typingLine = "Writing a reply";
inline constexpr std::string_view readLine = "On your message";
inline constexpr std::string_view agentFinishedLabel = "Agent finished";
inline constexpr std::string_view agentFinishedDetail = "waiting for Claude";

struct Quiet {
    std::string label;
    std::optional<std::string> detail = std::nullopt;
    bool operator==(const Quiet&) const = default;
};

// A work entry to show as progress (the explicit one or one made here), or a line without one.
struct Line {
    std::variant<WorkEntry, Quiet> value;

    static Line working(WorkEntry entry) { return {std::move(entry)}; }
    static Line quiet(std::string label, std::optional<std::string> detail) {
        return {Quiet{std::move(label), std::move(detail)}};
    }

    std::string text() const;
    std::optional<WorkEntry> work() const;
    bool operator==(const Line&) const = default;
};

// What the topic's last message was.
struct Last {
    struct His {  // the person wrote last; when Claude read it, if known
        std::optional<platform::TimePoint> readAt = std::nullopt;
        bool operator==(const His&) const = default;
    };
    struct ClaudeNote {  // a progress note while the turn is still Claude's
        std::optional<platform::TimePoint> at = std::nullopt;
        bool operator==(const ClaudeNote&) const = default;
    };
    struct Other {
        bool operator==(const Other&) const = default;
    };
    std::variant<His, ClaudeNote, Other> value;

    static Last his(std::optional<platform::TimePoint> readAt) { return {His{readAt}}; }
    static Last claudeNote(std::optional<platform::TimePoint> at) { return {ClaudeNote{at}}; }
    static Last other() { return {Other{}}; }
    bool operator==(const Last&) const = default;
};

// What the caller knows about the topic.
struct Facts {
    std::string topicId;
    bool isDone = false;
    std::optional<WorkEntry> explicitEntry = std::nullopt;  // the topic's current work report
    bool listening = false;                                 // a listening session covers the topic
    bool typing = false;
    Last last = Last::other();
    std::optional<platform::TimePoint> agentFinishedAt = std::nullopt;  // used only without `agentFinish`
    std::optional<OstrelAgentFinish> agentFinish = std::nullopt;
    std::optional<platform::TimePoint> lastSaidAt = std::nullopt;  // the topic's last message, from anyone
    std::optional<platform::TimePoint> typingSince = std::nullopt;
    std::optional<platform::TimePoint> endsTypingAt = std::nullopt;  // when typing was last ended
    platform::TimePoint now;
};

std::optional<Line> line(const Facts& facts);
// The work entry of `line` without any finish or typing times: the explicit, typing or read entry.
std::optional<WorkEntry> entry(const std::string& topicId, bool isDone, const std::optional<WorkEntry>& explicitEntry,
                               bool listening, bool typing, const Last& last, platform::TimePoint now);
// "Last update just now", "Last update 5 min ago", "Last update 1 h ago".
std::string lastUpdateText(platform::TimePoint since, platform::TimePoint now);
// When every background agent of the rows had finished; absent while one still runs.
std::optional<platform::TimePoint> agentFinishedAt(const std::vector<ActivityItem>& items);
std::optional<OstrelAgentFinish> agentFinish(const std::vector<ActivityItem>& items);
std::optional<std::string> plainAgentName(std::string_view name);

}  // namespace ListenerCore::ImplicitWork
