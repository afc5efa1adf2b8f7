#include "OstrelCore/ListenerSync.h"

#include "OstrelCore/ISO8601.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace OstrelCore {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using TestSupport::at;
using TestSupport::writeText;

const auto kNow = at("2026-03-10T12:00:00Z");
const PidAlive kAllAlive = [](int32_t) { return true; };
const PidAlive kNoneAlive = [](int32_t) { return false; };
constexpr int64_t kRoomy = 50'000'000'000;

platform::TimePoint ago(double seconds) { return platform::addSeconds(kNow, -seconds); }

// A record given as its JSON form, which must decode.
ListenerSync record(const std::string& json) {
    auto decoded = ListenerSync::fromJson(Json::parse(json));
    EXPECT_TRUE(decoded) << json;
    return decoded.value_or(ListenerSync{});
}

ListenerStatus offStatus(std::optional<platform::TimePoint> since, std::optional<std::string> cwd) {
    ListenerStatus status;
    status.since = since;
    status.cwd = std::move(cwd);
    return status;
}

// Sets a file's modification time, so that the watchers folder's six-hour horizon sees it at kNow.
void touch(const fs::path& path, platform::TimePoint time) {
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    const timespec stamp{static_cast<time_t>(nanos / 1'000'000'000), static_cast<long>(nanos % 1'000'000'000)};
    const timespec times[2] = {stamp, stamp};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void writeBeat(const fs::path& path, const std::string& json) {
    writeText(path, json);
    touch(path, ago(5));
}

class ListenerSyncReadTest : public ::testing::Test {
protected:
    TestSupport::TempDir dir;
    fs::path watchers() const { return dir / "watchers"; }
    void SetUp() override { fs::create_directory(watchers()); }
    std::optional<ListenerSync> read(const PidAlive& alive = kAllAlive, std::optional<int64_t> freeBytes = kRoomy) {
        return ListenerSync::read(dir.path(), kNow, alive, freeBytes);
    }
};

TEST_F(ListenerSyncReadTest, NoWatchersFolderGivesNoRecord) {
    fs::remove(watchers());
    EXPECT_EQ(read(), std::nullopt);
    writeText(watchers(), "{}");  // a file of that name is no folder
    EXPECT_EQ(read(), std::nullopt);
}

TEST_F(ListenerSyncReadTest, EmptyWatchersFolderIsTheOlderFormOfNobody) {
    const auto record = read();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->toJson(), Json::parse(R"({"state": "notListening", "autoResponder": false})"));
}

TEST_F(ListenerSyncReadTest, ListeningSessionWithTheBuilder) {
    writeBeat(watchers() / "session.json",
              R"({"pid": 4242, "startedAt": "2026-03-10T11:00:00.25Z", "beatAt": "2026-03-10T11:59:50Z", "cwd": "/w"})");
    writeBeat(watchers() / "builder.json", R"({"pid": 77, "beatAt": "2026-03-10T11:59:55Z", "scope": "builder"})");
    writeText(dir / "claude-builder.json", R"({"enabled": true, "topicId": "build-1"})");
    writeText(dir / "claude-mode.json", R"({"mode": "own"})");
    writeText(dir / "worker.json", R"({"enabled": true})");

    const auto record = read();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->toJson(), Json::parse(R"({"state": "listening", "since": "2026-03-10T11:00:00.250Z",
        "cwd": "/w", "autoResponder": true, "builderTopic": "build-1", "builderListening": true})"));

    // The same files with every process gone: nobody listens since the last beat, the builder waits.
    const auto gone = read(kNoneAlive);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->state, ListenerState::notListening);
    EXPECT_EQ(gone->since, "2026-03-10T11:59:55.000Z");
    EXPECT_EQ(gone->builderListening, false);
    EXPECT_EQ(gone->builderTopic, "build-1");
}

TEST_F(ListenerSyncReadTest, AnsweringCarriesTheHandedCount) {
    writeBeat(watchers() / "run.json", R"({"pid": 9, "startedAt": "2026-03-10T11:50:00Z",
        "beatAt": "2026-03-10T11:59:20Z", "exitedAt": "2026-03-10T11:59:30Z", "handed": ["a", "b"]})");
    const auto record = read();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, ListenerState::answering);
    EXPECT_EQ(record->handed, 2);
    EXPECT_EQ(record->since, "2026-03-10T11:59:30.000Z");
}

