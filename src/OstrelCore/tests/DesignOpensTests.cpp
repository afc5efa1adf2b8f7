#include "OstrelCore/DesignOpens.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace OstrelCore;
using platform::Json;

namespace {

class MemoryDefaults final : public DesignOpens::Defaults {
public:
    std::optional<Json> value(const std::string& key) const override {
        std::lock_guard guard(lock);
        const auto found = values.find(key);
        if (found == values.end()) return std::nullopt;
        return found->second;
    }
    void set(const std::string& key, Json value) override {
        std::lock_guard guard(lock);
        values[key] = std::move(value);
        ++writes;
    }
    std::map<std::string, Json> values;
    int writes = 0;
    mutable std::mutex lock;
};

platform::TimePoint seconds(long long count) { return platform::TimePoint(std::chrono::seconds(count)); }

}  // namespace

TEST(DesignOpensTest, FirstOpeningStays) {
    MemoryDefaults defaults;
    DesignOpens opens(defaults);
    EXPECT_FALSE(opens.openedAt("https://claude.ai/a"));
    EXPECT_EQ(opens.record("https://claude.ai/a", seconds(1000)), seconds(1000));
    EXPECT_EQ(opens.record("https://claude.ai/a", seconds(2000)), seconds(1000));
    EXPECT_EQ(opens.openedAt("https://claude.ai/a"), seconds(1000));
    EXPECT_EQ(defaults.writes, 1);
    EXPECT_EQ(defaults.values.at(DesignOpens::key), (Json{{"https://claude.ai/a", 1000.0}}));
}

TEST(DesignOpensTest, AbsentLinkIsNeverRecorded) {
    MemoryDefaults defaults;
    DesignOpens opens(defaults);
    EXPECT_FALSE(opens.record(std::nullopt, seconds(5)));
    EXPECT_FALSE(opens.openedAt(std::nullopt));
    EXPECT_EQ(defaults.writes, 0);
}

TEST(DesignOpensTest, ADamagedRecordReadsEmptyAndIsReplaced) {
    const std::vector<Json> damaged{Json::array({1, 2}), Json{{"https://claude.ai/a", "soon"}, {"https://claude.ai/b", 3}},
                                    Json("text")};
    for (const auto& stored : damaged) {
        MemoryDefaults defaults;
        defaults.values[DesignOpens::key] = stored;
        DesignOpens opens(defaults);
        EXPECT_FALSE(opens.openedAt("https://claude.ai/b")) << stored.dump();
        EXPECT_EQ(opens.record("https://claude.ai/c", seconds(7)), seconds(7));
        EXPECT_EQ(defaults.values.at(DesignOpens::key), (Json{{"https://claude.ai/c", 7.0}})) << stored.dump();
    }
}

TEST(DesignOpensTest, KeepsTheNewest200) {
    MemoryDefaults defaults;
    DesignOpens opens(defaults);
    for (int i = 0; i < 200; ++i) opens.record("https://claude.ai/" + std::to_string(i), seconds(1000 + i));

    EXPECT_EQ(opens.record("https://claude.ai/new", seconds(5000)), seconds(5000));
    EXPECT_EQ(defaults.values.at(DesignOpens::key).size(), 200u);
    EXPECT_FALSE(opens.openedAt("https://claude.ai/0"));
    EXPECT_EQ(opens.openedAt("https://claude.ai/1"), seconds(1001));
    EXPECT_EQ(opens.openedAt("https://claude.ai/new"), seconds(5000));

    // Older than everything kept: the new entry itself leaves, the call still answers its time.
    EXPECT_EQ(opens.record("https://claude.ai/ancient", seconds(10)), seconds(10));
    EXPECT_FALSE(opens.openedAt("https://claude.ai/ancient"));
    EXPECT_EQ(opens.openedAt("https://claude.ai/1"), seconds(1001));
    EXPECT_EQ(defaults.values.at(DesignOpens::key).size(), 200u);
}

TEST(DesignOpensTest, ConcurrentOpeningsAreAllKept) {
    MemoryDefaults defaults;
    DesignOpens opens(defaults);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&opens, t] {
            for (int i = 0; i < 40; ++i) opens.record("https://claude.ai/" + std::to_string(t) + "/" + std::to_string(i), seconds(i));
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(defaults.values.at(DesignOpens::key).size(), 160u);
}

TEST(DesignOpensTest, PrivateNoteOncePerStore) {
    MemoryDefaults defaults;
    DesignOpens opens(defaults);
    EXPECT_TRUE(opens.privateNoteNeeded());
    opens.privateNoteShown();
    EXPECT_FALSE(opens.privateNoteNeeded());
    EXPECT_FALSE(DesignOpens(defaults).privateNoteNeeded());
    EXPECT_EQ(defaults.values.at(DesignOpens::seenKey), Json(true));

    MemoryDefaults odd;
    odd.values[DesignOpens::seenKey] = "yes";
    EXPECT_TRUE(DesignOpens(odd).privateNoteNeeded());
}

TEST(DesignOpensTest, DefaultsFileKeepsOtherKeysAndOutlivesTheProcess) {
    TestSupport::TempDir dir;
    const auto file = dir.path() / "defaults" / "com.kestrow.ostrel.json";
    TestSupport::writeText(file, R"({"appearance": "dark"})");
    {
        DefaultsFile defaults(file);
        DesignOpens opens(defaults);
        opens.record("https://claude.ai/a", seconds(42));
        opens.privateNoteShown();
    }
    DefaultsFile again(file);
    DesignOpens opens(again);
    EXPECT_EQ(opens.openedAt("https://claude.ai/a"), seconds(42));
    EXPECT_FALSE(opens.privateNoteNeeded());
    EXPECT_EQ(again.value("appearance"), Json("dark"));
}

// Processes that keep their own keys in one defaults file write at once; none loses a key.
TEST(DesignOpensTest, DefaultsFileWritersInSeveralProcessesLoseNoKey) {
    TestSupport::TempDir dir;
    const auto file = dir.path() / "prefs.json";
    constexpr int children = 6;
    constexpr int keysEach = 8;
    const auto statuses = TestSupport::inChildren(children, [&](int index) {
        DefaultsFile defaults(file);
        for (int n = 0; n < keysEach; ++n) defaults.set("k" + std::to_string(index) + "-" + std::to_string(n), n);
        return 0;
    });
    for (const int status : statuses) EXPECT_EQ(status, 0);
    const auto stored = Json::parse(TestSupport::readText(file));
    EXPECT_EQ(stored.size(), std::size_t(children * keysEach));
}

TEST(DesignOpensTest, DefaultsFileThatIsDamagedIsKeptAside) {
    TestSupport::TempDir dir;
    const auto file = dir.path() / "prefs.json";
    TestSupport::writeText(file, "{not json");
    DefaultsFile defaults(file);
    EXPECT_FALSE(defaults.value("x"));
    defaults.set("x", 1);
    EXPECT_EQ(defaults.value("x"), Json(1));
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().filename().string().starts_with("prefs.json.damaged-")) {
            ++aside;
            EXPECT_EQ(TestSupport::readText(entry.path()), "{not json");
        }
    }
    EXPECT_EQ(aside, 1);
}
