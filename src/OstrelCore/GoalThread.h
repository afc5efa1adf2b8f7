#pragma once
// One conversation for a whole goal: which topics feed it and at which level, which level (part)
// each message belongs to, the time-ordered merge of the topics' messages, the level filters,
// the "about:" marker of messages the person writes about a level, and whether an old topic's
// open question was answered from the goal's conversation. Pure rules over values.
#include "OstrelCore/Fleet.h"
#include "OstrelCore/GoalLevelKey.h"
#include "platform/Time.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

// One message of a goal's conversation.
struct GoalThreadEntry {
    std::string id;
    std::string topicId;                    // the topic whose thread holds it
    std::optional<platform::TimePoint> date;  // none when missing or unreadable
    bool isVelmo = false;                   // the person wrote it
    bool isClaude = false;                  // neither the person nor the second person wrote it
    std::optional<std::string> job;         // the agent run that posted it
    std::string text;                       // its lead line when it has one, else its text
    std::optional<std::string> about;       // the encoded level it is about
    std::vector<std::string> answers;       // quoted message ids, then the id it replies to

    bool operator==(const GoalThreadEntry&) const = default;
};

// A level of a goal's conversation as the filter row offers it. Its key is an encoded level key,
// or "job:" and a job for a level made up from an agent's run.
struct GoalPart {
    std::string key;
    std::string label;

    const std::string& id() const { return key; }
    bool operator==(const GoalPart&) const = default;
};

// The facts of a board topic that decide whether it feeds a goal's conversation.
struct GoalThreadTopic {
    std::string id;
    std::optional<std::string> goal;
    std::optional<std::string> parent;  // set for sub-to-dos
    bool operator==(const GoalThreadTopic&) const = default;
};

// A topic that feeds the conversation and the level it speaks for.
struct GoalThreadSource {
    std::string topicId;
    GoalLevelKey level;
    bool operator==(const GoalThreadSource&) const = default;
};

namespace GoalThread {

inline constexpr std::string_view aboutPrefix = "about:";
// The largest level name that a message's opening "<name> · " may carry.
inline constexpr std::size_t maxPrefix = 40;

// The goal's own topic first, then topics tagged with one of the goal's sub-goals or
// workstreams, or named by the fleet as a sub-goal's or workstream's chat or mission topic.
// Sub-to-dos and topics moved out of Goals (an empty goal field) never feed it.
std::vector<GoalThreadSource> sources(const FleetRole& role, const std::optional<std::string>& goalTopic,
                                      const std::vector<GoalThreadTopic>& topics);

// The part of a sub-goal or workstream level of the role; none for the role level or another role.
std::optional<GoalPart> part(const GoalLevelKey& key, const FleetRole& role);
// Every sub-goal followed by its workstreams, then the role's own workstreams.
std::vector<GoalPart> allParts(const FleetRole& role);
// The level name a message opens with ("**Growth** · signups up" gives "Growth").
std::optional<std::string> prefix(std::string_view text);
// The part of an entry that came from a topic of level `source`.
std::optional<GoalPart> part(const GoalThreadEntry& entry, const GoalLevelKey& source, const FleetRole& role);

// One timeline from the sources' lists (in source order). An undated entry takes the time of the
// entry before it in its list; ties keep source order, then list order. Nothing is dropped.
std::vector<GoalThreadEntry> merge(const std::vector<std::vector<GoalThreadEntry>>& lists);

// Whether an entry of `part` passes the filter (a part key); a level's filter passes the levels below it.
bool shows(const std::optional<GoalPart>& part, const std::optional<std::string>& filter);
// The present parts to offer as filters, the role's own first in their order with current labels.
std::vector<GoalPart> filters(const std::vector<GoalPart>& present, const FleetRole& role);
// "All", or the label of the filter's part.
std::string filterLabel(const std::optional<std::string>& filter, const std::vector<GoalPart>& parts);

// The quote source that marks a message as being about a level, and the encoded key read back.
std::string aboutSrc(const GoalLevelKey& key);
std::optional<std::string> aboutKey(const std::optional<std::string>& src);

// Whether the person answered, in the goal's conversation, one of Claude's messages that an old
// topic left open after the person's last message there.
bool answeredInGoal(const std::vector<GoalThreadEntry>& oldThread, const std::vector<GoalThreadEntry>& goalThread);

}  // namespace GoalThread

}  // namespace OstrelCore

template <>
struct std::hash<OstrelCore::GoalPart> {
    std::size_t operator()(const OstrelCore::GoalPart& part) const noexcept {
        const std::hash<std::string> text;
        return text(part.key) * 31 + text(part.label);
    }
};
