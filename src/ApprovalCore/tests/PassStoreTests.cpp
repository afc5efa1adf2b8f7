#include "ApprovalCore/PassStore.h"
#include "ApprovalCore/SettingsRuleWriter.h"

#include "PassFixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace ApprovalCore {
namespace {

namespace fs = std::filesystem;
using namespace ApprovalCore::testing;
using RevokeRequest = PassStore::RevokeRequest;

class PassStoreFiles : public PassStoreFixture {
protected:
    static PassRecord record(const std::string& id, const std::string& topic = "T1") {
        return {id, "text of " + id, "cGF5", "c2ln", "0123456789abcdef", "2025-03-04T09:00:00.000Z", topic,
                passUntil};
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(passes())) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(PassStoreFiles, ReadersOfAMissingFolderAreEmptyAndCreateNothing) {
    EXPECT_TRUE(store.records().empty());
    EXPECT_TRUE(store.readEnds().empty());
    EXPECT_EQ(store.endings(), std::vector<PassEnd>{});
    EXPECT_TRUE(store.readRuns().empty());
    EXPECT_TRUE(store.revokeRequestEntries().empty());
    EXPECT_FALSE(store.revokeRequestsDamaged());
    EXPECT_EQ(store.uses("p-1"), 0);
    EXPECT_TRUE(store.active(fixtureNow).empty());
    EXPECT_FALSE(fs::exists(passes()));
    EXPECT_EQ(store.dir(), folders.files.supportDir / "passes");
}

TEST_F(PassStoreFiles, RecordsAreTheMatchingPlainFilesInNameOrder) {
    writeRecord("p-1", record("p-1"));
    writeRecord("P-0", record("P-0"));
    writeRecord("p-2", record("other"));  // named after another id
    fs::create_symlink(recordFile("p-1"), recordFile("p-3"));
    TestSupport::writeText(passes() / "active/p-4.json", R"({"id":"p-4","text":"t"})");
    TestSupport::writeText(passes() / "active/p-5.json", "not json");
    TestSupport::writeText(passes() / "active/p-6.txt", PassStore::encode(record("p-6").toJson()));
    fs::create_directory(passes() / "active/p-7.json");
    auto extra = record("p-8").toJson();
    extra["foreign"] = 1;
    TestSupport::writeText(passes() / "active/p-8.json", platform::writeJson(extra));

    const auto records = store.records();
    EXPECT_EQ(ids(records), (std::vector<std::string>{"P-0", "p-1", "p-8"}));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1], record("p-1"));
}

TEST_F(PassStoreFiles, EndingsReadBothFormsAndDamageIsToldApart) {
    const PassEnd a{"p-1", "2025-03-04T09:00:00.000Z", "user"};
    const PassEnd b{"p-2", "2025-03-04T10:00:00.000Z", "time"};
    struct Case {
        std::string content;
        std::optional<std::vector<PassEnd>> endings;  // absent: damaged
    };
    const std::vector<Case> cases = {
        {R"({"revoked":[{"at":"2025-03-04T09:00:00.000Z","id":"p-1","why":"user"},)"
         R"({"at":"2025-03-04T10:00:00.000Z","id":"p-2","why":"time"}]})",
         std::vector<PassEnd>{a, b}},
        {R"([{"at":"2025-03-04T09:00:00.000Z","id":"p-1","why":"user","extra":true}])", std::vector<PassEnd>{a}},
        {R"({"revoked":[]})", std::vector<PassEnd>{}},
        {"{\"revoked\":[{\"id\":\"p-1\"", std::nullopt},
        {R"({"revoked":[{"id":"p-1","at":"x"}]})", std::nullopt},
        {R"({"ended":[]})", std::nullopt},
        {"", std::nullopt},
    };
    fs::create_directories(passes());
    for (const auto& c : cases) {
        TestSupport::writeText(passes() / "revoked.json", c.content);
        EXPECT_EQ(store.endings(), c.endings) << c.content;
        EXPECT_EQ(store.readEnds(), c.endings.value_or(std::vector<PassEnd>{})) << c.content;
    }
    fs::remove(passes() / "revoked.json");
    TestSupport::writeText(passes() / "elsewhere.json", cases[0].content);
    fs::create_symlink(passes() / "elsewhere.json", passes() / "revoked.json");
    EXPECT_EQ(store.endings(), std::nullopt);
    EXPECT_TRUE(store.readEnds().empty());
}

