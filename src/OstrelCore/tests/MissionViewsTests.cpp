#include "OstrelCore/MissionViews.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

using namespace OstrelCore;
using namespace OstrelCore::MissionViews;
using platform::Json;
using TestSupport::at;

namespace {

Json parse(const std::string& text) { return *platform::parseJson(text); }
Mission mission(const std::string& text) { return *Mission::fromJson(parse(text)); }
MissionCard card(const std::string& text) { return *MissionCard::fromJson(parse(text)); }
MissionExperiment experiment(const std::string& text) { return *MissionExperiment::fromJson(parse(text)); }

const BoardCalendar utc = BoardCalendar::utc();
const platform::TimePoint now = at("2026-03-05T15:00:00Z");

MissionThreadLine line(std::string from, std::string text, std::vector<std::string> replies = {}, bool fyi = false,
                       std::optional<std::string> op = std::nullopt) {
    return MissionThreadLine("m", std::move(from), std::move(text), std::move(replies), fyi, std::nullopt, std::move(op));
}

MissionThreadLine carding(std::string from, const std::string& cardJson) {
    return MissionThreadLine("m", std::move(from), "", {}, false, card(cardJson));
}

MissionThreadLine gesture(std::string from, std::optional<std::string> op, std::optional<std::string> ask = std::nullopt) {
    return MissionThreadLine("m", std::move(from), "", {}, false, std::nullopt, std::move(op), std::move(ask));
}

}  // namespace

TEST(MissionViewsTest, OpenCardIsTheLatestCardStillWaiting) {
    const auto questions = card(R"({"kind": "questions"})");
    const auto plan = card(R"({"kind": "plan"})");
    const auto answered = card(R"({"kind": "questions", "answeredAt": "2026-03-01T09:00:00Z"})");
    const auto decided = card(R"({"kind": "diff", "decidedAt": "2026-03-01T09:00:00Z"})");
    const auto report = card(R"({"kind": "report"})");

    EXPECT_FALSE(openCard(std::vector<std::pair<std::string, std::optional<MissionCard>>>{}));
    EXPECT_FALSE(openCard({{"a", answered}, {"b", decided}, {"c", report}, {"d", std::nullopt}}));
    const auto found = openCard({{"a", questions}, {"b", plan}, {"c", std::nullopt}, {"d", answered}});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, "b");
    EXPECT_EQ(found->second, plan);
}

TEST(MissionViewsTest, OpenCardOverStoredCardsReadsThemAsMissionCards) {
    // An empty answeredAt is no answer: the text rule refuses the empty string.
    const auto found = openCard(std::vector<std::pair<std::string, std::optional<Json>>>{
        {"a", parse(R"({"kind": "questions", "answeredAt": ""})")},
        {"b", parse(R"(["kind", "plan"])")},
        {"c", parse(R"({"kind": "plan", "decidedAt": "2026-03-01T09:00:00Z"})")},
        {"d", std::nullopt}});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, "a");
    EXPECT_EQ(found->second, parse(R"({"kind": "questions", "answeredAt": ""})"));
}

TEST(MissionViewsTest, DayLine) {
    struct Case {
        const char* mission;
        const char* zone;
        const char* expected;
        std::optional<std::int64_t> day;
    };
    const std::vector<Case> cases{
        {R"({"startedAt": "2026-03-05T08:00:00Z", "days": 14})", "UTC", "Starts today · 14 days", 0},
        {R"({"startedAt": "2026-03-05T08:00:00Z", "days": 1})", "UTC", "Starts today · 1 day", 0},
        {R"({"startedAt": "2026-03-04T23:59:00Z", "days": 14})", "UTC", "Day 1 of 14", 1},
        {R"({"startedAt": "2026-02-28T10:00:00.250Z"})", "UTC", "Day 5", 5},
        {R"({"startedAt": "2026-03-09T10:00:00Z", "days": 3})", "UTC", "Starts today · 3 days", 0},
        {R"({"days": 14})", "UTC", "Starts today · 14 days", std::nullopt},
        {R"({"startedAt": "yesterday"})", "UTC", "Starts today", std::nullopt},
        // Days begin where the calendar's zone says: the afternoon of the 4th in Los Angeles, the
        // evening of the 5th in Tokyo (where now is already the 6th).
        {R"({"startedAt": "2026-03-04T23:30:00Z", "days": 30})", "America/Los_Angeles", "Day 1 of 30", 1},
        {R"({"startedAt": "2026-03-05T09:00:00Z", "days": 30})", "Asia/Tokyo", "Day 1 of 30", 1},
        {R"({"startedAt": "2026-03-05T09:00:00Z", "days": 30})", "UTC", "Starts today · 30 days", 0},
    };
    for (const auto& c : cases) {
        const auto calendar = BoardCalendar::inZone(std::string(c.zone));
        EXPECT_EQ(dayMeta(mission(c.mission), now, calendar), c.expected) << c.mission << " in " << c.zone;
        EXPECT_EQ(day(mission(c.mission), now, calendar), c.day) << c.mission << " in " << c.zone;
    }
    // Across a change to summer time the count is still in calendar days.
    const auto newYork = BoardCalendar::inZone(std::string("America/New_York"));
    EXPECT_EQ(day(mission(R"({"startedAt": "2026-03-07T05:30:00Z"})"), at("2026-03-09T04:30:00Z"), newYork), 2);
}

