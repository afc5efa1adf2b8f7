// Device reports: their JSON form, the signature that leaves out the time, this device's own
// report, and clients.json read leniently and merged under its lock.
#include "OstrelCore/ClientReport.h"

#include "OstrelCore/FileLock.h"
#include "TestSupport/TestSupport.h"
#include "platform/Json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace OstrelCore {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using TestSupport::TempDir;

ClientReport reportOf(const std::string& id, const std::string& seenAt) {
    ClientReport report;
    report.id = id;
    report.app = "phone";
    report.catalog = 4;
    report.seenAt = seenAt;
    return report;
}

ClientDiagnostics digest(const std::string& updatedAt) {
    ClientDiagnostics diagnostics;
    diagnostics.events = {"2025-03-01 crash SIGSEGV"};
    diagnostics.exits = {{"memory", 2}};
    diagnostics.updatedAt = updatedAt;
    return diagnostics;
}

std::vector<std::string> idsIn(const fs::path& dir) {
    std::vector<std::string> ids;
    for (const auto& report : ClientsFile::read(dir)) ids.push_back(report.id);
    return ids;
}

TEST(ClientReport, RoundTripsAndLeavesAbsentKeysOut) {
    ClientReport bare = reportOf("x", "2025-03-01T10:00:00.000Z");
    const Json json = bare.toJson();
    EXPECT_EQ(json, Json::parse(R"({"app":"phone","blocks":{},"catalog":4,"id":"x","seenAt":"2025-03-01T10:00:00.000Z"})"));
    EXPECT_EQ(ClientReport::fromJson(json), bare);

    ClientReport full = bare;
    full.build = "20250301.1000";
    full.name = "Ana’s phone";
    full.blocks["table"] = BlockSupport{2, std::vector<std::string>{"sort"}, false};
    full.diagnostics = digest("2025-03-01T09:00:00.000Z");
    EXPECT_EQ(ClientReport::fromJson(full.toJson()), full);
}

TEST(ClientReport, ReadingIsStrictAboutRequiredKeysAndTypes) {
    const Json good = reportOf("x", "2025-03-01T10:00:00.000Z").toJson();
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        bool reads;
    };
    const std::vector<Case> cases = {
        {"null optional keys", [](Json& j) { j["build"] = nullptr; j["name"] = nullptr; j["diagnostics"] = nullptr; }, true},
        {"unknown key", [](Json& j) { j["colour"] = "blue"; }, true},
        {"catalog written 4.0", [](Json& j) { j["catalog"] = 4.0; }, true},
        {"no id", [](Json& j) { j.erase("id"); }, false},
        {"no app", [](Json& j) { j.erase("app"); }, false},
        {"no catalog", [](Json& j) { j.erase("catalog"); }, false},
        {"no seenAt", [](Json& j) { j.erase("seenAt"); }, false},
        {"no blocks", [](Json& j) { j.erase("blocks"); }, false},
        {"null id", [](Json& j) { j["id"] = nullptr; }, false},
        {"catalog as text", [](Json& j) { j["catalog"] = "4"; }, false},
        {"build as number", [](Json& j) { j["build"] = 7; }, false},
        {"blocks as array", [](Json& j) { j["blocks"] = Json::array(); }, false},
        {"a block support without v", [](Json& j) { j["blocks"]["table"] = Json::object(); }, false},
        {"a digest without updatedAt",
         [](Json& j) { j["diagnostics"] = {{"events", Json::array()}, {"exits", Json::object()}}; }, false},
        {"not an object", [](Json& j) { j = Json::array(); }, false},
    };
    for (const auto& c : cases) {
        Json json = good;
        c.change(json);
        EXPECT_EQ(ClientReport::fromJson(json).has_value(), c.reads) << c.name;
    }
}

TEST(ClientReport, SignatureCoversEverythingButTheTime) {
    ClientReport report = reportOf("x", "2025-03-01T10:00:00.000Z");
    report.app = "y";
    report.build = "b";
    report.name = "n";
    EXPECT_EQ(report.signature(), "x|y|b|n|4|");

    ClientReport blocks = reportOf("x", "2025-03-01T10:00:00.000Z");
    blocks.app = "y";
    blocks.blocks["t"] = BlockSupport{2, std::vector<std::string>{"f", "g"}, false};
    EXPECT_EQ(blocks.signature(), "x|y|||4|t=2/f+g/off|");
    blocks.blocks["t"].enabled = true;
    blocks.blocks["a"] = BlockSupport{1, std::nullopt, std::nullopt};
    EXPECT_EQ(blocks.signature(), "x|y|||4|a=1//|t=2/f+g/on|");

    ClientReport later = blocks;
    later.seenAt = "2026-01-01T00:00:00.000Z";
    EXPECT_EQ(later.signature(), blocks.signature());

    ClientReport withDigest = blocks;
    withDigest.diagnostics = digest("2025-03-01T09:00:00.000Z");
    EXPECT_EQ(withDigest.signature(), blocks.signature() + "2025-03-01T09:00:00.000Z");
    ClientReport newerDigest = withDigest;
    newerDigest.diagnostics->updatedAt = "2025-03-02T09:00:00.000Z";
    EXPECT_NE(newerDigest.signature(), withDigest.signature());
}