TEST_F(PassStoreFiles, RevokeRequestsTakeTheFirstLineOfEachPlainId) {
    fs::create_directories(passes());
    TestSupport::writeText(passes() / "revoke-requests.jsonl",
                           "{\"at\":\"2025-03-04T09:00:00.000Z\",\"by\":\"user\",\"id\":\"p-1\"}\n"
                           "{\"by\":\"claude\",\"id\":\"p-1\"}\n"
                           "{\"by\":\"user\",\"id\":\"p_2\"}\n"
                           "{\"by\":5,\"id\":\"p-3\"}\r\n"
                           "[\"by\",\"user\"]\n"
                           "\n"
                           "not json\n"
                           "{\"by\":\"User\",\"id\":\"p-4\"}\n"
                           "{\"id\":\"" +
                               std::string(81, 'a') + "\"}\n{\"id\":\"" + std::string(80, 'a') + "\"}");
    EXPECT_EQ(store.revokeRequestEntries(), (std::vector<RevokeRequest>{{"p-1", "user"},
                                                                        {"p-3", "claude"},
                                                                        {"p-4", "claude"},
                                                                        {std::string(80, 'a'), "claude"}}));
    EXPECT_EQ(store.revokeRequests(), (std::vector<std::string>{"p-1", "p-3", "p-4", std::string(80, 'a')}));
    EXPECT_FALSE(store.revokeRequestsDamaged());
}

TEST_F(PassStoreFiles, RevokeRequestFilesOverOneMebibyteAreIgnoredWholeAndCountAsDamaged) {
    fs::create_directories(passes());
    const std::string line = "{\"by\":\"user\",\"id\":\"p-1\"}\n";
    for (const std::size_t size : {PassStore::revokeRequestsMaxBytes, PassStore::revokeRequestsMaxBytes + 1}) {
        TestSupport::writeText(passes() / "revoke-requests.jsonl", line + std::string(size - line.size(), '\n'));
        const bool over = size > PassStore::revokeRequestsMaxBytes;
        EXPECT_EQ(store.revokeRequests(), over ? std::vector<std::string>{} : std::vector<std::string>{"p-1"});
        EXPECT_EQ(store.revokeRequestsDamaged(), over) << size;
    }
}

TEST_F(PassStoreFiles, PlainIdsAreShortAsciiWords) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"p-1", true},  {std::string(80, 'Z'), true}, {std::string(81, 'Z'), false}, {"", false},
        {"p_1", false}, {"p.1", false},               {"p 1", false},                {"caf\xC3\xA9", false},
    };
    for (const auto& [id, plain] : cases) EXPECT_EQ(RemoteRuleWriter::isPlainId(id), plain) << id;
}