TEST(MissionViewsTest, DateTexts) {
    EXPECT_EQ(shortDate(std::string("2026-03-02T09:15:00Z"), utc), "Mar 2");
    EXPECT_EQ(shortDate(std::string("2026-03-02T02:15:00.500Z"), BoardCalendar::inZone(std::string("America/Chicago"))),
              "Mar 1");
    EXPECT_EQ(shortDate(std::string("not a date"), utc), "");
    EXPECT_EQ(shortDate(std::nullopt, utc), "");

    struct DayCase {
        std::optional<std::string> text;
        std::optional<std::string> expected;
    };
    const std::vector<DayCase> days{
        {"2026-03-02T09:15:00Z", "Mar 2"},
        {"2026-12-31", "Dec 31"},
        {"2026-04-30 end of month", "Apr 30"},
        {"soon", std::nullopt},
        {"2026-13-01", std::nullopt},
        {"2026-02-30", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : days) EXPECT_EQ(dayString(c.text, utc), c.expected) << c.text.value_or("(none)");
    // A day names itself in every zone, east or west of UTC.
    for (const char* zone : {"Pacific/Honolulu", "Pacific/Kiritimati"})
        EXPECT_EQ(dayString(std::string("2026-03-02"), BoardCalendar::inZone(std::string(zone))), "Mar 2") << zone;
}

TEST(MissionViewsTest, JudgeDate) {
    EXPECT_EQ(judgeDate(experiment(R"({"judgeOn": "2026-03-10", "startedAt": "2026-03-01T10:00:00Z"})"), utc), "Mar 10");
    EXPECT_EQ(judgeDate(experiment(R"({"startedAt": "2026-03-01T10:00:00Z"})"), utc), "Mar 8");
    EXPECT_EQ(judgeDate(experiment(R"({"judgeOn": "next week", "startedAt": "2026-02-25T10:00:00Z"})"), utc), "Mar 4");
    EXPECT_EQ(judgeDate(experiment(R"({"startedAt": "later"})"), utc), std::nullopt);
    EXPECT_EQ(judgeDate(experiment("{}"), utc), std::nullopt);
}

TEST(MissionViewsTest, StatusLineByStateAndWork) {
    const std::string agents =
        R"("agents": [{"id": "a", "state": "running"}, {"id": "b", "state": "ready"}, {"id": "c", "state": "setting_up"},
                      {"id": "d", "state": "removed"}])";
    const auto questions1 = card(R"({"kind": "questions", "questions": [{"id": "q", "text": "Who?"}]})");
    const auto questions3 = card(R"({"kind": "questions", "questions": [{"text": "a"}, {"text": "b"}, {"text": "c"}],
                                     "answeredAt": "2026-03-05T09:00:00Z"})");
    const auto decidedPlan = card(R"({"kind": "plan", "decidedAt": "2026-03-05T09:00:00Z"})");
    const auto openDiff = card(R"({"kind": "diff"})");
    struct Case {
        std::string name;
        std::string mission;
        bool hisTurn;
        std::optional<MissionCard> openCard;
        std::optional<MissionWork> work;
        LineFor header;
        MissionStatusLine expected;
    };
    const std::string running = R"("state": "running", "startedAt": "2026-03-03T10:00:00Z", "days": 14)";
    const std::vector<Case> cases{
        {"proposed, plan being written", R"({"state": "proposed"})", false, {}, MissionWork::plan, LineFor::Row,
         {"Claude is writing the plan", "Draft", MissionTone::Info}},
        {"proposed, plan being written, header", R"({"state": "proposed"})", false, {}, MissionWork::plan, LineFor::Header,
         {"Claude is writing the plan", "usually a few minutes", MissionTone::Info}},
        {"running, replying", "{" + running + "}", false, {}, MissionWork::reply, LineFor::Row,
         {"Claude is replying", "Day 2 of 14", MissionTone::Info}},
        {"running, replying, header", "{" + running + "}", false, {}, MissionWork::reply, LineFor::Header,
         {"Claude is on it", "usually a few minutes", MissionTone::Info}},
        {"paused, replying", R"({"state": "paused"})", false, {}, MissionWork::reply, LineFor::Row,
         {"Claude is replying", "Paused", MissionTone::Info}},
        {"finished, report", R"({"state": "finished", "finishedAt": "2026-03-04T10:00:00Z"})", false, {},
         MissionWork::report, LineFor::Row, {"Claude is writing the final report", "Mar 4", MissionTone::Info}},
        {"finished, report, header", R"({"state": "finished"})", false, {}, MissionWork::report, LineFor::Header,
         {"Claude is writing the final report", "usually a few minutes", MissionTone::Info}},
        {"work does not hide the person's turn", "{" + running + R"(, "status": "ahead"})", true, {}, MissionWork::reply,
         LineFor::Header, {"Needs you", "Ahead · Day 2 of 14", MissionTone::Warn}},
        {"work does not hide an open card", R"({"state": "proposed"})", false, openDiff, MissionWork::plan, LineFor::Row,
         {"Needs you", "Plan ready", MissionTone::Warn}},
        {"a decided card does not need the person", R"({"state": "proposed"})", false, decidedPlan, MissionWork::plan,
         LineFor::Row, {"Claude is writing the plan", "Draft", MissionTone::Info}},
        {"draft with one question", R"({"state": "draft"})", false, questions1, {}, LineFor::Row,
         {"Needs you", "Draft · 1 quick question", MissionTone::Warn}},
        {"draft: the kind alone decides", R"({"state": "draft"})", false, questions3, {}, LineFor::Row,
         {"Needs you", "Draft · 3 quick questions", MissionTone::Warn}},
        {"draft", R"({"state": "draft"})", true, {}, {}, LineFor::Row, {"Draft", "not running", MissionTone::Neutral}},
        {"proposed", R"({"state": "proposed"})", false, {}, {}, LineFor::Row, {"Needs you", "Plan ready", MissionTone::Warn}},
        {"setting up", R"({"state": "setting_up", )" + agents + "}", false, {}, {}, LineFor::Row,
         {"Setting up", "2 of 3 agents ready", MissionTone::Info}},
        {"setting up, needed", R"({"state": "setting_up", )" + agents + "}", true, {}, {}, LineFor::Row,
         {"Needs you", "Setting up", MissionTone::Warn}},
        {"behind, needed", "{" + running + R"(, "startedAt": "2026-03-02T10:00:00Z", "status": "behind"})", true, {}, {},
         LineFor::Row, {"Needs you", "Behind plan · Day 3 of 14", MissionTone::Warn}},
        {"behind", "{" + running + R"(, "startedAt": "2026-03-02T10:00:00Z", "status": "behind"})", false, {}, {},
         LineFor::Row, {"Behind plan", "Day 3 of 14", MissionTone::Warn}},
        {"on track", "{" + running + R"(, "status": "on_track"})", false, {}, {}, LineFor::Row,
         {"On track", "Day 2 of 14", MissionTone::Good}},
        {"ahead", "{" + running + R"(, "status": "ahead"})", false, {}, {}, LineFor::Row,
         {"Ahead", "Day 2 of 14", MissionTone::Good}},
        {"at risk, needed", "{" + running + R"(, "status": "at_risk"})", true, {}, {}, LineFor::Row,
         {"Needs you", "At risk · Day 2 of 14", MissionTone::Warn}},
        {"status needs you", "{" + running + R"(, "status": "needs_you"})", false, {}, {}, LineFor::Row,
         {"Needs you", "Day 2 of 14", MissionTone::Warn}},
        {"status needs you, needed", "{" + running + R"(, "status": "needs_you"})", true, {}, {}, LineFor::Row,
         {"Needs you", "Day 2 of 14", MissionTone::Warn}},
        {"no status", "{" + running + "}", false, {}, {}, LineFor::Row, {"No numbers yet", "Day 2 of 14", MissionTone::Neutral}},
        {"unknown status, needed", "{" + running + R"(, "status": "unknown"})", true, {}, {}, LineFor::Row,
         {"Needs you", "Day 2 of 14", MissionTone::Warn}},
        {"paused today", R"({"state": "paused", "pausedAt": "2026-03-05T08:00:00Z"})", false, {}, {}, LineFor::Row,
         {"Paused", "since today", MissionTone::Neutral}},
        {"paused today, needed", R"({"state": "paused", "pausedAt": "2026-03-05T08:00:00Z"})", true, {}, {}, LineFor::Row,
         {"Needs you", "Paused since today", MissionTone::Warn}},
        {"paused earlier", R"({"state": "paused", "pausedAt": "2026-03-02T08:00:00Z"})", false, {}, {}, LineFor::Row,
         {"Paused", "since Mar 2", MissionTone::Neutral}},
        {"paused, no time, needed", R"({"state": "paused"})", true, {}, {}, LineFor::Row,
         {"Needs you", "Paused", MissionTone::Warn}},
        {"paused, no time", R"({"state": "paused"})", false, {}, {}, LineFor::Row, {"Paused", "", MissionTone::Neutral}},
        {"finished", R"({"state": "finished", "finishedAt": "2026-03-04T10:00:00Z"})", true, openDiff, {}, LineFor::Header,
         {"Finished", "Mar 4", MissionTone::Neutral}},
    };
    for (const auto& c : cases) {
        const auto line = statusLine(mission(c.mission), c.hisTurn, c.openCard, c.work, c.header, now, utc);
        EXPECT_EQ(line, c.expected) << c.name << ": " << line.text();
        EXPECT_FALSE(line.reason) << c.name;
    }
}