TEST_F(ListenerSyncReadTest, DiskLowIsWrittenOnlyWhenTrue) {
    const struct {
        const char* name;
        int64_t freeBytes;
        std::optional<bool> diskLow;
    } cases[] = {
        {"exactly the limit", 2'000'000'000, std::nullopt},
        {"one byte under", 1'999'999'999, true},
        {"nothing left", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(kAllAlive, c.freeBytes)->diskLow, c.diskLow);
    }
    // Measured: the folder's own volume decides, and false is never written.
    const auto measured = WatcherFolder::freeBytes(dir.path());
    const bool low = measured && *measured < 2'000'000'000;
    EXPECT_EQ(read(kAllAlive, std::nullopt)->diskLow, low ? std::optional(true) : std::nullopt);
}

TEST_F(ListenerSyncReadTest, NothingIsCachedBetweenReads) {
    const auto path = watchers() / "session.json";
    writeBeat(path, R"({"pid": 1, "startedAt": "2026-03-10T11:00:00Z", "beatAt": "2026-03-10T11:59:50Z", "cwd": "/a"})");
    EXPECT_EQ(read()->cwd, "/a");
    // Same modification time, new content: a cache kept from the first call would miss it.
    writeBeat(path, R"({"pid": 1, "startedAt": "2026-03-10T11:00:00Z", "beatAt": "2026-03-10T11:59:50Z", "cwd": "/b"})");
    EXPECT_EQ(read()->cwd, "/b");
}

TEST(ListenerSyncWorkerTest, AutoResponderIsOnOnlyWhenPlainlySwitchedOn) {
    const struct {
        const char* name;
        std::optional<std::string> worker;
        bool killSwitch;
        bool on;
    } cases[] = {
        {"enabled", R"({"enabled": true, "model": "x"})", false, true},
        {"enabled but killed", R"({"enabled": true})", true, false},
        {"disabled", R"({"enabled": false})", false, false},
        {"enabled as text", R"({"enabled": "true"})", false, false},
        {"enabled as number", R"({"enabled": 1})", false, false},
        {"no enabled key", R"({})", false, false},
        {"not an object", R"([true])", false, false},
        {"bad json", R"({"enabled": true)", false, false},
        {"no file", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir dir;
        if (c.worker) writeText(dir / "worker.json", *c.worker);
        if (c.killSwitch) writeText(dir / "worker.disabled", "");
        EXPECT_EQ(ListenerSync::workerOn(dir.path()), c.on);
    }
}

TEST(ListenerSyncTest, FromStatusWritesOnlyWhatSaysSomething) {
    const struct {
        const char* name;
        int64_t handed;
        bool diskLow;
        std::optional<int64_t> writtenHanded;
        std::optional<bool> writtenDiskLow;
    } cases[] = {
        {"nothing handed", 0, false, std::nullopt, std::nullopt},
        {"negative count", -3, false, std::nullopt, std::nullopt},
        {"handed and disk low", 4, true, 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListenerStatus status{.state = ListenerState::answering,
                              .since = at("2026-03-10T11:59:00Z"),
                              .cwd = "/w",
                              .handed = c.handed,
                              .diskLow = c.diskLow,
                              .host = "Studio"};
        const auto record = ListenerSync::fromStatus(status, false);
        EXPECT_EQ(record.handed, c.writtenHanded);
        EXPECT_EQ(record.diskLow, c.writtenDiskLow);
        EXPECT_EQ(record.since, "2026-03-10T11:59:00.000Z");
        EXPECT_EQ(record.autoResponder, false);
        EXPECT_EQ(record.host, std::nullopt);
        EXPECT_EQ(record.presence(), std::nullopt);

        // Read back, the status has no host and 0 for a count that was not written.
        status.host.reset();
        status.handed = std::max<int64_t>(c.handed, 0);
        EXPECT_EQ(record.status(), status);
    }
}

TEST(ListenerSyncJsonTest, EncodingLeavesAbsentMembersOut) {
    EXPECT_EQ(ListenerSync{}.toJson(), Json::parse(R"({"state": "notListening"})"));

    ListenerSync full;
    full.state = ListenerState::listening;
    full.since = "2026-03-10T11:00:00.000Z";
    full.cwd = "/w";
    full.handed = 2;
    full.autoResponder = false;
    full.diskLow = true;
    full.beatAt = "2026-03-10T11:59:00.000Z";
    full.host = "Studio";
    full.deviceId = "dev-1";
    full.builderTopic = "b";
    full.builderListening = false;
    const auto json = full.toJson();
    EXPECT_EQ(json, Json::parse(R"({"state": "listening", "since": "2026-03-10T11:00:00.000Z", "cwd": "/w",
        "handed": 2, "autoResponder": false, "diskLow": true, "beatAt": "2026-03-10T11:59:00.000Z",
        "host": "Studio", "deviceId": "dev-1", "builderTopic": "b", "builderListening": false})"));
    EXPECT_EQ(ListenerSync::fromJson(json), full);
    // Every member takes part in equality.
    for (const auto& [key, value] : json.items()) {
        if (key == "state") continue;
        auto fewer = json;
        fewer.erase(key);
        EXPECT_NE(ListenerSync::fromJson(fewer), full) << key;
    }
}

TEST(ListenerSyncJsonTest, Decoding) {
    const struct {
        const char* name;
        const char* json;
        bool decodes;
    } cases[] = {
        {"only state", R"({"state": "answering"})", true},
        {"nulls are absent", R"({"state": "listening", "since": null, "handed": null, "diskLow": null})", true},
        {"unknown keys", R"({"state": "listening", "v": 3, "extra": {"a": 1}})", true},
        {"whole number written with a fraction", R"({"state": "listening", "handed": 2.0})", true},
        {"missing state", R"({"cwd": "/w"})", false},
        {"null state", R"({"state": null})", false},
        {"state not text", R"({"state": 1})", false},
        {"since not text", R"({"state": "listening", "since": 5})", false},
        {"handed as text", R"({"state": "listening", "handed": "2"})", false},
        {"handed with a fraction", R"({"state": "listening", "handed": 2.5})", false},
        {"autoResponder as text", R"({"state": "listening", "autoResponder": "true"})", false},
        {"diskLow as number", R"({"state": "listening", "diskLow": 1})", false},
        {"host as list", R"({"state": "listening", "host": ["a"]})", false},
        {"builderListening as number", R"({"state": "listening", "builderListening": 0})", false},
        {"not an object", R"(["listening"])", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ListenerSync::fromJson(Json::parse(c.json)).has_value(), c.decodes);
    }
    ListenerSync listening;
    listening.state = ListenerState::listening;
    EXPECT_EQ(ListenerSync::fromJson(Json::parse(R"({"state": "listening", "handed": null})")), listening);
}

TEST(ListenerSyncJsonTest, StateTextOtherThanTheTwoLiveOnesIsNotListening) {
    const struct {
        const char* text;
        ListenerState state;
    } cases[] = {
        {"listening", ListenerState::listening},   {"answering", ListenerState::answering},
        {"notListening", ListenerState::notListening}, {"Listening", ListenerState::notListening},
        {"", ListenerState::notListening},          {"paused", ListenerState::notListening},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto record = ListenerSync::fromJson(Json{{"state", c.text}});
        ASSERT_TRUE(record);
        EXPECT_EQ(record->state, c.state);
    }
}

ListenerPresence samplePresence() {
    ListenerPresence presence;
    presence.deviceId = "dev-1";
    presence.deviceName = "Studio";
    presence.state = ListenerState::listening;
    presence.since = at("2026-03-10T11:00:00.125Z");
    presence.beatAt = ago(30);
    presence.cwd = "/w";
    presence.handed = 0;
    presence.autoResponder = true;
    ListenerUsage usage;
    usage.capturedAt = ago(60);
    usage.fiveHour = ListenerUsage::Limit{40, kNow};
    presence.usage = usage;
    presence.builder = BuilderLine{.topicId = "build-1", .listening = true};
    return presence;
}

TEST(ListenerSyncPresenceTest, RoundTripDropsOnlyTheUsage) {
    const auto presence = samplePresence();
    const auto record = ListenerSync::fromPresence(presence);
    EXPECT_EQ(record.beatAt, "2026-03-10T11:59:30.000Z");
    EXPECT_EQ(record.host, "Studio");
    EXPECT_EQ(record.handed, std::nullopt);
    EXPECT_EQ(record.diskLow, std::nullopt);

    auto expected = presence;
    expected.usage.reset();
    EXPECT_EQ(record.presence(), expected);

    // It survives the trip through JSON as well.
    EXPECT_EQ(ListenerSync::fromJson(record.toJson())->presence(), expected);
}

TEST(ListenerSyncPresenceTest, OnlyAReadableBeatMakesThePresenceForm) {
    const struct {
        const char* name;
        std::optional<std::string> beatAt;
        bool presence;
    } cases[] = {
        {"no beat", std::nullopt, false},
        {"unreadable beat", "yesterday", false},
        {"empty beat", "", false},
        {"beat without fraction", "2026-03-10T11:59:00Z", true},
        {"beat with offset", "2026-03-10T13:59:00+02:00", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sync = record(R"({"state": "listening", "since": "not a time"})");
        sync.beatAt = c.beatAt;
        const auto presence = sync.presence();
        ASSERT_EQ(presence.has_value(), c.presence);
        if (presence) {
            EXPECT_EQ(presence->beatAt, at("2026-03-10T11:59:00Z"));
            EXPECT_EQ(presence->since, std::nullopt);  // an unreadable since is no since
            EXPECT_EQ(presence->handed, 0);
        }
    }
}

TEST(ListenerSyncTest, BuilderMember) {
    ListenerSync record;
    EXPECT_EQ(record.builder(), std::nullopt);
    record.builderTopic = "b";
    EXPECT_EQ(record.builder(), (BuilderLine{.topicId = "b", .listening = false}));
    record.setBuilder(BuilderLine{.topicId = "c", .listening = true});
    EXPECT_EQ(record.builderTopic, "c");
    EXPECT_EQ(record.builderListening, true);
    record.setBuilder(std::nullopt);
    EXPECT_EQ(record.builderTopic, std::nullopt);
    EXPECT_EQ(record.builderListening, std::nullopt);
}

constexpr double kStale = ListenerSync::macStaleAfter;

TEST(ListenerSyncPhoneTest, OlderFormIsTrustedWhileTheMacWasSeenRecently) {
    const auto listening =
        record(R"({"state": "listening", "since": "2026-03-10T10:00:00.000Z", "cwd": "/w", "handed": 3, "diskLow": true})");
    auto off = listening;
    off.state = ListenerState::notListening;
    off.since = "2026-03-10T09:00:00.000Z";

    const auto stale = offStatus(ago(600), "/w");
    const struct {
        const char* name;
        ListenerSync record;
        std::optional<platform::TimePoint> macSeenAt;
        ListenerStatus expected;
    } cases[] = {
        {"seen 599.9 s ago", listening, ago(599.9), listening.status()},
        {"seen in the future", listening, ago(-30), listening.status()},
        {"seen exactly 600 s ago", listening, ago(600), stale},
        {"already off keeps its since", off, ago(600), offStatus(at("2026-03-10T09:00:00Z"), "/w")},
        {"never seen", listening, std::nullopt, offStatus(std::nullopt, "/w")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ListenerSync::status(c.record, c.macSeenAt, kNow, kStale), c.expected);
    }
    EXPECT_EQ(ListenerSync::status(std::nullopt, kNow, kNow, kStale), ListenerStatus{});
}

TEST(ListenerSyncPhoneTest, PresenceFormIsJudgedByItsOwnBeat) {
    auto presence = samplePresence();
    presence.beatAt = ago(299);
    const auto fresh = ListenerSync::fromPresence(presence);
    // The Mac was never seen, yet a fresh beat counts, and its device names the host.
    const auto status = ListenerSync::status(fresh, std::nullopt, kNow, kStale);
    EXPECT_EQ(status.state, ListenerState::listening);
    EXPECT_EQ(status.host, "Studio");
    EXPECT_EQ(status.since, presence.since);

    presence.beatAt = ago(300);
    const auto old = ListenerSync::fromPresence(presence);
    // Seen a moment ago makes no difference: the beat is five minutes old.
    const auto off = ListenerSync::status(old, kNow, kNow, kStale);
    EXPECT_EQ(off.state, ListenerState::notListening);
    EXPECT_EQ(off.since, presence.beatAt);
    EXPECT_EQ(off.cwd, "/w");
}

TEST(ListenerSyncPhoneTest, BuilderLine) {
    const auto older = record(R"({"state": "listening", "builderTopic": "b", "builderListening": true})");
    auto unflagged = older;
    unflagged.builderListening.reset();
    auto noTopic = older;
    noTopic.builderTopic.reset();
    auto presenceForm = [&](double beatAgo) {
        auto record = older;
        record.beatAt = ISO8601::now(ago(beatAgo));
        return record;
    };

    const BuilderLine on{.topicId = "b", .listening = true};
    const BuilderLine waiting{.topicId = "b", .listening = false};
    const struct {
        const char* name;
        std::optional<ListenerSync> record;
        std::optional<platform::TimePoint> macSeenAt;
        std::optional<BuilderLine> expected;
    } cases[] = {
        {"no record", std::nullopt, kNow, std::nullopt},
        {"no builder topic", noTopic, kNow, std::nullopt},
        {"older, seen recently", older, ago(599.9), on},
        {"older, seen 600 s ago", older, ago(600), waiting},
        {"older, never seen", older, std::nullopt, waiting},
        {"topic without listening flag", unflagged, kNow, waiting},
        {"presence, beat 299 s ago", presenceForm(299), std::nullopt, on},
        {"presence, beat 300 s ago", presenceForm(300), kNow, waiting},
        {"presence, beat 300 s ahead", presenceForm(-300), kNow, waiting},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ListenerSync::builder(c.record, c.macSeenAt, kNow, kStale), c.expected);
    }
}

}  // namespace
}  // namespace OstrelCore
