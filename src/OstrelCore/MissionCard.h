#pragma once
// The conversation of a mission happens in its topic's thread. A message of Claude's may carry
// one card under "missionCard" (questions before the plan, a plan to approve, a change to
// apply, the impact of changing an agent, a check-in, a final report); a message of the
// person's carries under "missionOp" the record of what they did. Cards, questions, choices
// and patches are read leniently; answers, diff rows and op records are strict and are dropped
// whole when one of their fields is wrong.
#include "OstrelCore/Mission.h"
#include "OstrelCore/MissionReaders.h"
#include "platform/Json.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

struct BoardMessage;

struct MissionQuestion {
    std::string id;  // the text when not stored
    std::string text;
    std::vector<std::string> options;      // empty when any stored option is not text
    std::optional<std::int64_t> suggested;  // an index into options, or none
    StoredObject stored;

    static std::optional<MissionQuestion> fromJson(const platform::Json& json);
    platform::Json toJson() const;
    bool operator==(const MissionQuestion&) const = default;
};

// One answer of the person's; this form also travels inside mission actions.
struct MissionAnswer {
    std::string id;                     // the question answered
    std::optional<std::int64_t> choice;  // an index into the question's options
    std::optional<std::string> text;    // the person's own words

    MissionAnswer() = default;
    MissionAnswer(std::string id, std::optional<std::int64_t> choice, std::optional<std::string> text)
        : id(std::move(id)), choice(choice), text(std::move(text)) {}

    // A choice, or a text that is not blank.
    bool isGiven() const;
    // The answer as a card records it: none when not given; the text trimmed of white space and
    // line breaks, and left out when nothing remains.
    std::optional<MissionAnswer> recorded() const;
    // The first answer to the question with that id.
    static const MissionAnswer* firstFor(const std::vector<MissionAnswer>& answers, const std::string& questionId);

    // Absent when "id" is missing or not text, or "choice" or "text" has another type.
    static std::optional<MissionAnswer> fromJson(const platform::Json& json);
    // "id" always, "choice" and "text" only when present.
    platform::Json toJson() const;
    bool operator==(const MissionAnswer&) const = default;
};

struct MissionChoice {
    std::string id = "?";
    std::string label = "?";           // the id when not stored
    std::string style = "secondary";   // "primary", "secondary"
    std::string effect = "none";       // "approvePlan", "applyPatch", "pauseAgent", "resumeAgent",
                                       // "removeAgent", "compose"; anything else is only recorded
    StoredObject stored;

    // The choice opens the composer to say more instead of deciding.
    bool opensComposer() const { return effect == "compose"; }

    static std::optional<MissionChoice> fromJson(const platform::Json& json);
    platform::Json toJson() const;
    bool operator==(const MissionChoice&) const = default;
};

struct MissionDiffRow {
    std::string label;
    std::string before;
    std::string after;

    MissionDiffRow() = default;
    MissionDiffRow(std::string label, std::string before, std::string after)
        : label(std::move(label)), before(std::move(before)), after(std::move(after)) {}

    // Absent unless all three are text.
    static std::optional<MissionDiffRow> fromJson(const platform::Json& json);
    platform::Json toJson() const;
    bool operator==(const MissionDiffRow&) const = default;
};

// The field changes that applying a change card makes.
struct MissionPatch {
    std::optional<std::string> goal;
    std::optional<std::string> deadline;
    std::optional<std::int64_t> days;
    bool clearsDays = false;  // stored as "days": null; the mission becomes ongoing
    std::optional<std::string> budget;
    std::optional<std::string> checkInAt;
    StoredObject stored;

    // The goal, the deadline or the length changes; budget and check-in time alone do not.
    bool changesTarget() const { return goal || deadline || days || clearsDays; }

    static std::optional<MissionPatch> fromJson(const platform::Json& json);
    platform::Json toJson() const;
    bool operator==(const MissionPatch&) const = default;
};

struct MissionCard {
    std::string kind;  // "questions", "plan", "diff", "impact", "checkin", "report"; free text
    std::optional<std::string> title;
    std::optional<std::string> note;
    std::vector<MissionQuestion> questions;
    std::vector<MissionAnswer> answers;
    std::optional<std::string> answeredAt;
    bool decide = false;  // the person let Claude decide the questions left open
    std::optional<MissionPlan> plan;
    std::optional<std::string> what;
    std::vector<MissionDiffRow> rows;
    std::optional<MissionPatch> patch;
    std::optional<std::string> changeId;
    std::optional<std::string> agentId;
    std::vector<MissionChoice> choices;
    std::optional<std::string> decidedAt;
    std::optional<std::string> choice;
    std::optional<MissionStatus> status;
    StoredObject stored;

    // Still waits for the person: a questions card until answered, a plan, diff or impact card
    // until decided. Kinds are compared exactly; every other kind is never open.
    bool isOpen() const;
    // The answer the card holds for a question: its text when not empty, else the option its
    // choice points at.
    std::optional<std::string> answer(const MissionQuestion& question) const;

    static std::optional<MissionCard> fromJson(const platform::Json& json);
    // The card of a message; none when it does not read or its kind is empty.
    static std::optional<MissionCard> ofMessage(const BoardMessage& message);
    platform::Json toJson() const;
    bool operator==(const MissionCard&) const = default;
};

// What the person did, on the message that did it.
struct MissionOpRecord {
    std::string op;  // "answer", "decide", "ask", "pause", "resume", "checkIn", "end", ...
    std::optional<std::string> ask;  // "question", "changeGoal", "changePlan", "changeAgent", "removeAgent"
    std::optional<std::string> agentId;
    std::optional<std::string> choice;  // the chosen choice's id, or a table row action's op
    std::optional<std::string> of;      // the card message answered or decided
    std::optional<std::string> block;   // the overview block of a decided table row
    std::optional<std::string> rowId;
    std::optional<std::string> label;

    // Absent when "op" is missing or any present key is not text.
    static std::optional<MissionOpRecord> fromJson(const platform::Json& json);
    static std::optional<MissionOpRecord> ofMessage(const BoardMessage& message);
    // "op" always, every other key only when present.
    platform::Json toJson() const;
    bool operator==(const MissionOpRecord&) const = default;
};

// The compact form of one thread message that the mission view rules read; made in memory.
struct MissionThreadLine {
    std::string id;
    std::string from;
    std::string text;
    std::vector<std::string> replies;
    bool fyi = false;
    std::optional<MissionCard> card;
    std::optional<std::string> op;
    std::optional<std::string> ask;

    MissionThreadLine() = default;
    MissionThreadLine(std::string id, std::string from, std::string text, std::vector<std::string> replies, bool fyi,
                      std::optional<MissionCard> card = std::nullopt, std::optional<std::string> op = std::nullopt,
                      std::optional<std::string> ask = std::nullopt);
    static MissionThreadLine ofMessage(const BoardMessage& message);

    bool isVelmo() const { return from == "velmo"; }
    // Every sender but the two people counts as Claude's side.
    bool isClaude() const { return from != "velmo" && from != "nelka"; }

    bool operator==(const MissionThreadLine&) const = default;
};

}  // namespace OstrelCore

template <>
struct std::hash<OstrelCore::MissionAnswer> {
    std::size_t operator()(const OstrelCore::MissionAnswer& answer) const noexcept;
};