TEST_F(PassStoreFiles, FolderSetUpMakesPrivateFoldersAndRefusesLinks) {
    fs::create_directories(passes());
    fs::permissions(passes(), fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    store.ensureDirs();
    EXPECT_EQ(TestSupport::modeOf(passes()), 0700u);
    EXPECT_EQ(TestSupport::modeOf(passes() / "active"), 0700u);

    fs::rename(passes() / "active", passes() / "real-active");
    fs::create_directory_symlink(passes() / "real-active", passes() / "active");
    EXPECT_EQ(refusalOf([&] { store.ensureDirs(); }), "active is not a plain folder");

    fs::remove_all(passes());
    fs::create_directories(folders.temp / "elsewhere");
    fs::create_directory_symlink(folders.temp / "elsewhere", passes());
    EXPECT_EQ(refusalOf([&] { store.ensureDirs(); }), "passes is not a plain folder");

    fs::remove(passes());
    TestSupport::writeText(passes(), "a file");
    EXPECT_THROW(store.ensureDirs(), fs::filesystem_error);
}

TEST_F(PassStoreFiles, ExclusiveCreationNeverReplacesAnything) {
    fs::create_directories(passes());
    const auto target = passes() / "p-1.json";
    PassStore::writeExclusive("{\"a\":1}", target);
    EXPECT_EQ(TestSupport::readText(target), "{\"a\":1}");
    EXPECT_EQ(TestSupport::modeOf(target), 0600u);
    EXPECT_EQ(refusalOf([&] { PassStore::writeExclusive("other", target); }), "p-1.json already exists");
    EXPECT_EQ(TestSupport::readText(target), "{\"a\":1}");

    fs::create_symlink(folders.temp / "nowhere", passes() / "link.json");
    EXPECT_EQ(refusalOf([&] { PassStore::writeExclusive("x", passes() / "link.json"); }), "link.json already exists");
    EXPECT_FALSE(fs::exists(folders.temp / "nowhere"));
}

TEST_F(PassStoreFiles, PrivateReplacementWritesCompactSortedJsonWithPlainSlashes) {
    fs::create_directories(passes());
    const auto target = passes() / "runs.json";
    TestSupport::writeText(target, "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    PassStore::writePrivate(platform::Json{{"z", "a/b"}, {"a", {{"y", 1}, {"b", 2.5}}}}, target);
    EXPECT_EQ(TestSupport::readText(target), R"({"a":{"b":2.5,"y":1},"z":"a/b"})");
    EXPECT_EQ(TestSupport::modeOf(target), 0600u);
    EXPECT_EQ(files(), std::vector<std::string>{"runs.json"});

    fs::create_directory(passes() / "revoked.json");
    EXPECT_EQ(refusalOf([&] { PassStore::writePrivate(platform::Json::object(), passes() / "revoked.json"); }),
              "could not replace revoked.json");
    EXPECT_EQ(files(), (std::vector<std::string>{"revoked.json", "runs.json"}));
}

TEST_F(PassStoreFiles, LockCreatesItsPrivateFileAndPassesTheBodysResultAndError) {
    EXPECT_EQ(store.withLock([] { return 7; }), 7);
    EXPECT_EQ(TestSupport::modeOf(passes() / ".lock"), 0600u);
    EXPECT_EQ(TestSupport::modeOf(passes()), 0700u);
    EXPECT_EQ(refusalOf([&] { store.withLock([]() -> int { throw ApprovalError::refused("from the body"); }); }),
              "from the body");
    // The lock was released although the body failed.
    EXPECT_EQ(store.withLock([] { return 8; }), 8);

    fs::remove(passes() / ".lock");
    fs::create_symlink(folders.temp / "elsewhere.lock", passes() / ".lock");
    EXPECT_EQ(refusalOf([&] { store.withLock([] { return 0; }); }), "could not open the passes lock");
}

TEST_F(PassStoreFiles, LockWaitsForAnotherProcessWithoutADeadline) {
    fs::create_directories(passes());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const fs::path marker = folders.temp / "released";
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open((passes() / ".lock").c_str(), O_RDWR | O_CREAT, 0600);
        ::flock(fd, LOCK_EX);
        (void)!::write(ready[1], "x", 1);
        ::usleep(300 * 1000);
        TestSupport::writeText(marker, "done");
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    // The body runs only once the other process has let go, however long that takes.
    EXPECT_TRUE(store.withLock([&] { return fs::exists(marker); }));
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(PassStoreFiles, ConcurrentEndingsAreAllKept) {
    constexpr int count = 8;
    for (int i = 0; i < count; ++i) writeRecord("p-" + std::to_string(i), record("p-" + std::to_string(i)));
    const auto statuses = TestSupport::inChildren(count, [&](int index) {
        return store.revoke("p-" + std::to_string(index), "user", fixtureNow) ? 0 : 1;
    });
    EXPECT_EQ(statuses, std::vector<int>(count, 0));
    auto ended = endedIds();
    std::sort(ended.begin(), ended.end());
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i) expected.push_back("p-" + std::to_string(i) + ":user");
    EXPECT_EQ(ended, expected);
}

}  // namespace
}  // namespace ApprovalCore