TEST(ClientReport, HashFollowsEquality) {
    const ClientReport a = reportOf("x", "2025-03-01T10:00:00.000Z");
    ClientReport b = a;
    EXPECT_EQ(std::hash<ClientReport>{}(a), std::hash<ClientReport>{}(b));
    b.seenAt = "2025-03-01T10:00:00.001Z";
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<ClientReport>{}(a), std::hash<ClientReport>{}(b));
}

TEST(BlockCatalogReport, BuildsThisDevicesReport) {
    const auto now = TestSupport::at("2025-03-04T09:15:02.417Z");
    const auto report = BlockCatalog::report("mac-1a2b3c4d", "mac", "20250304.0915", "Mac", std::nullopt, now);
    EXPECT_EQ(report.id, "mac-1a2b3c4d");
    EXPECT_EQ(report.app, "mac");
    EXPECT_EQ(report.build, "20250304.0915");
    EXPECT_EQ(report.name, "Mac");
    EXPECT_EQ(report.catalog, 4);
    EXPECT_EQ(report.seenAt, "2025-03-04T09:15:02.417Z");
    EXPECT_EQ(report.blocks, BlockCatalog::supported());
    EXPECT_EQ(report.blocks.size(), 24u);
    EXPECT_FALSE(report.diagnostics);

    ClientDiagnostics empty;
    empty.updatedAt = "2025-03-04T09:00:00.000Z";
    empty.peakMemory = "80 MB";
    EXPECT_FALSE(BlockCatalog::report("p", "phone", std::nullopt, std::nullopt, empty, now).diagnostics);

    ClientDiagnostics oneEvent = empty;
    oneEvent.events = {"crash"};
    EXPECT_EQ(BlockCatalog::report("p", "phone", std::nullopt, std::nullopt, oneEvent, now).diagnostics, oneEvent);
    ClientDiagnostics oneExit = empty;
    oneExit.exits = {{"watchdog", 1}};
    EXPECT_EQ(BlockCatalog::report("p", "phone", std::nullopt, std::nullopt, oneExit, now).diagnostics, oneExit);
}

TEST(ClientsFile, MergeIntoAMissingFolderCreatesItWithOneReport) {
    TempDir temp;
    const fs::path dir = temp / "a/b/Ostrel";
    const ClientReport report = reportOf("phone-1", "2025-03-01T10:00:00.000Z");
    ClientsFile::merge(report, dir);
    EXPECT_EQ(ClientsFile::read(dir), std::vector<ClientReport>{report});
    // Pretty, sorted, without the absent keys.
    EXPECT_EQ(TestSupport::readText(dir / "clients.json"),
              "{\n  \"devices\": [\n    {\n      \"app\": \"phone\",\n      \"blocks\": {},\n      \"catalog\": 4,\n"
              "      \"id\": \"phone-1\",\n      \"seenAt\": \"2025-03-01T10:00:00.000Z\"\n    }\n  ]\n}");
}

