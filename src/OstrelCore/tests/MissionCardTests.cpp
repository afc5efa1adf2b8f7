#include "OstrelCore/MissionCard.h"

#include "OstrelCore/BoardMessage.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace OstrelCore;
using platform::Json;

namespace {

Json parse(const std::string& text) { return *platform::parseJson(text); }
MissionCard card(const std::string& text) { return *MissionCard::fromJson(parse(text)); }
MissionQuestion question(const std::string& text) { return *MissionQuestion::fromJson(parse(text)); }

}  // namespace

TEST(MissionCardTest, OpenUntilAnsweredOrDecided) {
    struct Case {
        const char* json;
        bool open;
    };
    const std::vector<Case> cases{
        {R"({"kind": "questions"})", true},
        {R"({"kind": "questions", "answers": [{"id": "q1", "choice": 0}], "choice": "x"})", true},
        {R"({"kind": "questions", "answeredAt": "2026-03-01T09:00:00Z"})", false},
        {R"({"kind": "questions", "answeredAt": ""})", true},
        {R"({"kind": "plan"})", true},
        {R"({"kind": "plan", "decidedAt": "2026-03-01T09:00:00Z"})", false},
        {R"({"kind": "diff", "choice": "apply"})", true},
        {R"({"kind": "diff", "decidedAt": "2026-03-01T09:00:00Z"})", false},
        {R"({"kind": "impact"})", true},
        {R"({"kind": "impact", "answeredAt": "2026-03-01T09:00:00Z"})", true},
        {R"({"kind": "Plan"})", false},
        {R"({"kind": "question"})", false},  // only the plural names a questions card
        {R"({"kind": "checkin", "status": "behind"})", false},
        {R"({"kind": "report"})", false},
        {R"({"kind": "note"})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(card(c.json).isOpen(), c.open) << c.json;
}

TEST(MissionCardTest, SuggestionMustPointAtAnOptionThatRead) {
    struct Case {
        const char* json;
        std::vector<std::string> options;
        std::optional<std::int64_t> suggested;
    };
    const std::vector<Case> cases{
        {R"({"options": ["A", "B"], "suggested": 1})", {"A", "B"}, 1},
        {R"({"options": ["A", "B"], "suggested": 2})", {"A", "B"}, std::nullopt},
        {R"({"options": ["A", "B"], "suggested": -1})", {"A", "B"}, std::nullopt},
        {R"({"options": ["A", "B"], "suggested": 1.7})", {"A", "B"}, 1},
        {R"({"options": ["A", "B"], "suggested": "1"})", {"A", "B"}, std::nullopt},
        {R"({"options": ["A", 3], "suggested": 0})", {}, std::nullopt},
        {R"({"options": "A", "suggested": 0})", {}, std::nullopt},
        {R"({"suggested": 0})", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto q = question(c.json);
        EXPECT_EQ(q.options, c.options) << c.json;
        EXPECT_EQ(q.suggested, c.suggested) << c.json;
    }
    EXPECT_EQ(question(R"({"text": "Which day?"})").id, "Which day?");
    EXPECT_EQ(question(R"({"id": "q1", "text": "Which day?"})").id, "q1");
    EXPECT_FALSE(MissionQuestion::fromJson(Json("q")));
}

TEST(MissionCardTest, TheAnswerForAQuestion) {
    const auto q = question(R"({"id": "q1", "options": ["Mon", "Tue", "Wed"]})");
    struct Case {
        const char* answers;
        std::optional<std::string> answer;
    };
    const std::vector<Case> cases{
        {R"([{"id": "q1", "choice": 1, "text": ""}])", "Tue"},
        {R"([{"id": "q1", "choice": 1, "text": "Friday, please"}])", "Friday, please"},
        {R"([{"id": "q1", "text": "  "}])", "  "},  // kept as stored, not trimmed
        {R"([{"id": "q1", "choice": 3}])", std::nullopt},
        {R"([{"id": "q1", "choice": -1}])", std::nullopt},
        {R"([{"id": "q1"}])", std::nullopt},
        {R"([{"id": "q2", "choice": 0}])", std::nullopt},
        {R"([{"id": "q1", "choice": 2}, {"id": "q1", "choice": 0}])", "Wed"},
    };
    for (const auto& c : cases) {
        const auto withAnswers = card(std::string(R"({"kind": "questions", "answers": )") + c.answers + "}");
        EXPECT_EQ(withAnswers.answer(q), c.answer) << c.answers;
    }
}

TEST(MissionCardTest, AnswersAreStrict) {
    struct Case {
        const char* json;
        std::optional<MissionAnswer> answer;
    };
    const std::vector<Case> cases{
        {R"({"id": "q1"})", MissionAnswer("q1", std::nullopt, std::nullopt)},
        {R"({"id": "q1", "choice": 2})", MissionAnswer("q1", 2, std::nullopt)},
        {R"({"id": "q1", "choice": null, "text": null})", MissionAnswer("q1", std::nullopt, std::nullopt)},
        {R"({"id": "", "text": ""})", MissionAnswer("", std::nullopt, "")},
        {R"({"id": "q1", "choice": 1.5})", std::nullopt},
        {R"({"id": "q1", "choice": "1"})", std::nullopt},
        {R"({"id": "q1", "text": 5})", std::nullopt},
        {R"({"choice": 1})", std::nullopt},
        {R"({"id": 1})", std::nullopt},
        {R"("q1")", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(MissionAnswer::fromJson(parse(c.json)), c.answer) << c.json;

    const auto kept = card(R"({"kind": "questions", "answers": [{"choice": 1}, {"id": "q1", "choice": 1.5},
                                                                {"id": "q2", "text": "yes"}]})");
    EXPECT_EQ(kept.answers, (std::vector<MissionAnswer>{MissionAnswer("q2", std::nullopt, "yes")}));
}

TEST(MissionCardTest, AnswersWriteOnlyWhatTheyHold) {
    EXPECT_EQ(MissionAnswer("q1", std::nullopt, std::nullopt).toJson(), parse(R"({"id": "q1"})"));
    EXPECT_EQ(MissionAnswer("q1", 0, std::nullopt).toJson(), parse(R"({"id": "q1", "choice": 0})"));
    EXPECT_EQ(MissionAnswer("q1", 2, "").toJson(), parse(R"({"id": "q1", "choice": 2, "text": ""})"));
    for (const auto& answer : {MissionAnswer("q", 3, " x "), MissionAnswer("", std::nullopt, "")}) {
        EXPECT_EQ(MissionAnswer::fromJson(answer.toJson()), answer);
    }
    // Equal answers hash alike, whichever object they were read from.
    const std::unordered_set<MissionAnswer> answers{*MissionAnswer::fromJson(parse(R"({"id": "q", "choice": 1})")),
                                                    *MissionAnswer::fromJson(parse(R"({"choice": 1.0, "id": "q"})")),
                                                    MissionAnswer("q", std::nullopt, "1")};
    EXPECT_EQ(answers.size(), 2u);
}

TEST(MissionCardTest, OnlyGivenAnswersAreRecordedAndTheirTextTrimmed) {
    struct Case {
        MissionAnswer answer;
        std::optional<MissionAnswer> recorded;
    };
    const std::vector<Case> cases{
        {MissionAnswer("q", std::nullopt, std::nullopt), std::nullopt},
        {MissionAnswer("q", std::nullopt, " \n\t"), std::nullopt},
        {MissionAnswer("q", 0, std::nullopt), MissionAnswer("q", 0, std::nullopt)},
        {MissionAnswer("q", 1, "  "), MissionAnswer("q", 1, std::nullopt)},
        {MissionAnswer("q", std::nullopt, "\n Friday \n"), MissionAnswer("q", std::nullopt, "Friday")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.answer.isGiven(), c.recorded.has_value());
        EXPECT_EQ(c.answer.recorded(), c.recorded);
    }
    const std::vector<MissionAnswer> answers{MissionAnswer("a", 0, std::nullopt), MissionAnswer("b", 1, std::nullopt),
                                             MissionAnswer("a", 2, std::nullopt)};
    ASSERT_TRUE(MissionAnswer::firstFor(answers, "a"));
    EXPECT_EQ(MissionAnswer::firstFor(answers, "a")->choice, 0);
    EXPECT_FALSE(MissionAnswer::firstFor(answers, "c"));
}

TEST(MissionCardTest, ChoicesRowsAndPatchesReadTheirOwnWay) {
    const auto c = card(R"({"kind": "diff",
        "choices": [{"id": "apply"}, {}, {"id": "more", "label": "Say more", "style": "primary", "effect": "compose"}, 4],
        "rows": [{"label": "Goal", "before": "", "after": "200"}, {"label": "Days", "before": "30"},
                 {"label": 1, "before": "a", "after": "b"}],
        "patch": {"days": null, "budget": "$50"}})");
    ASSERT_EQ(c.choices.size(), 3u);
    EXPECT_EQ(c.choices[0].label, "apply");
    EXPECT_EQ(c.choices[0].style, "secondary");
    EXPECT_EQ(c.choices[0].effect, "none");
    EXPECT_EQ(c.choices[1].id, "?");
    EXPECT_EQ(c.choices[1].label, "?");
    EXPECT_FALSE(c.choices[0].opensComposer());
    EXPECT_TRUE(c.choices[2].opensComposer());
    EXPECT_EQ(c.rows, (std::vector<MissionDiffRow>{MissionDiffRow("Goal", "", "200")}));
    ASSERT_TRUE(c.patch);
    EXPECT_TRUE(c.patch->clearsDays);
    EXPECT_TRUE(c.patch->changesTarget());
}

TEST(MissionCardTest, PatchDaysClearOnlyOnNull) {
    struct Case {
        const char* json;
        std::optional<std::int64_t> days;
        bool clears;
        bool changesTarget;
    };
    const std::vector<Case> cases{
        {R"({"days": null})", std::nullopt, true, true},
        {R"({"days": 0})", 0, false, true},
        {R"({"days": 14.5})", 14, false, true},
        {R"({"days": "14"})", std::nullopt, false, false},
        {R"({"days": false})", std::nullopt, false, false},
        {R"({"budget": "$50", "checkInAt": "08:00"})", std::nullopt, false, false},
        {R"({"goal": "200 sign-ups"})", std::nullopt, false, true},
        {R"({"deadline": "2026-04-01"})", std::nullopt, false, true},
    };
    for (const auto& c : cases) {
        const auto patch = *MissionPatch::fromJson(parse(c.json));
        EXPECT_EQ(patch.days, c.days) << c.json;
        EXPECT_EQ(patch.clearsDays, c.clears) << c.json;
        EXPECT_EQ(patch.changesTarget(), c.changesTarget) << c.json;
    }
}

TEST(MissionCardTest, PatchesWriteNullToClearDays) {
    MissionPatch patch;
    patch.clearsDays = true;
    patch.goal = "g";
    EXPECT_EQ(patch.toJson(), parse(R"({"goal": "g", "days": null})"));
    EXPECT_EQ(MissionPatch::fromJson(patch.toJson()), patch);

    auto stored = *MissionPatch::fromJson(parse(R"({"days": null, "why": "kept"})"));
    stored.clearsDays = false;
    stored.days = 21;
    EXPECT_EQ(stored.toJson(), parse(R"({"days": 21, "why": "kept"})"));
    stored.days.reset();
    EXPECT_EQ(stored.toJson(), parse(R"({"why": "kept"})"));
}

TEST(MissionCardTest, OpRecordsAreStrict) {
    struct Case {
        const char* json;
        bool reads;
    };
    const std::vector<Case> cases{
        {R"({"op": "pause"})", true},
        {R"({"op": "decide", "choice": "approve", "of": "m1", "block": "0", "rowId": "r1", "label": "Approve",
             "ask": null, "agentId": ""})", true},
        {R"({"op": "decide", "label": 3})", false},
        {R"({"choice": "approve"})", false},
        {R"({"op": null})", false},
        {R"({"op": 1})", false},
        {R"([])", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MissionOpRecord::fromJson(parse(c.json)).has_value(), c.reads) << c.json;

    const auto record = *MissionOpRecord::fromJson(parse(cases[1].json));
    EXPECT_FALSE(record.ask);
    EXPECT_EQ(record.agentId, "");
    EXPECT_EQ(record.toJson(), parse(R"({"op": "decide", "choice": "approve", "of": "m1", "block": "0", "rowId": "r1",
                                         "label": "Approve", "agentId": ""})"));
    EXPECT_EQ(MissionOpRecord::fromJson(record.toJson()), record);
}

TEST(MissionCardTest, AnEmptyCardReadsWithItsFallbacks) {
    const auto empty = card("{}");
    EXPECT_EQ(empty.kind, "");
    EXPECT_FALSE(empty.decide);
    EXPECT_TRUE(empty.questions.empty() && empty.answers.empty() && empty.rows.empty() && empty.choices.empty());
    EXPECT_FALSE(empty.isOpen());
    EXPECT_FALSE(card(R"({"decide": "yes"})").decide);
    EXPECT_FALSE(card(R"({"decide": 1})").decide);
    EXPECT_TRUE(card(R"({"decide": true})").decide);
    EXPECT_FALSE(card(R"({"kind": "checkin", "status": "great"})").status);
    EXPECT_EQ(card(R"({"kind": "checkin", "status": "behind"})").status, MissionStatus::behind);
    EXPECT_EQ(card(R"({"kind": "plan", "plan": {"days": 14}})").plan->title(), "My plan \u00B7 14 days");
    EXPECT_FALSE(card(R"({"kind": "plan", "plan": "later"})").plan);
    EXPECT_FALSE(MissionCard::fromJson(Json::array()));
}

TEST(MissionCardTest, RecordingAnswersChangesOnlyThoseKeys) {
    const Json stored = parse(R"({"kind": "questions", "title": "Before the plan", "layout": "compact",
        "questions": [{"id": "q1", "text": "Which day?", "options": ["Mon", "Tue"], "hint": "x"}]})");
    auto c = *MissionCard::fromJson(stored);
    EXPECT_EQ(c.toJson(), stored);

    c.answers = {MissionAnswer("q1", 1, std::nullopt)};
    c.decide = true;
    c.answeredAt = "2026-03-01T09:00:00.000Z";
    Json expected = stored;
    expected["answers"] = parse(R"([{"id": "q1", "choice": 1}])");
    expected["decide"] = true;
    expected["answeredAt"] = "2026-03-01T09:00:00.000Z";
    EXPECT_EQ(c.toJson(), expected);
    EXPECT_FALSE(MissionCard::fromJson(c.toJson())->isOpen());
    EXPECT_EQ(MissionCard::fromJson(c.toJson())->answer(c.questions[0]), "Tue");
}

TEST(MissionCardTest, MessagesGiveTheirCardsOpsAndThreadLines) {
    const auto message = [](const char* json) { return *BoardMessage::fromJson(parse(json)); };
    EXPECT_FALSE(MissionCard::ofMessage(message(R"({"id": "m", "missionCard": {"kind": ""}})")));
    EXPECT_FALSE(MissionCard::ofMessage(message(R"({"id": "m", "missionCard": {"title": "t"}})")));
    EXPECT_EQ(MissionCard::ofMessage(message(R"({"id": "m", "missionCard": {"kind": "report"}})"))->kind, "report");
    // The board keeps an op object as it is; the typed reading refuses one that is not an op record.
    EXPECT_FALSE(MissionOpRecord::ofMessage(message(R"({"id": "m", "missionOp": {"op": "pause", "label": 1}})")));

    const auto line = MissionThreadLine::ofMessage(message(R"({"id": "m1", "from": "velmo", "text": "Why?",
        "missionOp": {"op": "ask", "ask": "question"}})"));
    EXPECT_EQ(line, MissionThreadLine("m1", "velmo", "Why?", {}, false, std::nullopt, "ask", "question"));
    EXPECT_TRUE(line.isVelmo());
    EXPECT_FALSE(line.isClaude());

    const auto claude = MissionThreadLine::ofMessage(message(R"({"id": "m2", "from": "claude", "text": "Plan ready",
        "fyi": true, "missionCard": {"kind": "plan"}, "missionOp": {"label": "x"}})"));
    EXPECT_TRUE(claude.isClaude());
    EXPECT_TRUE(claude.fyi);
    ASSERT_TRUE(claude.card);
    EXPECT_TRUE(claude.card->isOpen());
    EXPECT_FALSE(claude.op);

    const MissionThreadLine nelka("m3", "nelka", "hi", {}, false);
    EXPECT_FALSE(nelka.isVelmo());
    EXPECT_FALSE(nelka.isClaude());
    EXPECT_TRUE(MissionThreadLine("m4", "agent-7", "", {}, false).isClaude());
}
