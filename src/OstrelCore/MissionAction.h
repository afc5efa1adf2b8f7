#pragma once
// One request of the person to change a mission: start one, answer Claude's questions, decide a
// card or a row of the overview table, ask for something, pause, resume, check in, end, delete,
// or pause and resume one agent. The mission panel builds it and applies it at once; the phone
// builds the same record and sends it inside a device action of kind "mission". Because the
// phone's copy travels as JSON, the JSON form below is a wire format both devices share: it is
// read strictly, and a record that does not read is refused whole, never half applied.
#include "OstrelCore/MissionCard.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

struct MissionAction {
    // The raw texts equal the names, except deleteMission's "delete" (a keyword here).
    enum class Op { create, answer, decide, ask, pause, resume, checkIn, end, deleteMission, pauseAgent, resumeAgent };
    static std::string_view toString(Op op);
    // Exact and case-sensitive ("Pause" is not an op); absent for any other text.
    static std::optional<Op> opFromString(std::string_view raw);
    // Every op, in the order above.
    static const std::array<Op, 11>& allOps();

    std::string id;  // becomes the id of the message the action posts; repeats are known by it
    Op op = Op::ask;
    std::string at;         // when the device made it; the engine stamps with its own time
    std::string missionId;  // the topic that carries the mission (for create: the topic to make)
    std::optional<std::string> text;       // create: the goal; ask: the message
    std::optional<std::string> title;      // create: the new topic's title
    std::optional<std::string> messageId;  // the thread message that carries the card
    std::optional<std::string> choice;     // a card's choice id, or a table row action's op
    std::optional<std::vector<MissionAnswer>> answers;
    std::optional<bool> decide;          // answer: Claude decides what the answers leave open
    std::optional<std::string> ask;      // the kind of request: changeGoal, changePlan, changeAgent, ...
    std::optional<std::string> agentId;
    std::optional<std::string> block;    // a row decision: the key of the overview table
    std::optional<std::string> rowId;    // present exactly on a row decision

    MissionAction() = default;
    MissionAction(std::string id, Op op, std::string at, std::string missionId)
        : id(std::move(id)), op(op), at(std::move(at)), missionId(std::move(missionId)) {}

    // A decision on a row of the overview table rather than on a card.
    bool isRowDecision() const { return op == Op::decide && rowId.has_value(); }

    // "v-", the milliseconds since 1970 in base 36, then four random lower-case hexadecimal
    // digits. This process never hands out the same id twice within one millisecond.
    static std::string newId(platform::TimePoint now);
    // The topic id a new mission made at that time gets: "mission-" and the base-36
    // milliseconds, with no random part, so that a creation sent twice names the same topic.
    static std::string newMissionId(platform::TimePoint now);

    // Builders. Each fills `id` with newId(now) and `at` with the time's ISO-8601 text; every
    // field a builder does not name is absent. Two of them cannot share the name of a field:
    // decideCard (decide) and askClaude (ask).
    static MissionAction create(const std::string& text, const std::optional<std::string>& title,
                                platform::TimePoint now);
    // `decide` is stored only when true, so an answer without it carries no "decide" key.
    static MissionAction answer(const std::string& missionId, const std::string& messageId,
                                const std::vector<MissionAnswer>& answers, bool decide, platform::TimePoint now);
    static MissionAction decideCard(const std::string& missionId, const std::string& messageId,
                                    const std::string& choice, platform::TimePoint now);
    // Without a choice the engine takes the row's first action.
    static MissionAction rowDecide(const std::string& missionId, const std::string& block, const std::string& rowId,
                                   const std::optional<std::string>& choice, platform::TimePoint now);
    static MissionAction askClaude(const std::string& missionId, const std::string& kind, const std::string& text,
                                   const std::optional<std::string>& agentId, platform::TimePoint now);
    // For the ops without payload: pause, resume, checkIn, end, deleteMission, pauseAgent and
    // resumeAgent (the last two with the agent's id).
    static MissionAction simple(Op op, const std::string& missionId, const std::optional<std::string>& agentId,
                                platform::TimePoint now);

    // "id", "op", "at" and "missionId" always; every other key only when its field is present
    // (never null); "answers" as answer objects, "decide" as a JSON boolean.
    platform::Json toJson() const;
    // Strict: "id", "at" and "missionId" must be texts and "op" one of the eleven raw texts; a
    // present key of the wrong type fails the whole action (one bad answer included), null is
    // absent, keys it does not know are ignored. Absent when the value does not read.
    static std::optional<MissionAction> fromJson(const platform::Json& json);

    bool operator==(const MissionAction&) const = default;
};

// In JSON an op is its text; reading one back takes only the eleven texts and throws
// std::invalid_argument for anything else.
void to_json(platform::Json& json, MissionAction::Op op);
void from_json(const platform::Json& json, MissionAction::Op& op);

}  // namespace OstrelCore

template <>
struct std::hash<OstrelCore::MissionAction> {
    std::size_t operator()(const OstrelCore::MissionAction& action) const noexcept;
};