TEST(MissionViewsTest, StatusLineText) {
    EXPECT_EQ(MissionStatusLine("Paused", "", MissionTone::Neutral).text(), "Paused");
    EXPECT_EQ(MissionStatusLine("On track", "Day 3", MissionTone::Good).text(), "On track · Day 3");
    EXPECT_NE(MissionStatusLine("a", "b", MissionTone::Good, "why"), MissionStatusLine("a", "b", MissionTone::Good));
}

TEST(MissionViewsTest, MissionWorkRawValuesAreExact) {
    EXPECT_EQ(missionWorkFromString("plan"), MissionWork::plan);
    EXPECT_EQ(missionWorkFromString("questions"), MissionWork::questions);
    EXPECT_EQ(missionWorkFromString("report"), MissionWork::report);
    EXPECT_EQ(missionWorkFromString("reply"), MissionWork::reply);
    EXPECT_FALSE(missionWorkFromString("Plan"));
    EXPECT_FALSE(missionWorkFromString(""));
    EXPECT_EQ(label(MissionWork::questions), "Waiting for Claude’s questions");
    EXPECT_EQ(label(MissionWork::report), "Claude is writing the final report");
}

TEST(MissionViewsTest, WaitingQuestion) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {R"({"kind": "questions", "questions": [{"text": "a"}]})", "1 quick question before the plan"},
        {R"({"kind": "questions", "questions": [{"text": "a"}, {"text": "b"}, {"text": "c"}]})",
         "3 quick questions before the plan"},
        {R"({"kind": "questions"})", "0 quick questions before the plan"},
        {R"({"kind": "plan", "title": "My plan"})", "Approve the plan?"},
        {R"({"kind": "diff", "what": "a shorter deadline"})", "Apply “a shorter deadline”?"},
        {R"({"kind": "diff"})", "Apply the change?"},
        {R"({"kind": "impact", "title": "Remove the Scout?"})", "Remove the Scout?"},
        {R"({"kind": "impact"})", "Change this agent?"},
        {R"({"kind": "checkin", "title": "Weekly check-in"})", "Weekly check-in"},
        {R"({"kind": "question"})", "Your answer"},
    };
    for (const auto& [json, expected] : cases) EXPECT_EQ(waitingQuestion(card(json)), expected) << json;
}

