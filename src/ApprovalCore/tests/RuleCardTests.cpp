#include "ApprovalCore/RuleCard.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ApprovalCore {
namespace {

using Phase = RemoteCardPhase;
using Kind = RemoteCardPhase::Kind;

const platform::TimePoint now = TestSupport::at("2025-03-04T09:00:00.000Z");

RemoteLogLine line(const std::string& result, std::optional<std::string> why = std::nullopt,
                   const std::string& at = "2025-03-04T08:59:00.000Z") {
    RemoteLogLine logLine;
    logLine.result = result;
    logLine.why = std::move(why);
    logLine.at = at;
    return logLine;
}

TEST(RuleCardTest, PhaseFromStateAndLog) {
    struct Case {
        const char* name;
        std::optional<std::string> state;
        std::optional<std::string> reason;
        bool signedApprove;
        std::string expiresAt;
        std::vector<RemoteLogLine> log;
        Phase phase;
    };
    const auto applied = TestSupport::at("2025-03-04T08:59:00.000Z");
    const std::vector<Case> cases = {
        {"applied after a refusal", "approved", {}, true, "x", {line("refused", "x"), line("applied")},
         Phase::done(applied)},
        {"undone restored", "approved", {}, true, "x", {line("applied"), line("undone", "restored")},
         Phase::undone(applied, true)},
        {"undone removed only", "approved", {}, true, "x", {line("applied"), line("undone", "removed only this rule")},
         Phase::undone(applied, false)},
        {"expired line", "approved", {}, true, "x", {line("expired")}, Phase::refused("it was signed too late")},
        {"refused without why", "approved", {}, true, "x", {line("refused")}, Phase::refused("it could not be added")},
        {"denied by timeout ignores the log", "denied", "timeout", false, "x", {line("applied")},
         Phase::simple(Kind::expired)},
        {"superseded", "denied", "superseded", false, "x", {}, Phase::simple(Kind::replaced)},
        {"declined", "denied", {}, false, "x", {}, Phase::simple(Kind::declined)},
        {"signed", "approved", {}, true, "x", {}, Phase::simple(Kind::signed_)},
        {"approved without signature", "approved", {}, false, "2025-03-04T09:00:30.000Z", {}, Phase::pending(1)},
        {"61 seconds", "pending", {}, false, "2025-03-04T09:01:01Z", {}, Phase::pending(2)},
        {"unreadable expiry", "pending", {}, false, "soon", {}, Phase::simple(Kind::expired)},
        {"past expiry", "pending", {}, false, "2025-03-04T09:00:00.000Z", {}, Phase::simple(Kind::expired)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemoteRuleCard::phase(c.state, c.reason, c.signedApprove, c.expiresAt, c.log, now), c.phase) << c.name;
    }
}

TEST(RuleCardTest, SignProblem) {
    const RemoteRuleText refused{"~/.claude/settings.json", "permissions.allow", "Bash(*)"};
    const RemoteRuleText broad{"~/.claude/settings.json", "permissions.allow", "Bash(git:*)"};
    const RemoteRuleText narrow{"~/.claude/settings.json", "permissions.allow", "Bash(git status)"};
    EXPECT_EQ(RemoteRuleCard::signProblem(refused, true), "Quellit refuses this rule.");
    EXPECT_EQ(RemoteRuleCard::signProblem(broad, false),
              "A broad rule is signed only after its second warning, on its own card.");
    EXPECT_EQ(RemoteRuleCard::signProblem(broad, true), std::nullopt);
    EXPECT_EQ(RemoteRuleCard::signProblem(narrow, false), std::nullopt);
}

TEST(RuleCardTest, LogLineJson) {
    const RemoteLogLine plain = line("refused", "no", "t");
    EXPECT_EQ(plain.toJson(), (platform::Json{{"result", "refused"}, {"why", "no"}, {"at", "t"}}));
    EXPECT_EQ(line("applied", std::nullopt, "t").toJson(), (platform::Json{{"result", "applied"}, {"at", "t"}}));
    RemoteLogLine full = plain;
    full.exit = 3;
    full.output = "x";
    EXPECT_EQ(RemoteLogLine::fromJson(full.toJson()), full);
    EXPECT_EQ(RemoteLogLine::fromJson(platform::Json{{"result", "applied"}}), std::nullopt);
    EXPECT_EQ(RemoteLogLine::fromJson(platform::Json{{"result", "a"}, {"at", "t"}, {"exit", "3"}}), std::nullopt);
    EXPECT_EQ(RemoteLogLine::fromJson(platform::Json{{"result", "a"}, {"at", "t"}, {"why", nullptr}, {"other", 1}}),
              line("a", std::nullopt, "t"));
}

TEST(RuleCardTest, Texts) {
    EXPECT_EQ(RemoteRuleCard::Text::goesIn("~/.claude/settings.json", "permissions.allow"),
              "Goes in ~/.claude/settings.json › permissions.allow · stays until you remove it");
    EXPECT_EQ(RemoteRuleCard::Text::undoneBody("10:00", false),
              "Undone at 10:00: removed this rule only; your other changes stay.");
    EXPECT_EQ(RemoteRuleCard::Text::compactSubtitle(3), "Needs your signature · 3 min left");
}

}  // namespace
}  // namespace ApprovalCore