TEST(ClientsFile, MergeReplacesTheDevicesEntryAndPlacesItByItsStamp) {
    TempDir dir;
    ClientsFile::merge(reportOf("a", "2025-03-01T10:00:00.000Z"), dir.path());
    ClientsFile::merge(reportOf("b", "2025-03-03T10:00:00.000Z"), dir.path());
    ClientsFile::merge(reportOf("c", "2025-03-02T10:00:00.000Z"), dir.path());
    EXPECT_EQ(idsIn(dir.path()), (std::vector<std::string>{"b", "c", "a"}));

    // An older stamp still replaces b's newer entry, and b moves down by its own stamp.
    ClientReport older = reportOf("b", "2025-02-01T10:00:00.000Z");
    older.name = "renamed";
    ClientsFile::merge(older, dir.path());
    const auto reports = ClientsFile::read(dir.path());
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(idsIn(dir.path()), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(reports[2], older);
}

TEST(ClientsFile, EqualStampsPutTheLastMergedFirst) {
    TempDir dir;
    for (const char* id : {"a", "b", "c"}) ClientsFile::merge(reportOf(id, "2025-03-01T10:00:00.000Z"), dir.path());
    EXPECT_EQ(idsIn(dir.path()), (std::vector<std::string>{"c", "b", "a"}));
}

TEST(ClientsFile, KeepsTwentyLatest) {
    TempDir dir;
    for (int i = 10; i < 30; ++i) {
        ClientsFile::merge(reportOf("d" + std::to_string(i), "2025-03-01T10:00:" + std::to_string(i) + ".000Z"),
                           dir.path());
    }
    const auto full = idsIn(dir.path());
    ASSERT_EQ(full.size(), 20u);
    EXPECT_EQ(full.front(), "d29");

    // Older than all twenty: not kept, and the twenty stay as they were.
    ClientsFile::merge(reportOf("late", "2025-03-01T09:00:00.000Z"), dir.path());
    EXPECT_EQ(idsIn(dir.path()), full);

    // Newer than all: kept first, and the oldest drops off.
    ClientsFile::merge(reportOf("new", "2025-03-01T11:00:00.000Z"), dir.path());
    auto expected = full;
    expected.insert(expected.begin(), "new");
    expected.pop_back();
    EXPECT_EQ(idsIn(dir.path()), expected);
}

TEST(ClientsFile, DamagedFilesAndElementsReadLeniently) {
    const Json good = reportOf("good", "2025-03-01T10:00:00.000Z").toJson();
    Json noSeenAt = reportOf("stale", "2025-03-01T11:00:00.000Z").toJson();
    noSeenAt.erase("seenAt");
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases = {
        {"not JSON", "{\"devices\": [", {}},
        {"top level an array", Json::array({good}).dump(), {}},
        {"devices an object", Json{{"devices", {{"0", good}}}}.dump(), {}},
        {"no devices", "{}", {}},
        {"skips other elements", Json{{"devices", {"text", 3, nullptr, Json::array(), noSeenAt, good}}}.dump(), {"good"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        TestSupport::writeText(dir / "clients.json", c.text);
        EXPECT_EQ(idsIn(dir.path()), c.ids) << c.name;

        // The next merge rewrites the file with what read, plus the new report, as an array.
        ClientsFile::merge(reportOf("new", "2025-03-01T09:00:00.000Z"), dir.path());
        auto expected = c.ids;
        expected.push_back("new");
        EXPECT_EQ(idsIn(dir.path()), expected) << c.name;
        const auto rewritten = Json::parse(TestSupport::readText(dir / "clients.json"));
        EXPECT_TRUE(rewritten.at("devices").is_array()) << c.name;
        EXPECT_EQ(rewritten.at("devices").size(), expected.size()) << c.name;
    }
    TempDir missing;
    EXPECT_TRUE(ClientsFile::read(missing.path()).empty());
}

TEST(ClientsFile, BusyLockFailsWithoutTouchingTheFile) {
    TempDir dir;
    ClientsFile::merge(reportOf("a", "2025-03-01T10:00:00.000Z"), dir.path());
    const std::string before = TestSupport::readText(dir / "clients.json");

    // Another thread holds the lock; the 2 s wait runs out.
    std::thread holder([&] {
        auto hold = FileLock::acquire(dir / "clients.json", 0);
        ASSERT_TRUE(hold);
        std::this_thread::sleep_for(std::chrono::milliseconds(2600));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_THROW(ClientsFile::merge(reportOf("b", "2025-03-01T11:00:00.000Z"), dir.path()), ClientsFile::WriteError);
    holder.join();
    EXPECT_EQ(TestSupport::readText(dir / "clients.json"), before);

    // Within one thread the lock is re-entrant, so a merge inside a held section goes through.
    FileLock::with(dir / "clients.json", 0, [&] {
        ClientsFile::merge(reportOf("c", "2025-03-01T12:00:00.000Z"), dir.path());
    });
    EXPECT_EQ(idsIn(dir.path()), (std::vector<std::string>{"c", "a"}));
}

TEST(ClientsFile, FolderThatCannotBeMadeThrowsItsError) {
    TempDir temp;
    TestSupport::writeText(temp / "file", "x");
    for (const auto& dir : {temp / "file" / "sub", temp / "file"}) {
        EXPECT_THROW(ClientsFile::merge(reportOf("a", "2025-03-01T10:00:00.000Z"), dir), std::filesystem::filesystem_error)
            << dir;
    }
    EXPECT_EQ(TestSupport::readText(temp / "file"), "x");
}

TEST(ClientsFile, ConcurrentWritersLoseNothing) {
    TempDir dir;
    const auto statuses = TestSupport::inChildren(6, [&](int index) {
        try {
            ClientsFile::merge(reportOf("child-" + std::to_string(index), "2025-03-01T10:00:0" + std::to_string(index) + ".000Z"),
                               dir.path());
            return 0;
        } catch (...) {
            return 1;
        }
    });
    for (int status : statuses) EXPECT_EQ(status, 0);
    EXPECT_EQ(idsIn(dir.path()),
              (std::vector<std::string>{"child-5", "child-4", "child-3", "child-2", "child-1", "child-0"}));
}

}  // namespace
}  // namespace OstrelCore