TEST(MissionViewsTest, PendingReplies) {
    const auto offer = line("claude", "Shall I go on?", {"Yes", "No"});
    struct Case {
        const char* name;
        std::vector<MissionThreadLine> thread;
        std::optional<std::size_t> expected;
    };
    const std::vector<Case> cases{
        {"empty", {}, std::nullopt},
        {"only the person", {line("velmo", "hi"), line("nelka", "hello")}, std::nullopt},
        {"offer last", {line("velmo", "go"), offer}, 1},
        {"offer then a pause gesture", {offer, gesture("velmo", "pause")}, 0},
        {"offer then every gesture", {line("velmo", "go"), offer, gesture("velmo", "pauseAgent"), gesture("velmo", "resume"),
                                      gesture("velmo", "resumeAgent")}, 1},
        {"offer then an answer", {offer, gesture("velmo", "pause"), line("velmo", "yes")}, std::nullopt},
        {"offer then an ask op", {offer, gesture("velmo", "ask")}, std::nullopt},
        {"the second person's lines are not looked at", {offer, line("nelka", "I think yes")}, 0},
        {"fyi offer", {line("claude", "FYI", {"OK"}, true)}, std::nullopt},
        {"no replies on the latest line", {offer, line("agent-7", "Done.")}, std::nullopt},
        {"an agent's line counts as Claude's", {line("agent-7", "Run it?", {"Run"})}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(pendingReplies(c.thread), c.expected) << c.name;
}

TEST(MissionViewsTest, QuestionOfAMessage) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"I checked the leads.\nShould I email them?\nThanks!", "Should I email them?"},
        {"  All done  ", "All done"},
        {"", ""},
        {"\n \t\n", ""},
        {"First?\nSecond **one**?\nno", "Second one?"},
        {"Here is the cost.\n\n| Item | Cost |\n|---|---|\n| Ads | $40 |\n\n**Go ahead?**", "Go ahead?"},
        {"Intro\n\nWhich one do you want?", "Which one do you want?"},
        {"A **bold** statement\nand more", "A bold statement"},
        // A closing paragraph longer than 200 characters is no ask question: its last line is.
        {"Intro\n" + std::string(200, 'x') + "\nShall I?", "Shall I?"},
        {"Look:\n```\nls -la\n```\nRun it?", "Run it?"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(question(text), expected) << text;
}

TEST(MissionViewsTest, NeedsYouReasonTakesTheFirstCandidateWithText) {
    const auto running = mission(R"({"state": "running", "statusText": "Waiting\non the CRM export"})");
    const std::vector<MissionThreadLine> offer{line("claude", "Here it is.\nApprove the list?", {"Yes"}),
                                               line("velmo", "hmm", {}, false, "pause")};
    const auto openPlan = card(R"({"kind": "plan"})");
    const auto decidedPlan = card(R"({"kind": "plan", "decidedAt": "2026-03-01T09:00:00Z"})");

    EXPECT_EQ(needsYouReason(running, true, openPlan, offer), "Approve the plan?");
    // The closing paragraph is the question, line feeds read as spaces.
    EXPECT_EQ(needsYouReason(running, true, decidedPlan, offer), "Here it is. Approve the list?");
    EXPECT_EQ(needsYouReason(running, true, std::nullopt, {line("claude", "Which day suits you?"), line("nelka", "ok")}),
              "Which day suits you?");
    EXPECT_EQ(needsYouReason(running, false, std::nullopt, {line("claude", "Which day suits you?")}),
              "Waiting on the CRM export");
    EXPECT_EQ(needsYouReason(running, true, std::nullopt, {line("claude", "Heads up?", {}, true)}),
              "Waiting on the CRM export");
    EXPECT_EQ(needsYouReason(mission("{}"), true, std::nullopt, {line("claude", " \n ")}), std::nullopt);
    EXPECT_EQ(needsYouReason(mission("{}"), false, std::nullopt, {}), std::nullopt);

    const std::string longText = std::string(117, 'a') + "  " + std::string(11, 'b');  // 130 characters
    const auto reason = needsYouReason(mission(Json{{"statusText", longText}}.dump()), false, std::nullopt, {});
    EXPECT_EQ(reason, std::string(117, 'a') + "…");
    const std::string exact(120, 'x');
    EXPECT_EQ(needsYouReason(mission(Json{{"statusText", exact}}.dump()), false, std::nullopt, {}), exact);
    // Characters are counted as a person sees them: 121 flags are cut to 119 and an ellipsis.
    std::string flags;
    for (int i = 0; i < 121; ++i) flags += "🇫🇷";
    std::string kept;
    for (int i = 0; i < 119; ++i) kept += "🇫🇷";
    EXPECT_EQ(needsYouReason(mission(Json{{"statusText", flags}}.dump()), false, std::nullopt, {}), kept + "…");
}

TEST(MissionViewsTest, RowLineNeverSaysNeedsYouWithoutWhy) {
    const auto onTrack = mission(R"({"state": "running", "status": "on_track", "startedAt": "2026-03-02T10:00:00Z"})");
    const std::vector<MissionThreadLine> quiet{line("claude", "")};
    EXPECT_EQ(rowLine(onTrack, true, std::nullopt, std::nullopt, quiet, LineFor::Row, now, utc),
              MissionStatusLine("On track", "Day 3", MissionTone::Good));

    const std::vector<MissionThreadLine> asking{line("claude", "Can I raise the budget?")};
    EXPECT_EQ(rowLine(onTrack, true, std::nullopt, std::nullopt, asking, LineFor::Row, now, utc),
              MissionStatusLine("Needs you", "On track · Day 3", MissionTone::Warn, "Can I raise the budget?"));

    EXPECT_EQ(rowLine(mission(R"({"state": "proposed"})"), false, std::nullopt, std::nullopt, {}, LineFor::Row, now, utc),
              MissionStatusLine("Plan ready", "Draft", MissionTone::Neutral));
    const auto needsYouStatus = mission(R"({"state": "running", "status": "needs_you"})");
    EXPECT_EQ(rowLine(needsYouStatus, false, std::nullopt, std::nullopt, {}, LineFor::Row, now, utc),
              MissionStatusLine("Running", "Starts today", MissionTone::Neutral));
    // Lines that do not say "Needs you" pass through untouched, without a reason.
    EXPECT_EQ(rowLine(onTrack, false, std::nullopt, MissionWork::reply, asking, LineFor::Row, now, utc),
              MissionStatusLine("Claude is replying", "Day 3", MissionTone::Info));
}

TEST(MissionViewsTest, ClaudeWork) {
    const auto questionsCard = R"({"kind": "questions"})";
    const auto answeredCard = R"({"kind": "questions", "answeredAt": "2026-03-01T09:00:00Z"})";
    const auto planCard = R"({"kind": "plan"})";
    struct Case {
        const char* name;
        const char* state;
        std::vector<MissionThreadLine> thread;
        bool claudeTurn;
        std::optional<MissionWork> expected;
    };
    const std::vector<Case> cases{
        {"new draft", "draft", {}, true, MissionWork::questions},
        {"new draft, not Claude's turn", "draft", {}, false, std::nullopt},
        {"draft, questions open", "draft", {carding("claude", questionsCard)}, true, std::nullopt},
        {"draft, questions open, person writes", "draft", {carding("claude", questionsCard), line("velmo", "why?")}, true,
         MissionWork::reply},
        {"draft, questions answered", "draft", {carding("claude", answeredCard), gesture("velmo", "answer")}, true,
         MissionWork::plan},
        {"draft, plan after the answers", "draft", {carding("claude", answeredCard), carding("claude", planCard)}, true,
         std::nullopt},
        {"draft, a second person's line wants nothing", "draft", {carding("claude", questionsCard), line("nelka", "hm")},
         true, std::nullopt},
        {"proposed, change asked", "proposed", {carding("claude", planCard), gesture("velmo", "ask", "changePlan")}, true,
         MissionWork::plan},
        {"proposed, question asked", "proposed", {carding("claude", planCard), gesture("velmo", "ask", "question")}, true,
         MissionWork::reply},
        {"proposed, plan decided", "proposed", {carding("claude", planCard), gesture("velmo", "decide")}, true, std::nullopt},
        {"running, check-in asked", "running", {line("claude", "Hi"), gesture("velmo", "checkIn")}, true, MissionWork::reply},
        {"running, pause", "running", {line("claude", "Hi"), gesture("velmo", "pause")}, true, std::nullopt},
        {"running, message", "running", {line("claude", "Hi"), line("velmo", "and?")}, false, std::nullopt},
        {"finished, report pending", "finished", {line("claude", "Hi"), gesture("velmo", "end")}, false, MissionWork::report},
        {"finished, report written", "finished",
         {gesture("velmo", "end"), line("claude", "Wrapping up"), carding("claude", R"({"kind": "report"})")}, true,
         std::nullopt},
        {"finished, the report predates the end", "finished",
         {carding("claude", R"({"kind": "report"})"), gesture("velmo", "end")}, false, MissionWork::report},
        {"finished without an end", "finished", {line("velmo", "bye")}, true, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto m = mission(std::string(R"({"state": ")") + c.state + "\"}");
        EXPECT_EQ(claudeWork(m, c.thread, c.claudeTurn), c.expected) << c.name;
    }
}

TEST(MissionViewsTest, ListSummary) {
    const auto running = mission(R"({"state": "running"})");
    const auto behind = mission(R"({"state": "running", "status": "behind"})");
    const auto atRisk = mission(R"({"state": "running", "status": "at_risk"})");
    const auto pausedBehind = mission(R"({"state": "paused", "status": "behind"})");
    const auto draft = mission(R"({"state": "draft"})");
    const auto proposed = mission(R"({"state": "proposed"})");
    const auto finished = mission(R"({"state": "finished"})");
    struct Case {
        std::vector<Mission> missions;
        int needsYou;
        const char* expected;
    };
    const std::vector<Case> cases{
        {{}, 0, "No missions"},
        {{finished, finished}, 2, "No missions"},
        {{draft, running}, 0, "2 missions"},
        {{draft, proposed, finished}, 0, "2 drafts"},
        {{draft}, 1, "1 draft · 1 needs you"},
        {{running, behind, atRisk, pausedBehind}, 2, "4 missions · 2 need you · 2 behind"},
        {{behind}, 0, "1 mission · 1 behind"},
    };
    for (const auto& c : cases) EXPECT_EQ(listSummary(c.missions, c.needsYou), c.expected) << c.expected;
}

TEST(MissionViewsTest, LandingTabBoardListsAndStatusDetail) {
    EXPECT_EQ(landingTab(std::string("impact"), false), "agents");
    for (const char* kind : {"questions", "plan", "diff"}) EXPECT_EQ(landingTab(std::string(kind), false), "thread");
    EXPECT_EQ(landingTab(std::string("report"), true), "thread");
    EXPECT_EQ(landingTab(std::nullopt, false), std::nullopt);

    EXPECT_TRUE(showsInBoardViews(false, false));
    EXPECT_FALSE(showsInBoardViews(true, false));
    EXPECT_TRUE(showsInBoardViews(true, true));

    EXPECT_EQ(statusDetail(mission(R"({"state": "paused", "statusText": "  Waiting on the export\n"})")),
              "Waiting on the export");
    EXPECT_EQ(statusDetail(mission(R"({"state": "running", "statusText": " \n "})")), std::nullopt);
    EXPECT_EQ(statusDetail(mission(R"({"state": "finished", "statusText": "Done"})")), std::nullopt);
    EXPECT_EQ(statusDetail(mission(R"({"state": "draft", "statusText": "Asking"})")), std::nullopt);
}

TEST(MissionViewsTest, VerdictsAndSpans) {
    struct Case {
        const char* experiment;
        MissionVerdict verdict;
        const char* span;
    };
    const std::vector<Case> cases{
        {R"({"kind": "start", "verdict": "better", "startedAt": "2026-03-01T10:00:00Z"})", {"Started", MissionTone::Neutral},
         "Mar 1"},
        {R"({"startedAt": "2026-03-01T10:00:00Z"})", {"", MissionTone::Neutral}, "since Mar 1"},
        {R"({"verdict": "running", "startedAt": "2026-03-01T10:00:00Z", "decidedAt": "2026-03-03T10:00:00Z"})",
         {"Running · judged Mar 8", MissionTone::Info}, "since Mar 1"},
        {R"({"verdict": "running"})", {"Running", MissionTone::Info}, ""},
        {R"({"verdict": "better", "startedAt": "2026-03-01T10:00:00Z", "decidedAt": "2026-03-08T10:00:00Z"})",
         {"Better · kept", MissionTone::Good}, "Mar 1 – Mar 8"},
        {R"({"verdict": "better", "decision": "rolled_back"})", {"Better · rolled back", MissionTone::Good}, ""},
        {R"({"verdict": "worse", "decidedAt": "2026-03-08T10:00:00Z"})", {"Worse · rolled back", MissionTone::Warn}, "Mar 8"},
        {R"({"verdict": "worse", "decision": "kept"})", {"Worse · kept", MissionTone::Warn}, ""},
        {R"({"verdict": "neutral"})", {"No change", MissionTone::Neutral}, ""},
        {R"({"verdict": "neutral", "decision": "kept"})", {"No change · kept", MissionTone::Neutral}, ""},
        {R"({"verdict": "neutral", "decision": "rolled_back"})", {"No change · rolled back", MissionTone::Neutral}, ""},
        {R"({"verdict": "inconclusive"})", {"inconclusive", MissionTone::Neutral}, ""},
    };
    for (const auto& c : cases) {
        const auto e = experiment(c.experiment);
        EXPECT_EQ(verdictLine(e, utc), c.verdict) << c.experiment;
        EXPECT_EQ(experimentSpan(e, utc), c.span) << c.experiment;
    }
}

TEST(MissionViewsTest, OverviewFreshness) {
    const std::string overview = R"("overview": {"updatedAt": "2026-03-03T16:05:00Z", "blocks": []})";
    EXPECT_EQ(overviewFreshness(mission(R"({"state": "paused", )" + overview + "}"), utc), "As of Mar 3");
    EXPECT_EQ(overviewFreshness(mission(R"({"state": "finished", )" + overview + "}"), utc), "As of Mar 3");
    EXPECT_EQ(overviewFreshness(mission(R"({"state": "running", )" + overview + "}"), utc),
              "Built for this mission · updated Mar 3, 4:05 PM");
    EXPECT_EQ(overviewFreshness(mission(R"({"state": "running", )" + overview + "}"),
                                BoardCalendar::inZone(std::string("America/New_York"))),
              "Built for this mission · updated Mar 3, 11:05 AM");
    EXPECT_EQ(overviewFreshness(mission(R"({"state": "running", "overview": {"blocks": []}})"), utc), "Built for this mission");
    EXPECT_EQ(overviewFreshness(mission(R"({"state": "running"})"), utc), std::nullopt);
}

TEST(MissionViewsTest, RecheckingTargetUntilTheOverviewIsRebuilt) {
    const auto accepted = [](const std::string& decidedAt, const std::string& patch) {
        return carding("claude", R"({"kind": "diff", "patch": )" + patch + R"(, "decidedAt": ")" + decidedAt +
                                     R"(", "choice": "yes", "choices": [{"id": "yes", "effect": "applyPatch"}, {"id": "no"}]})");
    };
    const auto declined = carding("claude", R"({"kind": "diff", "patch": {"goal": "x"}, "decidedAt": "2026-03-09T10:00:00Z",
        "choice": "no", "choices": [{"id": "yes", "effect": "applyPatch"}, {"id": "no"}]})");
    const auto budgetOnly = accepted("2026-03-09T10:00:00Z", R"({"budget": "$50"})");
    const auto goalChange = accepted("2026-03-04T10:00:00Z", R"({"goal": "30 clients"})");
    const auto clearDays = accepted("2026-03-04T10:00:00Z", R"({"days": null})");
    const auto withOverview = [](const char* updatedAt) {
        return mission(std::string(R"({"state": "running", "overview": {"updatedAt": ")") + updatedAt + R"(", "blocks": []}})");
    };

    EXPECT_TRUE(recheckingTarget(withOverview("2026-03-03T10:00:00Z"), {goalChange, declined, budgetOnly}));
    EXPECT_FALSE(recheckingTarget(withOverview("2026-03-04T11:00:00Z"), {goalChange, declined, budgetOnly}));
    EXPECT_TRUE(recheckingTarget(withOverview("2026-03-03T10:00:00Z"), {clearDays}));
    EXPECT_TRUE(recheckingTarget(mission(R"({"state": "running"})"), {goalChange}));
    EXPECT_FALSE(recheckingTarget(mission(R"({"state": "finished"})"), {goalChange}));
    EXPECT_FALSE(recheckingTarget(mission(R"({"state": "running"})"), {declined, budgetOnly}));
}
