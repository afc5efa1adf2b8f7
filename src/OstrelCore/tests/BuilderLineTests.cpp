#include "OstrelCore/BuilderLine.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace OstrelCore {
namespace {

using TestSupport::at;
using TestSupport::writeText;

const auto kNow = at("2026-03-10T12:00:00Z");
const char* kOn = R"({"enabled": true, "topicId": "build-1", "since": "2026-03-01T00:00:00Z"})";
const char* kOwn = R"({"mode": "own"})";

// A beat as the watchers folder gives it, with the fields the builder line reads.
struct Beat {
    std::int32_t pid = 100;
    std::optional<platform::TimePoint> beatAt = kNow;
    std::optional<platform::TimePoint> exitedAt = std::nullopt;
    std::optional<std::string> scope = "builder";
};

std::optional<platform::TimePoint> ago(double seconds) { return platform::addSeconds(kNow, -seconds); }

class BuilderLineTest : public ::testing::Test {
protected:
    TestSupport::TempDir dir;
    std::vector<std::int32_t> asked;

    std::optional<BuilderLine> read(const std::vector<Beat>& beats, std::int32_t livePid = 100) {
        return BuilderLine::read(dir.path(), beats, kNow, [this, livePid](std::int32_t pid) {
            asked.push_back(pid);
            return pid == livePid;
        });
    }
    void files(const std::optional<std::string>& builder, const std::optional<std::string>& mode) {
        if (builder) writeText(dir / "claude-builder.json", *builder);
        if (mode) writeText(dir / "claude-mode.json", *mode);
    }
};

TEST_F(BuilderLineTest, SettingsThatGiveNoLine) {
    const struct {
        const char* name;
        std::optional<std::string> builder;
        std::optional<std::string> mode;
    } cases[] = {
        {"no builder file", std::nullopt, kOwn},
        {"switched off", R"({"enabled": false, "topicId": "b"})", kOwn},
        {"enabled as text", R"({"enabled": "true", "topicId": "b"})", kOwn},
        {"enabled as number", R"({"enabled": 1, "topicId": "b"})", kOwn},
        {"no topic", R"({"enabled": true})", kOwn},
        {"blank topic", R"({"enabled": true, "topicId": " \t "})", kOwn},
        {"number topic", R"({"enabled": true, "topicId": 12})", kOwn},
        {"builder not json", "{enabled", kOwn},
        {"builder an array", "[]", kOwn},
        {"no mode file", kOn, std::nullopt},
        {"mode not json", kOn, "own"},
        {"no mode key", kOn, R"({"engine": "own"})"},
        {"other mode", kOn, R"({"mode": "claude"})"},
        {"mode in capitals", kOn, R"({"mode": "Own"})"},
        {"mode with space", kOn, R"({"mode": "own "})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "claude-builder.json");
        std::filesystem::remove(dir / "claude-mode.json");
        files(c.builder, c.mode);
        EXPECT_EQ(read({Beat{}}), std::nullopt);
    }
    EXPECT_TRUE(asked.empty()) << "no process is asked about without a builder topic";
}

TEST_F(BuilderLineTest, TopicIsTrimmedOfSpacesAndTabsOnly) {
    files(R"({"enabled": true, "topicId": " \t build-7  "})", kOwn);
    EXPECT_EQ(read({}), (BuilderLine{.topicId = "build-7", .listening = false}));
    files(R"({"enabled": true, "topicId": "\nbuild-7"})", std::nullopt);
    EXPECT_EQ(read({})->topicId, "\nbuild-7");
}

TEST_F(BuilderLineTest, ChangesShowAtTheNextRead) {
    files(kOn, kOwn);
    EXPECT_TRUE(read({}));
    files(std::nullopt, R"({"mode": "claude"})");
    EXPECT_FALSE(read({}));
}

TEST_F(BuilderLineTest, Listening) {
    files(kOn, kOwn);
    const struct {
        const char* name;
        Beat beat;
        std::int32_t livePid;
        bool listening;
    } cases[] = {
        {"fresh live builder", Beat{}, 100, true},
        {"44 seconds old", Beat{.beatAt = ago(44)}, 100, true},
        {"45 seconds old", Beat{.beatAt = ago(45)}, 100, false},
        {"30 seconds ahead", Beat{.beatAt = ago(-30)}, 100, true},
        {"45 seconds ahead", Beat{.beatAt = ago(-45)}, 100, false},
        {"exited", Beat{.exitedAt = ago(1)}, 100, false},
        {"dead process", Beat{}, 999, false},
        {"no beat time", Beat{.beatAt = std::nullopt}, 100, false},
        {"other scope", Beat{.scope = "desktop"}, 100, false},
        {"no scope", Beat{.scope = std::nullopt}, 100, false},
        {"scope in capitals", Beat{.scope = "Builder"}, 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto line = read({c.beat}, c.livePid);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->topicId, "build-1");
        EXPECT_EQ(line->listening, c.listening);
    }
}

TEST_F(BuilderLineTest, ProcessIsAskedLastAndTheFirstLiveBeatEndsTheSearch) {
    files(kOn, kOwn);
    const auto line = read({Beat{.pid = 1, .scope = "desktop"}, Beat{.pid = 2, .beatAt = ago(50)}, Beat{.pid = 3},
                            Beat{.pid = 100}, Beat{.pid = 100}, Beat{.pid = 4}});
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->listening);
    EXPECT_EQ(asked, (std::vector<std::int32_t>{3, 100}));
}

TEST_F(BuilderLineTest, NoBuilderBeatMeansWaiting) {
    files(kOn, kOwn);
    const auto line = read({Beat{.scope = "desktop"}});
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->listening);
    EXPECT_EQ(line->text(), "Desktop Claude isn\u2019t listening \u00B7 it waits here");
    EXPECT_EQ((BuilderLine{.topicId = "b", .listening = true}.text()), "Desktop Claude is listening");
}

TEST(BuilderLineValueTest, Covers) {
    const BuilderLine line{.topicId = "b", .listening = true};
    EXPECT_TRUE(line.covers("b", std::nullopt));
    EXPECT_TRUE(line.covers("sub", std::string("b")));
    EXPECT_TRUE(line.covers("b", std::string("other")));
    EXPECT_FALSE(line.covers("x", std::nullopt));
    EXPECT_FALSE(line.covers("x", std::string("y")));
    EXPECT_FALSE(line.covers("B", std::string("b ")));
}

TEST(BuilderLineValueTest, Json) {
    const BuilderLine line{.topicId = " b ", .listening = true};
    EXPECT_EQ(line.json(), platform::Json::parse(R"({"topic": " b ", "listening": true})"));
    EXPECT_EQ(BuilderLine::fromJson(line.json()), line) << "the topic is taken as it stands";
    const struct {
        const char* json;
        std::optional<BuilderLine> expected;
    } cases[] = {
        {R"({"topic": "b"})", BuilderLine{.topicId = "b", .listening = false}},
        {R"({"topic": "b", "listening": "yes"})", BuilderLine{.topicId = "b", .listening = false}},
        {R"({"topic": "b", "listening": 1})", BuilderLine{.topicId = "b", .listening = false}},
        {R"({"topic": "", "listening": true})", std::nullopt},
        {R"({"topic": 3, "listening": true})", std::nullopt},
        {R"({"topicId": "b"})", std::nullopt},
        {R"(["b"])", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(BuilderLine::fromJson(platform::Json::parse(c.json)), c.expected);
    }
}

}  // namespace
}  // namespace OstrelCore
