#include "ListenerCore/TopicActivity.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace ListenerCore {
namespace {

using TestSupport::at;

const auto kNow = at("2026-03-10T12:00:00Z");

WorkEntry work(const std::string& who, const std::string& line = "Running tests") {
    return WorkEntry{.topicId = "t", .who = who, .line = line, .updatedAt = "2026-03-10T11:59:00Z"};
}

WorkEntry compacting() { return work("auto", "restarting context\u2026"); }

TEST(ReceiptLevelTest, RawValuesAndLabels) {
    EXPECT_EQ(receiptLevelFromString("sent"), ReceiptLevel::sent);
    EXPECT_EQ(receiptLevelFromString("received"), ReceiptLevel::received);
    EXPECT_EQ(receiptLevelFromString("read"), ReceiptLevel::read);
    EXPECT_EQ(receiptLevelFromString("Read"), std::nullopt);
    EXPECT_EQ(receiptLevelFromString(""), std::nullopt);
    EXPECT_EQ(label(ReceiptLevel::read), "Read by Claude");
    EXPECT_EQ(label(ReceiptLevel::received), "Received");
}

TEST(TopicActivityTest, Resolve) {
    using TA = TopicActivity;
    enum class Shows { nothing, receipt, work, notListening };
    const auto read = ReceiptLevel::read;
    const auto sent = ReceiptLevel::sent;
    // `who` names the topic's work entry ("restart" an automatic context restart); null is none.
    const struct {
        const char* name;
        bool isDone;
        std::optional<ReceiptLevel> unanswered;
        const char* who;
        bool listenerOff;
        bool turnAlive;
        Shows shows;
    } cases[] = {
        {"done shows only the receipt", true, read, "run-1", false, false, Shows::receipt},
        {"done without receipt is nothing", true, std::nullopt, "run-1", true, false, Shows::nothing},
        {"named work while off", false, std::nullopt, "main", true, false, Shows::notListening},
        {"run line while off", false, std::nullopt, "run-1", true, false, Shows::work},
        {"command line while off", false, read, "cmd-x", true, false, Shows::work},
        {"codex while off", false, std::nullopt, "codex-fallback", true, false, Shows::work},
        {"restart while off", false, std::nullopt, "restart", true, false, Shows::work},
        {"turn alive while off", false, read, "main", true, true, Shows::work},
        {"nothing to say while off", false, std::nullopt, nullptr, true, false, Shows::nothing},
        {"only a receipt while off", false, sent, nullptr, true, false, Shows::notListening},
        {"receipt while off with turn alive", false, sent, nullptr, true, true, Shows::receipt},
        {"work outranks a receipt", false, read, "main", false, false, Shows::work},
        {"receipt alone", false, read, nullptr, false, false, Shows::receipt},
        {"nothing", false, std::nullopt, nullptr, false, false, Shows::nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<WorkEntry> entry;
        if (c.who) entry = std::string(c.who) == "restart" ? compacting() : work(c.who);
        const auto result = TA::resolve(
            {.isDone = c.isDone, .unanswered = c.unanswered, .work = entry, .listenerOff = c.listenerOff,
             .turnAlive = c.turnAlive});
        switch (c.shows) {
            case Shows::nothing: EXPECT_EQ(result, std::nullopt); break;
            case Shows::receipt: EXPECT_EQ(result, TA::receipt(*c.unanswered)); break;
            case Shows::work: EXPECT_EQ(result, TA::working(*entry)); break;
            case Shows::notListening: EXPECT_EQ(result, TA::notListening()); break;
        }
    }
}

TEST(TopicActivityTest, ListenerOffAfterTwentySeconds) {
    const auto since = [](double seconds) { return std::optional(platform::addSeconds(kNow, -seconds)); };
    EXPECT_FALSE(TopicActivity::listenerOff(true, since(19.9), kNow));
    EXPECT_TRUE(TopicActivity::listenerOff(true, since(20), kNow));
    EXPECT_TRUE(TopicActivity::listenerOff(true, std::nullopt, kNow));
    EXPECT_FALSE(TopicActivity::listenerOff(true, since(-60), kNow)) << "a stop in the future is not yet off";
    EXPECT_FALSE(TopicActivity::listenerOff(false, since(600), kNow));
    EXPECT_FALSE(TopicActivity::listenerOff(false, std::nullopt, kNow));
}

TEST(TopicActivityTest, Texts) {
    auto progress = work("main");
    progress.done = 3;
    progress.total = 8;
    const struct {
        TopicActivity activity;
        const char* label;
        std::optional<std::string> detail;
        const char* text;
    } cases[] = {
        {TopicActivity::working(progress), "Working", "Running tests \u00B7 3/8",
         "Working \u00B7 Running tests \u00B7 3/8"},
        {TopicActivity::working(work("main", "Reading")), "Working", "Reading", "Working \u00B7 Reading"},
        {TopicActivity::working(compacting()), "Restarting context\u2026", std::nullopt, "Restarting context\u2026"},
        {TopicActivity::receipt(ReceiptLevel::read), "Read by Claude", std::nullopt, "Read by Claude"},
        {TopicActivity::receipt(ReceiptLevel::sent), "Sent", std::nullopt, "Sent"},
        {TopicActivity::notListening(), "Claude isn\u2019t listening", std::nullopt, "Claude isn\u2019t listening"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.activity.label(), c.label);
        EXPECT_EQ(c.activity.detail(), c.detail);
        EXPECT_EQ(c.activity.text(), c.text);
    }
    EXPECT_EQ(TopicActivity::working(progress).work(), progress);
    EXPECT_EQ(TopicActivity::notListening().work(), std::nullopt);
}

}  // namespace
}  // namespace ListenerCore
