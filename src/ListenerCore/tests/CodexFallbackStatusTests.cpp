#include "ListenerCore/CodexFallbackStatus.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace ListenerCore {
namespace {

using TestSupport::at;

const auto kNow = at("2026-03-10T12:00:00Z");

std::optional<platform::TimePoint> ago(double seconds) { return platform::addSeconds(kNow, -seconds); }

CodexFallbackStatus answering(std::optional<platform::TimePoint> beatAt, std::optional<std::int32_t> pid = 4321) {
    return CodexFallbackStatus{.state = "answering", .pid = pid, .beatAt = beatAt};
}

TEST(CodexFallbackStatusTest, ReadsEveryField) {
    const auto status = CodexFallbackStatus::fromJson(R"({
        "state": "answering", "pid": 4321, "beatAt": "2026-03-10T11:59:30.250Z", "startedAt": "2026-03-10T11:00:00Z",
        "endedAt": "2026-03-10T10:00:00+01:00", "endReason": "claude-back", "reason": "limit", "topics": ["a", "b"],
        "codexMissing": true, "extra": {"ignored": 1}
    })");
    const CodexFallbackStatus expected{.state = "answering",
                                       .pid = 4321,
                                       .beatAt = at("2026-03-10T11:59:30.250Z"),
                                       .startedAt = at("2026-03-10T11:00:00Z"),
                                       .endedAt = at("2026-03-10T09:00:00Z"),
                                       .endReason = "claude-back",
                                       .reason = "limit",
                                       .topics = {"a", "b"},
                                       .codexMissing = true};
    EXPECT_EQ(status, expected);
}

TEST(CodexFallbackStatusTest, OnlyStateIsRequired) {
    EXPECT_EQ(CodexFallbackStatus::fromJson(R"({"state": "idle"})"), CodexFallbackStatus{.state = "idle"});
    for (const char* absent : {R"({"pid": 1, "beatAt": "2026-03-10T11:59:30Z", "topics": [], "codexMissing": true})",
                               R"({"state": null})", R"({"state": 3})", "[]", "", "not json", "\"answering\""}) {
        EXPECT_EQ(CodexFallbackStatus::fromJson(absent), std::nullopt) << absent;
    }
}

TEST(CodexFallbackStatusTest, LenientFields) {
    const auto read = [](const std::string& members) {
        return *CodexFallbackStatus::fromJson(R"({"state": "idle", )" + members + "}");
    };
    EXPECT_EQ(read(R"("pid": 4321.7)").pid, 4321);
    EXPECT_EQ(read(R"("pid": -4321.7)").pid, -4321);
    EXPECT_EQ(read(R"("pid": true)").pid, 1);
    EXPECT_EQ(read(R"("pid": "4321")").pid, std::nullopt);
    EXPECT_EQ(read(R"("pid": null)").pid, std::nullopt);
    EXPECT_EQ(read(R"("pid": 4294967296)").pid, std::nullopt);
    for (const char* time : {R"(1773144000)", R"("")", R"("yesterday")", R"("2026-03-10T12:00:00")", "null"}) {
        EXPECT_EQ(read(std::string(R"("beatAt": )") + time).beatAt, std::nullopt) << time;
    }
    EXPECT_EQ(read(R"("endReason": 3, "reason": ["x"])"), CodexFallbackStatus{.state = "idle"});
    EXPECT_TRUE(read(R"("topics": ["a", 1])").topics.empty());
    EXPECT_TRUE(read(R"("topics": "a")").topics.empty());
    EXPECT_EQ(read(R"("topics": [])").topics, std::vector<std::string>{});
    const struct {
        const char* value;
        bool missing;
    } flags[] = {{"true", true}, {"false", false}, {"1", true}, {"0", false}, {"\"yes\"", false}, {"2", false}};
    for (const auto& flag : flags) {
        EXPECT_EQ(read(std::string(R"("codexMissing": )") + flag.value).codexMissing, flag.missing) << flag.value;
    }
}

TEST(CodexFallbackStatusTest, ReadsTheFile) {
    TestSupport::TempDir dir;
    const auto file = dir / std::string(CodexFallbackStatus::fileName);
    EXPECT_EQ(CodexFallbackStatus::read(file), std::nullopt);
    TestSupport::writeText(file, R"({"state": "answering", "pid": 7})");
    EXPECT_EQ(CodexFallbackStatus::read(file), (CodexFallbackStatus{.state = "answering", .pid = 7}));
    TestSupport::writeText(file, "");
    EXPECT_EQ(CodexFallbackStatus::read(file), std::nullopt);
}

TEST(CodexFallbackStatusTest, IsAnswering) {
    const struct {
        const char* name;
        CodexFallbackStatus status;
        bool asksPid;
        bool answering;
    } cases[] = {
        {"fresh and alive", answering(ago(59.9)), true, true},
        {"beat exactly 60 seconds old", answering(ago(60)), false, false},
        {"beat in the future", answering(ago(-30)), true, true},
        {"no beat", answering(std::nullopt), false, false},
        {"no pid", answering(ago(1), std::nullopt), false, false},
        {"dead process", answering(ago(1), 99), true, false},
        {"other state", CodexFallbackStatus{.state = "idle", .pid = 4321, .beatAt = ago(1)}, false, false},
        {"state in capitals", CodexFallbackStatus{.state = "Answering", .pid = 4321, .beatAt = ago(1)}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool asked = false;
        EXPECT_EQ(c.status.isAnswering(kNow,
                                       [&asked](std::int32_t pid) {
                                           asked = true;
                                           return pid == 4321;
                                       }),
                  c.answering);
        EXPECT_EQ(asked, c.asksPid);
    }
}

}  // namespace
}  // namespace ListenerCore
