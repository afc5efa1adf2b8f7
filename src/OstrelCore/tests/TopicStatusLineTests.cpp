#include "OstrelCore/TopicStatusLine.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace OstrelCore {
namespace {

using namespace ChatUIRule;
using TestSupport::at;

// The facts of one topic; each case changes only what it is about.
struct Facts {
    bool isDone = false;
    bool approval = false;
    bool hisTurn = false;
    bool failed = false;
    bool working = false;
    std::string reason;
    int agents = 0;
    std::string owner;
    std::optional<NextLine> ask;
    std::optional<NextLine> latest;
    std::string status;
    int needYou = 0;

    std::optional<NextLine> line() const {
        return nextLine(isDone, approval, hisTurn, failed, working, reason, agents, owner, ask, latest, status, needYou);
    }
};

NextLine quiet(const std::string& word) { return NextLine{word, NextTone::quiet, ""}; }

TEST(TopicStatusLineTest, NextLine) {
    const NextLine ask{"Deploy to production?", NextTone::working, "odd tone kept"};
    const NextLine needsYou{"Needs you", NextTone::his, ""};
    const std::string reason34(34, 'r');
    const std::string reason35(35, 'r');
    const struct {
        const char* what;
        std::function<void(Facts&)> set;
        std::optional<NextLine> line;
    } cases[] = {
        {"done wins", [&](Facts& f) { f.isDone = true; f.approval = true; f.failed = true; f.ask = ask; }, quiet("Ready for review")},
        {"approval with ask", [&](Facts& f) { f.approval = true; f.failed = true; f.ask = ask; }, ask},
        {"approval without ask", [&](Facts& f) { f.approval = true; f.failed = true; }, needsYou},
        {"failed before his turn", [&](Facts& f) { f.hisTurn = true; f.failed = true; f.reason = "  build broke \n"; },
         NextLine{"Failed", NextTone::failed, "build broke"}},
        {"34 characters shown", [&](Facts& f) { f.failed = true; f.reason = reason34; }, NextLine{"Failed", NextTone::failed, reason34}},
        {"35 characters dropped", [&](Facts& f) { f.failed = true; f.reason = reason35; }, NextLine{"Failed", NextTone::failed, ""}},
        {"34 characters counted as graphemes", [&](Facts& f) { f.failed = true; f.reason = std::string(33, 'r') + "e\u0301"; },
         NextLine{"Failed", NextTone::failed, std::string(33, 'r') + "e\u0301"}},
        {"his turn with ask", [&](Facts& f) { f.hisTurn = true; f.working = true; f.ask = ask; }, ask},
        {"his turn", [&](Facts& f) { f.hisTurn = true; f.working = true; }, needsYou},
        {"agents drop a reason about agents",
         [&](Facts& f) { f.working = true; f.reason = "Running 2 Agent jobs"; f.agents = 2; f.needYou = 1; },
         NextLine{"Working", NextTone::working, "2 agents · 1 needs you"}},
        {"agents alone make it working", [&](Facts& f) { f.reason = "compiling"; f.agents = 1; f.needYou = 2; },
         NextLine{"Working", NextTone::working, "1 agent · compiling · 2 need you"}},
        {"reason about agents kept without agents", [&](Facts& f) { f.working = true; f.reason = "waking an agent"; },
         NextLine{"Working", NextTone::working, "waking an agent"}},
        {"long reason dropped while working", [&](Facts& f) { f.working = true; f.reason = reason35; f.needYou = 3; },
         NextLine{"Working", NextTone::working, "3 need you"}},
        {"working, nothing else", [&](Facts& f) { f.working = true; }, NextLine{"Working", NextTone::working, ""}},
        {"listed owner takes latest", [&](Facts& f) { f.owner = " Claude "; f.latest = ask; f.status = "Drafting"; }, ask},
        {"listed owner takes status", [&](Facts& f) { f.owner = "ME"; f.status = "  Drafting \n"; }, quiet("Drafting")},
        {"empty owner takes status", [&](Facts& f) { f.status = "Drafting"; }, quiet("Drafting")},
        {"listed owner, blank status", [&](Facts& f) { f.owner = "velmo"; f.status = " \n "; }, std::nullopt},
        {"other owner", [&](Facts& f) { f.owner = " ops "; f.status = "ignored"; }, quiet("Waiting on Ops")},
        {"other owner keeps the rest", [&](Facts& f) { f.owner = "éva mARTIN"; }, quiet("Waiting on Éva mARTIN")},
        {"an owner with a line break is no listed owner", [&](Facts& f) { f.owner = "claude\n"; }, quiet("Waiting on Claude\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Facts facts;
        c.set(facts);
        EXPECT_EQ(facts.line(), c.line);
    }
}

TEST(TopicStatusLineTest, Spoken) {
    EXPECT_EQ((NextLine{"Working", NextTone::working, ""}).spoken(), "Working");
    EXPECT_EQ((NextLine{"Failed", NextTone::failed, "build broke"}).spoken(), "Failed · build broke");
}

TEST(TopicStatusLineTest, WaitingAsk) {
    const struct {
        const char* what;
        std::optional<std::string> approval;
        std::optional<std::string> question;
        std::vector<std::string> sentences;
        std::optional<NextLine> line;
    } cases[] = {
        {"approval", " Push to main \n", "Which one?", {"A."}, NextLine{"Needs you", NextTone::his, "Push to main"}},
        {"blank approval, question", " ", " Which one? ", {"A."}, quiet("Which one?")},
        {"sentences skip blank and restarting context", std::nullopt, "\n",
         {"  ", "ReStarting Context now.", " Pick a name. "}, quiet("Pick a name.")},
        {"only skipped sentences", std::nullopt, std::nullopt, {"", "restarting context"}, std::nullopt},
        {"nothing", std::nullopt, std::nullopt, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(waitingAsk(c.approval, c.question, c.sentences), c.line);
    }
}

TEST(TopicStatusLineTest, SpeakerAndSenderName) {
    const struct {
        bool isVelmo;
        std::optional<std::string> job;
        std::vector<std::string> agents;
        std::string speaker;
    } cases[] = {
        {true, "talvo", {"A"}, "You"},
        {false, "talvo", {"A"}, "Talvo"},
        {false, "Talvo", {}, "Talvo"},
        {false, "builder", {"A"}, "builder"},
        {false, "", {"A", "A", ""}, "A"},
        {false, std::nullopt, {"A", "B"}, "Claude"},
        {false, std::nullopt, {"", ""}, "Claude"},
        {false, std::nullopt, {}, "Claude"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speaker);
        EXPECT_EQ(speaker(c.isVelmo, c.job, c.agents), c.speaker);
    }
    EXPECT_EQ(senderName(std::nullopt), "Claude");
    EXPECT_EQ(senderName(""), "Claude");
    EXPECT_EQ(senderName("talvo"), "Talvo");
    EXPECT_EQ(senderName("Talvo"), "Agent");
    EXPECT_EQ(senderName("builder"), "Agent");
}

TEST(TopicStatusLineTest, TimeLabels) {
    const auto now = at("2026-02-10T20:00:00Z");  // 3 PM on Tuesday in New York
    const auto newYork = BoardCalendar::inZone(std::string("America/New_York"));
    const struct {
        const char* date;
        const char* zone;
        std::string label;
    } cases[] = {
        {"2026-02-10T15:07:00Z", "America/New_York", "10:07 AM"},
        {"2026-02-10T20:30:00Z", "America/New_York", "3:30 PM"},
        {"2026-02-09T15:00:00Z", "America/New_York", "Yesterday"},
        {"2026-02-10T03:00:00Z", "America/New_York", "Yesterday"},  // still the 9th in New York
        {"2026-02-09T04:59:59Z", "America/New_York", "Sun"},        // the 9th in UTC, still the 8th there
        {"2026-02-04T20:00:01Z", "America/New_York", "Wed"},        // six days less a second
        {"2026-02-04T20:00:00Z", "America/New_York", "Feb 4"},      // exactly six days
        {"2026-02-12T20:00:00Z", "America/New_York", "Thu"},        // later than now, another day
        {"2025-12-25T12:00:00Z", "America/New_York", "Dec 25"},
        {"2026-02-10T15:07:00Z", "UTC", "3:07 PM"},                 // written in UTC, days of New York
        {"2026-02-10T03:00:00Z", "UTC", "Yesterday"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(timeLabel(at(c.date), now, newYork, c.zone), c.label);
    }
    const auto utc = BoardCalendar::utc();
    EXPECT_EQ(timeLabel(at("2026-02-10T03:00:00Z"), now, utc, "UTC"), "3:00 AM");
    EXPECT_EQ(timeLabel(at("2026-02-09T23:59:59Z"), now, utc, "UTC"), "Yesterday");
}

}  // namespace
}  // namespace OstrelCore
