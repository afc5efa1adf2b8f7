#include "ApprovalCore/PassTemplate.h"
#include "ApprovalCore/RemotePassCard.h"
#include "TestSupport/TestSupport.h"

#include "PassTextFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ApprovalCore {
namespace {

using Phase = RemotePassPhase;
using TestSupport::at;

RemoteLogLine logLine(const std::string& result, std::optional<std::string> why = std::nullopt,
                      const std::string& when = "2026-11-12T21:30:00.000Z") {
    RemoteLogLine line;
    line.result = result;
    line.why = std::move(why);
    line.at = when;
    return line;
}

TEST(RemotePassCard, PhaseFollowsTheLastLogLineThenTheRequest) {
    const auto now = at("2026-11-12T21:00:00.000Z");
    const auto ahead = now + std::chrono::hours(1);
    const auto past = now - std::chrono::hours(1);
    const std::string expires = "2026-11-12T21:10:00.000Z";
    struct Case {
        std::string name;
        std::optional<std::string> state;
        std::optional<std::string> reason;
        bool signature;
        std::string expiresAt;
        std::optional<platform::TimePoint> until;
        std::vector<RemoteLogLine> log;
        Phase phase;
    };
    const std::vector<Case> cases = {
        {"denied timeout", "denied", "timeout", false, expires, {}, {}, Phase::simple(Phase::Kind::expired)},
        {"denied", "denied", std::nullopt, false, expires, {}, {}, Phase::simple(Phase::Kind::declined)},
        {"denied other", "denied", "no", true, expires, {}, {}, Phase::simple(Phase::Kind::declined)},
        {"signed", "approved", std::nullopt, true, expires, {}, {}, Phase::simple(Phase::Kind::signed_)},
        {"approved unsigned", "approved", std::nullopt, false, expires, {}, {}, Phase::pending(10)},
        {"30 s", std::nullopt, std::nullopt, false, "2026-11-12T21:00:30.000Z", {}, {}, Phase::pending(1)},
        {"61 s", std::nullopt, std::nullopt, false, "2026-11-12T21:01:01.000Z", {}, {}, Phase::pending(2)},
        {"now", std::nullopt, std::nullopt, false, "2026-11-12T21:00:00.000Z", {}, {}, Phase::simple(Phase::Kind::expired)},
        {"unreadable", "pending", std::nullopt, false, "soon", {}, {}, Phase::simple(Phase::Kind::expired)},
        {"applied", "approved", std::nullopt, true, expires, ahead, {logLine("applied")}, Phase::active(ahead, 4)},
        {"applied past", "approved", std::nullopt, true, expires, past, {logLine("applied")}, Phase::endedTime(past)},
        {"applied no until", "approved", std::nullopt, true, expires, {}, {logLine("applied")}, Phase::endedTime(now)},
        {"ended done", "approved", std::nullopt, true, expires, past, {logLine("applied"), logLine("ended", "done")},
         Phase::endedDone(4)},
        {"ended time", "approved", std::nullopt, true, expires, ahead, {logLine("ended", "time")},
         Phase::endedTime(at("2026-11-12T21:30:00.000Z"))},
        {"ended bad at", "approved", std::nullopt, true, expires, ahead, {logLine("ended", "time", "x")},
         Phase::endedTime(ahead)},
        {"ended bad at no until", "approved", std::nullopt, true, expires, {}, {logLine("ended", {}, "x")},
         Phase::endedTime(now)},
        {"revoked", "approved", std::nullopt, true, expires, ahead, {logLine("revoked")},
         Phase::revoked(at("2026-11-12T21:30:00.000Z"))},
        {"revoked bad at", "approved", std::nullopt, true, expires, ahead, {logLine("revoked", {}, "")}, Phase::revoked(now)},
        {"expired", "approved", std::nullopt, true, expires, ahead, {logLine("expired")},
         Phase::refused("it was signed too late")},
        {"unknown result", "approved", std::nullopt, true, expires, ahead, {logLine("odd")},
         Phase::refused("it could not be turned on")},
        {"refused why", "denied", "timeout", true, expires, ahead, {logLine("refused", "the pass already ended")},
         Phase::refused("the pass already ended")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemotePassCard::phase(c.state, c.reason, c.signature, c.expiresAt, c.until, c.log, 4, now), c.phase)
            << c.name;
    }
}

TEST(RemotePassCard, TimeLeftIsWrittenInHoursOrMinutes) {
    const auto now = at("2026-11-12T21:00:00.000Z");
    const std::vector<std::pair<int, std::string>> cases = {
        {2 * 3600 + 59 * 60, "2 h left"}, {3600, "1 h left"},     {3599, "60 min left"},
        {58 * 60 + 30, "59 min left"},    {10, "1 min left"},    {0, "1 min left"}, {-600, "1 min left"},
    };
    for (const auto& [seconds, words] : cases) {
        EXPECT_EQ(RemotePassCard::left(now + std::chrono::seconds(seconds), now), words) << seconds;
    }
}

TEST(RemotePassCard, ClockTimesFollowTheZone) {
    EXPECT_EQ(RemotePassCard::time(at("2026-11-12T21:05:00.000Z"), "UTC"), "9:05 PM");
    EXPECT_EQ(RemotePassCard::time(at("2026-11-12T21:05:00.000Z"), "Europe/Berlin"), "10:05 PM");
    EXPECT_EQ(RemotePassCard::time(at("2026-11-12T00:30:00.000Z"), "UTC"), "12:30 AM");
    EXPECT_EQ(RemotePassCard::time(std::nullopt, "UTC"), "\xE2\x80\x94");
}

TEST(RemotePassCard, SigningWaitsForTheCheckTheRedLineAndTheSecondStep) {
    const auto now = at("2026-11-12T21:00:00.000Z");
    const auto workbench = PassBuild::build(PassTextFixture::workbench(), Unshipped::refuse);
    EXPECT_EQ(RemotePassCard::signProblem(workbench, false, false, now), std::string(RemotePassCard::Text::runsCodeNotShown));
    EXPECT_EQ(RemotePassCard::signProblem(workbench, false, true, now), std::nullopt);

    auto billingFields = PassTextFixture::billing();
    billingFields.from = "2026-11-12T20:00:00Z";
    billingFields.until = "2026-11-12T23:00:00Z";
    const auto billing = PassBuild::build(billingFields, Unshipped::refuse);
    EXPECT_EQ(RemotePassCard::signProblem(billing, false, false, now), std::nullopt);
    EXPECT_EQ(RemotePassCard::signProblem(billing, false, true, now), std::nullopt);

    auto changed = workbench;
    changed.title = "Workbench for everything";
    EXPECT_EQ(RemotePassCard::signProblem(changed, true, true, now),
              "Quellit didn't turn it on: the list doesn't match the template. Nothing changed.");
    EXPECT_EQ(RemotePassCard::signProblem(workbench, true, true, at("2026-11-13T05:00:00.000Z")),
              "Quellit didn't turn it on: the pass already ended. Nothing changed.");
    const auto standing = PassBuild::build(PassTextFixture::jobs(), Unshipped::allow);
    EXPECT_EQ(RemotePassCard::signProblem(standing, false, true, at("2026-11-02T00:00:00.000Z")),
              "Quellit didn't turn it on: unknown template jobs@1. Nothing changed.");
}

TEST(RemotePassCard, YouAskedCutsAfter139Characters) {
    const std::string exact(140, 'a');
    EXPECT_EQ(RemotePassCard::Text::youAsked(exact), "You asked: \xE2\x80\x9C" + exact + "\xE2\x80\x9D");
    EXPECT_EQ(RemotePassCard::Text::youAsked(exact + "b"),
              "You asked: \xE2\x80\x9C" + std::string(139, 'a') + "\xE2\x80\xA6\xE2\x80\x9D");
}

TEST(RemotePassCard, TheModelCarriesWordsChecksAndEnds) {
    auto fields = PassTextFixture::billing();
    fields.from = "2026-11-12T20:00:00Z";
    fields.until = "2026-11-12T23:00:00Z";
    const auto billing = PassBuild::build(fields, Unshipped::refuse);
    const auto model = RemotePassCard::model(billing, "Invoices", "UTC");
    EXPECT_EQ(model.subtitle, "Billing for acme");
    EXPECT_EQ(model.bullets.size(), 4u);
    EXPECT_EQ(model.never, std::string(RemotePassCard::Text::never));
    EXPECT_EQ(model.checked,
              (std::vector<std::string>{std::string(RemotePassCard::Text::checkedEvery),
                                        "Only this desktop Claude session and its helpers \xC2\xB7 topic "
                                        "\xE2\x80\x9CInvoices\xE2\x80\x9D.",
                                        "Ends at 11:00 PM (3 h)."}));
    EXPECT_EQ(model.warning, std::nullopt);
    EXPECT_EQ(model.noticed, std::nullopt);
    EXPECT_FALSE(model.standing);

    const auto workbench = PassBuild::build(PassTextFixture::workbench(), Unshipped::refuse);
    const auto bench = RemotePassCard::model(workbench, "App", "UTC");
    EXPECT_EQ(bench.checked[1], "Only Quellit's runs for this topic \xC2\xB7 topic \xE2\x80\x9C" "App\xE2\x80\x9D.");
    EXPECT_EQ(bench.checked[2], "Ends when you mark the topic done, or at 4:00 AM (8 h).");
    EXPECT_EQ(bench.warning, std::string(RemotePassCard::Text::runsCode));

    const auto jobs = PassBuild::build(PassTextFixture::jobs(), Unshipped::allow);
    const auto standing = RemotePassCard::model(jobs, "Nightly", "UTC");
    EXPECT_TRUE(standing.standing);
    EXPECT_EQ(standing.checked[2], "Comes back for review on Dec 1.");
    auto oddReview = jobs;
    oddReview.review = "2026-13-01";
    EXPECT_EQ(RemotePassCard::model(oddReview, "Nightly", "UTC").checked[2], "Comes back for review on 2026-13-01.");
}

TEST(RemotePassCard, CheckedWhoNamesTheBindingAndHelpers) {
    EXPECT_EQ(RemotePassCard::Text::checkedWho(false, true, "Invoices"),
              "Only Quellit's runs for this topic and its helpers \xC2\xB7 topic \xE2\x80\x9CInvoices\xE2\x80\x9D.");
    EXPECT_EQ(RemotePassCard::Text::checkedWho(true, false, "X"),
              "Only this desktop Claude session \xC2\xB7 topic \xE2\x80\x9CX\xE2\x80\x9D.");
}

TEST(RemotePassCard, HoursSpanRoundsHalvesAwayFromZero) {
    auto pass = PassBuild::build(PassTextFixture::workbench(), Unshipped::refuse);
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {"2026-11-12T21:30:00Z", 2}, {"2026-11-12T21:29:59Z", 1}, {"2026-11-13T04:00:00Z", 8},
        {"2026-11-12T19:30:00Z", -1}, {"later", 0},
    };
    for (const auto& [until, hours] : cases) {
        pass.until = until;
        EXPECT_EQ(RemotePassCard::hoursSpan(pass), hours) << until;
    }
}

TEST(RemotePassCard, TextsWithPlaceholdersReadWhole) {
    namespace T = RemotePassCard::Text;
    EXPECT_EQ(T::used(1), " \xC2\xB7 used 1 times");
    EXPECT_EQ(T::endedDoneBody(12), "Ended when you marked the topic done. Used 12 times.");
    EXPECT_EQ(T::endsTask("4:00 AM", 8), "Ends when you mark the topic done, or at 4:00 AM (8 h).");
    EXPECT_EQ(T::lineNotOn("it was signed too late"), "Pass not turned on: it was signed too late. Nothing changed.");
    EXPECT_EQ(T::activeLine("Billing for acme", "2 h left"), "Pass active \xC2\xB7 Billing for acme \xC2\xB7 2 h left");
    EXPECT_EQ(T::lineOn("Workbench for app", "4:00 AM"),
              "Pass on: Workbench for app, until 4:00 AM. You can now run the steps it lists without asking.");
    EXPECT_EQ(std::string(T::neverWord) + std::string(T::neverRest), std::string(T::never));
}

}  // namespace
}  // namespace ApprovalCore
