#include "ApprovalCore/ApprovalLiveness.h"
#include "ApprovalCore/SignErrorPolicy.h"

#include "ApprovalCore/SignedApproval.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace ApprovalCore {
namespace {

using TestSupport::at;
using platform::addSeconds;

const platform::TimePoint now = at("2025-03-04T09:15:00.000Z");

SignedApprovalRequest requestExpiring(const std::string& expiresAt,
                                      const std::string& action = "git push origin main") {
    return SignedApprovalRequest::make(1, action, std::nullopt, "nonce-1", "2025-03-04T09:10:00.000Z", expiresAt);
}

std::string repeated(const std::string& piece, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += piece;
    return out;
}

// --- liveness ---

TEST(ApprovalLivenessTest, IsLiveUntilTheSignedRequestExpires) {
    EXPECT_TRUE(ApprovalLiveness::isLive(std::nullopt, std::nullopt, now));
    EXPECT_TRUE(ApprovalLiveness::isLive(std::nullopt, "long ago", now));
    EXPECT_FALSE(ApprovalLiveness::isLive(requestExpiring("not a time"), std::nullopt, now));
    EXPECT_TRUE(ApprovalLiveness::isLive(requestExpiring("2025-03-04T09:15:01.000Z"), std::nullopt, now));
    EXPECT_TRUE(ApprovalLiveness::isLive(requestExpiring("2025-03-04T09:15:01Z"), std::nullopt, now));
    EXPECT_FALSE(ApprovalLiveness::isLive(requestExpiring("2025-03-04T09:15:00.000Z"), std::nullopt, now));
    EXPECT_FALSE(ApprovalLiveness::isLive(requestExpiring("2025-03-04T09:14:00.000Z"), "2099-01-01T00:00:00Z", now));
}

TEST(ApprovalLivenessTest, SupersededIds) {
    using Entry = ApprovalLiveness::Entry;
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::set<std::string> superseded;
    };
    const std::vector<Case> cases = {
        {"older loses",
         {{"new", "h", "2025-03-04T09:01:00.000Z"}, {"old", "h", "2025-03-04T09:00:00.000Z"}},
         {"old"}},
        {"equal stamps: the first stays",
         {{"first", "h", "2025-03-04T09:00:00.000Z"}, {"second", "h", "2025-03-04T09:00:00.000Z"}},
         {"second"}},
        {"missing stamp loses", {{"none", "h", std::nullopt}, {"some", "h", "2025-03-04T09:00:00.000Z"}}, {"none"}},
        {"different hashes", {{"a", "h1", "1"}, {"b", "h2", "2"}}, {}},
        {"no or empty hash never superseded",
         {{"a", std::nullopt, "1"}, {"b", std::nullopt, "2"}, {"c", "", "3"}, {"d", "", "4"}},
         {}},
        {"same id twice", {{"a", "h", "1"}, {"a", "h", "2"}}, {}},
        {"three of a hash",
         {{"a", "h", "2"}, {"b", "h", "3"}, {"c", "h", "1"}, {"d", "g", "1"}},
         {"a", "c"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ApprovalLiveness::supersededIds(c.entries), c.superseded) << c.name;
}

// --- asking again ---

TEST(AskAgainTest, TopicTitle) {
    struct Case {
        std::string title;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Deploy\nthe site", "Ask again: Deploy the site"},
        {"Deploy\r\n\r\nthe\u2028site", "Ask again: Deploy the site"},
        {"  Deploy\t", "Ask again: Deploy"},
        {"", "Ask again: the approval"},
        {" \n\t\n ", "Ask again: the approval"},
        {repeated("a", 80), "Ask again: " + repeated("a", 80)},
        {repeated("a", 100), "Ask again: " + repeated("a", 79) + "…"},
        {repeated("\u00E9", 81), "Ask again: " + repeated("\u00E9", 79) + "…"},
    };
    for (const Case& c : cases) EXPECT_EQ(AskAgain::topicTitle(c.title), c.expected) << c.title;
}

TEST(AskAgainTest, MessageNamesTheRequest) {
    EXPECT_EQ(AskAgain::message("Deploy", "req-7"), "Ask again: Deploy\nRequest req-7 expired before I approved it.");
}

TEST(AskAgainTest, IsExpired) {
    EXPECT_TRUE(AskAgain::isExpired(requestExpiring("2025-03-04T09:15:00Z"), now));
    EXPECT_TRUE(AskAgain::isExpired(requestExpiring("2025-03-04T09:00:00.000Z"), now));
    EXPECT_FALSE(AskAgain::isExpired(requestExpiring("2025-03-04T09:15:00.001Z"), now));
    EXPECT_FALSE(AskAgain::isExpired(requestExpiring("garbage"), now));
}

TEST(AskAgainTest, FindsTheLatestReAskByThePerson) {
    using Said = AskAgain::Said;
    const std::string created = "2025-03-04T09:00:00.000Z";
    const Said byClaude{"claude", "Ask again: Deploy\nRequest r1 expired before I approved it.", "2025-03-04T09:05:00Z"};
    const Said lowerCase{"velmo", "ask again: Deploy r1", "2025-03-04T09:05:00Z"};
    const Said tooOld{"velmo", "Ask again: Deploy r1", "2025-03-04T08:59:59Z"};
    const Said noTime{"velmo", "Ask again: Deploy r1", std::nullopt};
    const Said otherRequest{"velmo", "Ask again: Deploy r2", "2025-03-04T09:05:00Z"};
    const Said first{"velmo", "Ask again: Deploy r1", "2025-03-04T09:00:00.000Z"};
    const Said second{"velmo", "Ask again: Deploy\nRequest r1 expired", "2025-03-04T09:06:00Z"};

    for (const std::vector<Said>& ignored : std::vector<std::vector<Said>>{{byClaude}, {lowerCase}, {tooOld},
                                                                           {noTime}, {otherRequest}}) {
        EXPECT_FALSE(AskAgain::ask("r1", created, ignored)) << ignored.front().text;
        EXPECT_FALSE(AskAgain::asked("r1", created, ignored));
    }
    EXPECT_EQ(AskAgain::ask("r1", created, {first}), first);  // at the creation time counts
    EXPECT_EQ(AskAgain::ask("r1", created, {first, second, byClaude}), second);
    EXPECT_TRUE(AskAgain::asked("r1", created, {byClaude, first}));

    // Without a creation time any re-ask by the person that names the id matches.
    EXPECT_EQ(AskAgain::ask("r1", std::nullopt, {tooOld, byClaude}), tooOld);
    EXPECT_EQ(AskAgain::ask("r1", std::nullopt, {noTime}), noTime);
    EXPECT_FALSE(AskAgain::ask("", std::nullopt, {noTime}));
}

// --- sign-tap guard ---

// The guard's time is shared by the whole process; each test that sets it puts it back.
class SignTapGuardTest : public ::testing::Test {
protected:
    void TearDown() override { SignTapGuard::setTopChangedAt(platform::distantPast()); }
};

TEST_F(SignTapGuardTest, MeasuresFromTheLaterOfShownAndTopChange) {
    const platform::TimePoint shown = now;
    EXPECT_EQ(SignTapGuard::topChangedAt(), platform::distantPast());
    EXPECT_FALSE(SignTapGuard::allows(shown, addSeconds(shown, 0.3)));
    EXPECT_FALSE(SignTapGuard::allows(shown, addSeconds(shown, 0.5)));
    EXPECT_TRUE(SignTapGuard::allows(shown, addSeconds(shown, 0.6)));

    const platform::TimePoint longBefore = addSeconds(now, -60);
    SignTapGuard::setTopChangedAt(now);
    EXPECT_FALSE(SignTapGuard::allows(longBefore, addSeconds(now, 0.3)));
    EXPECT_TRUE(SignTapGuard::allows(longBefore, addSeconds(now, 0.6)));
    EXPECT_FALSE(SignTapGuard::allows(addSeconds(now, 1), addSeconds(now, 1.3)));
    EXPECT_TRUE(SignTapGuard::allows(addSeconds(now, 1), addSeconds(now, 1.6)));
}

// --- pickup ---

TEST(ApprovalPickupTest, HostLine) {
    EXPECT_EQ(ApprovalPickup::hostLine("  Studio \n", "dromo"), "On Studio · dromo");
    EXPECT_EQ(ApprovalPickup::hostLine("Studio", ""), "On Studio");
    EXPECT_EQ(ApprovalPickup::hostLine("Studio", std::nullopt), "On Studio");
    EXPECT_EQ(ApprovalPickup::hostLine("Studio", " dromo "), "On Studio ·  dromo ");
    EXPECT_EQ(ApprovalPickup::hostLine(" \t\n", "dromo"), std::nullopt);
    EXPECT_EQ(ApprovalPickup::hostLine(std::nullopt, "dromo"), std::nullopt);
}

TEST(ApprovalPickupTest, NoResponse) {
    const auto decided = [](double secondsAgo) { return platform::stampMillis(addSeconds(now, -secondsAgo)); };
    struct Case {
        const char* name;
        std::optional<std::string> state;
        std::optional<std::string> reason;
        std::optional<std::string> decidedAt;
        std::optional<std::string> pickedUpAt;
        bool hasHost;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"approved long ago, never picked up", "approved", std::nullopt, decided(61), std::nullopt, true, true},
        {"denied by the person", "denied", "person", decided(61), "", true, true},
        {"decided 59 seconds ago", "approved", std::nullopt, decided(59), std::nullopt, true, false},
        {"decided exactly 60 seconds ago", "approved", std::nullopt, decided(60), std::nullopt, true, false},
        {"timeout", "denied", "timeout", decided(120), std::nullopt, true, false},
        {"superseded", "denied", "superseded", decided(120), std::nullopt, true, false},
        {"withdrawn", "approved", "withdrawn", decided(120), std::nullopt, true, false},
        {"no host", "approved", std::nullopt, decided(120), std::nullopt, false, false},
        {"picked up", "approved", std::nullopt, decided(120), "2025-03-04T09:14:00Z", true, false},
        {"still pending", "pending", std::nullopt, decided(120), std::nullopt, true, false},
        {"no state", std::nullopt, std::nullopt, decided(120), std::nullopt, true, false},
        {"unreadable decision time", "approved", std::nullopt, "yesterday", std::nullopt, true, false},
        {"no decision time", "approved", std::nullopt, std::nullopt, std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApprovalPickup::noResponse(c.state, c.reason, c.decidedAt, c.pickedUpAt, c.hasHost, now), c.expected)
            << c.name;
    }
}

// --- Work mode (preview) card ---

const std::string turnOn = "Turn on Work mode (preview) on Studio (Mac C02XK1) until 2025-03-04T10:00:00Z";

TEST(WorkModePreviewCardTest, TurnOnIsSignedOnlyFromItsCard) {
    EXPECT_TRUE(WorkModePreviewCard::isTurnOn(turnOn));
    EXPECT_FALSE(WorkModePreviewCard::isTurnOn("turn on Work mode (preview) on Studio"));
    EXPECT_FALSE(WorkModePreviewCard::isTurnOn("echo Turn on Work mode (preview) on Studio"));
    EXPECT_EQ(WorkModePreviewCard::signProblem(requestExpiring("2025-03-04T09:20:00Z", turnOn), false),
              "Open this request’s card to approve it: it turns on Work mode (preview).");
    EXPECT_EQ(WorkModePreviewCard::signProblem(requestExpiring("2025-03-04T09:20:00Z", turnOn), true), std::nullopt);
    EXPECT_EQ(WorkModePreviewCard::signProblem(requestExpiring("2025-03-04T09:20:00Z", "ls"), false), std::nullopt);
}

TEST(WorkModePreviewCardTest, PromptReasonLeavesOutTheIdentifier) {
    EXPECT_EQ(WorkModePreviewCard::promptReason(turnOn),
              SignedApproval::promptReason("Turn on Work mode (preview) on Studio until 2025-03-04T10:00:00Z"));
    EXPECT_EQ(WorkModePreviewCard::promptReason(turnOn),
              "approve “Turn on Work mode (preview) on Studio until 2025-03-04T10:00:00Z”");
    const std::string noUntil = "Turn on Work mode (preview) on Studio (Mac C02XK1) for an hour";
    EXPECT_EQ(WorkModePreviewCard::promptReason(noUntil), SignedApproval::promptReason(noUntil));
    // The end must follow the identifier, not come before it.
    const std::string untilFirst = "Turn on Work mode (preview) on A) until B (Mac C02XK1)";
    EXPECT_EQ(WorkModePreviewCard::promptReason(untilFirst), SignedApproval::promptReason(untilFirst));
    EXPECT_EQ(WorkModePreviewCard::promptReason("git push"), "approve “git push”");
}

// --- signing errors ---

TEST(SignErrorPolicyTest, SettledRequestsHideTheirErrors) {
    EXPECT_TRUE(SignErrorPolicy::isSettled("approved"));
    EXPECT_TRUE(SignErrorPolicy::isSettled("done"));
    EXPECT_FALSE(SignErrorPolicy::isSettled("denied"));
    EXPECT_FALSE(SignErrorPolicy::isSettled("pending"));
    EXPECT_FALSE(SignErrorPolicy::isSettled(std::nullopt));

    EXPECT_EQ(SignErrorPolicy::shown("Touch failed", "done"), std::nullopt);
    EXPECT_EQ(SignErrorPolicy::shown("Touch failed", "approved"), std::nullopt);
    EXPECT_EQ(SignErrorPolicy::shown("Touch failed", "pending"), "Touch failed");
    EXPECT_EQ(SignErrorPolicy::shown("Touch failed", std::nullopt), "Touch failed");
    EXPECT_EQ(SignErrorPolicy::shown(std::nullopt, "pending"), std::nullopt);

    const std::map<std::string, std::string> errors = {{"a", "e1"}, {"b", "e2"}, {"c", "e3"}, {"d", "e4"}};
    const std::map<std::string, std::string> states = {{"a", "done"}, {"b", "pending"}, {"d", "approved"}};
    EXPECT_EQ(SignErrorPolicy::pruned(errors, states), (std::map<std::string, std::string>{{"b", "e2"}, {"c", "e3"}}));
}

}  // namespace
}  // namespace ApprovalCore
