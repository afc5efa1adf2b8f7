#include "OstrelCore/ClientDiagnostics.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using platform::Json;

Json crash(const Json& meta, const Json& tree = nullptr) {
    Json diagnostic = {{"diagnosticMetaData", meta}};
    if (!tree.is_null()) diagnostic["callStackTree"] = tree;
    return diagnostic;
}

Json frame(const Json& binary, const Json& offset, Json sub = Json::array()) {
    Json f = {{"subFrames", std::move(sub)}};
    if (!binary.is_null()) f["binaryName"] = binary;
    if (!offset.is_null()) f["offsetIntoBinaryTextSegment"] = offset;
    return f;
}

TEST(CrashDigest, CrashLineFromThePartsExample) {
    const Json tree = {{"callStacks",
                        {{{"threadAttributed", true},
                          {"callStackRootFrames", {frame("App", 0x1a2f0, {frame("Core", 0x44c)})}}}}}};
    const Json payload = {
        {"timeStampEnd", "T"},
        {"crashDiagnostics",
         {crash({{"appVersion", "2.3"}, {"appBuildVersion", "41"}, {"exceptionType", 1}, {"signal", 11}, {"exceptionCode", 1}},
                tree)}}};
    EXPECT_EQ(CrashDigest::events(payload),
              std::vector<std::string>{"T crash 2.3(41) EXC_BAD_ACCESS/SIGSEGV code 1 \u00B7 App+0x1a2f0 < Core+0x44c"});
}

TEST(CrashDigest, CrashDetails) {
    const std::string reason200 = std::string(100, 'a') + "\n" + std::string(99, 'b');
    const std::string reason160 = std::string(160, 'r');
    struct Case {
        const char* name;
        Json meta;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"code zero is left out", {{"appVersion", "1"}, {"exceptionType", 1}, {"signal", 11}, {"exceptionCode", 0}},
         "T crash 1 EXC_BAD_ACCESS/SIGSEGV"},
        {"unknown numbers", {{"appVersion", "1"}, {"exceptionType", 7}, {"signal", 3}}, "T crash 1 EXC_7/SIG3"},
        {"signal alone", {{"appVersion", "1"}, {"signal", 6}}, "T crash 1 SIGABRT"},
        {"a name that is text is not a number", {{"appVersion", "1"}, {"exceptionType", "1"}}, "T crash 1"},
        {"nothing at all", Json::object(), "T crash ?"},
        {"build without version", {{"appBuildVersion", "41"}}, "T crash ?"},
        {"objc reason", {{"appVersion", "1"}, {"objectiveCexceptionReason", {{"className", "NSX"}, {"exceptionName", "Boom"}}}},
         "T crash 1 objc NSX Boom"},
        {"objc reason with one text", {{"appVersion", "1"}, {"objectiveCexceptionReason", {{"className", 3}, {"exceptionName", "Boom"}}}},
         "T crash 1 objc Boom"},
        {"long reason is cut to 160 with line feeds as spaces", {{"appVersion", "1"}, {"terminationReason", reason200}},
         "T crash 1 reason " + std::string(100, 'a') + " " + std::string(59, 'b') + "\u2026"},
        {"reason of exactly 160 stays whole", {{"appVersion", "1"}, {"terminationReason", reason160}},
         "T crash 1 reason " + reason160},
        {"vm region cut to 80", {{"appVersion", "1"}, {"virtualMemoryRegionInfo", std::string(81, 'v')}},
         "T crash 1 vm " + std::string(80, 'v') + "\u2026"},
        {"every part in order",
         {{"appVersion", "1"}, {"exceptionType", 10}, {"exceptionCode", -3}, {"terminationReason", "r"}, {"virtualMemoryRegionInfo", "m"}},
         "T crash 1 EXC_CRASH code -3 reason r vm m"},
    };
    for (const auto& c : cases) {
        const Json payload = {{"timeStampEnd", "T"}, {"crashDiagnostics", {crash(c.meta)}}};
        EXPECT_EQ(CrashDigest::events(payload), std::vector<std::string>{c.line}) << c.name;
    }
}

TEST(CrashDigest, KindsInTheirOrderWithAndWithoutMeasures) {
    const Json payload = {
        {"timeStampBegin", "B"},
        {"appLaunchDiagnostics", {crash({{"appVersion", "1"}, {"launchDuration", "3 s"}}), crash({{"appVersion", "1"}})}},
        {"diskWriteExceptionDiagnostics", {crash({{"appVersion", "1"}})}},
        {"cpuExceptionDiagnostics", {crash({{"appVersion", "1"}, {"totalCPUTime", "90 s"}})}},
        {"hangDiagnostics", {crash({{"appVersion", "1"}})}},
        {"crashDiagnostics", {crash({{"appVersion", "1"}})}},
    };
    EXPECT_EQ(CrashDigest::events(payload), (std::vector<std::string>{
                                                "B crash 1",
                                                "B hang 1 main thread blocked",
                                                "B cpu 1 cpu 90 s",
                                                "B disk 1 disk writes",
                                                "B launch 1 slow launch 3 s",
                                                "B launch 1 slow launch",
                                            }));
}

TEST(CrashDigest, PayloadWithoutTimesAndListsOfOtherShapes) {
    const Json payload = {{"hangDiagnostics", {crash({{"appVersion", "1"}, {"hangDuration", "2 s"}})}},
                          {"crashDiagnostics", {crash({{"appVersion", "1"}}), "not an object"}}};
    EXPECT_EQ(CrashDigest::events(payload), std::vector<std::string>{"? hang 1 main thread blocked 2 s"});
}

TEST(CrashDigest, Frames) {
    Json deep = frame("F11", 11);
    for (int i = 10; i >= 0; --i) deep = frame("F" + std::to_string(i), i, {deep});
    struct Case {
        const char* name;
        Json tree;
        std::vector<std::string> frames;
    };
    const std::vector<Case> cases = {
        {"no tree", nullptr, {}},
        {"no stack attributed takes the first",
         {{"callStacks",
           {{{"callStackRootFrames", {frame("A", 1)}}}, {{"threadAttributed", false}, {"callStackRootFrames", {frame("B", 2)}}}}}},
         {"A+0x1"}},
        {"the attributed stack wins",
         {{"callStacks",
           {{{"callStackRootFrames", {frame("A", 1)}}}, {{"threadAttributed", true}, {"callStackRootFrames", {frame("B", 255)}}}}}},
         {"B+0xff"}},
        {"twelve nested frames give eight", {{"callStacks", {{{"callStackRootFrames", {deep}}}}}},
         {"F0+0x0", "F1+0x1", "F2+0x2", "F3+0x3", "F4+0x4", "F5+0x5", "F6+0x6", "F7+0x7"}},
        {"missing binary name, only the first of each level",
         {{"callStacks", {{{"callStackRootFrames", {frame(nullptr, 16, {frame("S", nullptr)}), frame("Other", 1)}}}}}},
         {"?+0x10", "S"}},
        {"a huge offset is unsigned",
         {{"callStacks", {{{"callStackRootFrames", {frame("X", std::uint64_t{0xffffffffffffffffULL})}}}}}},
         {"X+0xffffffffffffffff"}},
    };
    for (const auto& c : cases) {
        Json diagnostic = Json::object();
        if (!c.tree.is_null()) diagnostic["callStackTree"] = c.tree;
        EXPECT_EQ(CrashDigest::frames(diagnostic), c.frames) << c.name;
    }
}

TEST(CrashDigest, ExitsPeriodAndPeakMemory) {
    const Json metric = {
        {"timeStampBegin", "A"},
        {"timeStampEnd", "B"},
        {"memoryMetrics", {{"peakMemoryUsage", 1024}}},
        {"applicationExitMetrics",
         {{"foregroundExitData",
           {{"cumulativeNormalAppExitCount", 9}, {"cumulativeMemoryResourceLimitExitCount", 2}, {"cumulativeBadAccessExitCount", 0}}},
          {"backgroundExitData", {{"cumulativeXYZLimitExitCount", 1}, {"cumulativeExitCount", 4}, {"otherCount", 3}}}}},
    };
    EXPECT_EQ(CrashDigest::exits(metric),
              (std::map<std::string, std::int64_t>{{"background.xYZLimit", 1}, {"foreground.memoryResourceLimit", 2}}));
    EXPECT_EQ(CrashDigest::period(metric), "A \u2013 B");
    EXPECT_EQ(CrashDigest::peakMemory(metric), "1024");

    const Json sparse = {{"timeStampBegin", "A"}, {"memoryMetrics", {{"peakMemoryUsage", "12 MB"}}},
                         {"applicationExitMetrics", {{"foregroundExitData", {{"cumulativeNormalAppExitCount", 5}}}}}};
    EXPECT_TRUE(CrashDigest::exits(sparse).empty());
    EXPECT_EQ(CrashDigest::period(sparse), std::nullopt);
    EXPECT_EQ(CrashDigest::peakMemory(sparse), "12 MB");
    EXPECT_EQ(CrashDigest::peakMemory({{"memoryMetrics", {{"peakMemoryUsage", true}}}}), std::nullopt);
}

class CrashDigestMerge : public ::testing::Test {
protected:
    platform::TimePoint now = TestSupport::at("2025-05-01T10:00:00.250Z");
    ClientDiagnostics nine() const {
        ClientDiagnostics record;
        for (int i = 1; i <= 9; ++i) record.events.push_back("old" + std::to_string(i));
        record.updatedAt = "2025-04-01T00:00:00.000Z";
        return record;
    }
};

TEST_F(CrashDigestMerge, NewestFirstAndTheOldestFallOff) {
    const auto merged = CrashDigest::merge(nine(), {"n1", "n2", "old3", "n3"}, std::nullopt, now);
    EXPECT_EQ(merged.events, (std::vector<std::string>{"n3", "n2", "n1", "old1", "old2", "old3", "old4", "old5", "old6", "old7"}));
    EXPECT_EQ(merged.updatedAt, "2025-05-01T10:00:00.250Z");
}

TEST_F(CrashDigestMerge, NothingNewKeepsTheRecordAndItsStamp) {
    EXPECT_EQ(CrashDigest::merge(nine(), {"old2", "old9"}, std::nullopt, now), nine());
}

TEST_F(CrashDigestMerge, AMetricPayloadReplacesTheCountsWhole) {
    auto current = nine();
    current.exits = {{"foreground.x", 3}};
    current.exitsPeriod = "P";
    current.peakMemory = "M";
    const auto merged = CrashDigest::merge(current, {}, Json{{"timeStampEnd", "B"}}, now);
    EXPECT_TRUE(merged.exits.empty());
    EXPECT_EQ(merged.exitsPeriod, std::nullopt);
    EXPECT_EQ(merged.peakMemory, std::nullopt);
    EXPECT_EQ(merged.updatedAt, "2025-05-01T10:00:00.250Z");
}

TEST(ClientDiagnostics, JsonAndEmptiness) {
    ClientDiagnostics record;
    record.updatedAt = "U";
    record.peakMemory = "5";
    EXPECT_TRUE(record.isEmpty());
    EXPECT_EQ(record.toJson(), (Json{{"events", Json::array()}, {"exits", Json::object()}, {"peakMemory", "5"}, {"updatedAt", "U"}}));
    EXPECT_EQ(ClientDiagnostics::fromJson(record.toJson()), record);

    record.events = {"e"};
    record.exits = {{"background.x", 2}};
    record.exitsPeriod = "P";
    EXPECT_FALSE(record.isEmpty());
    EXPECT_EQ(ClientDiagnostics::fromJson(record.toJson()), record);

    EXPECT_EQ(ClientDiagnostics::fromJson({{"events", Json::array()}, {"exits", Json::object()}}), std::nullopt);
    EXPECT_EQ(ClientDiagnostics::fromJson({{"events", Json::array()}, {"exits", Json::object()}, {"updatedAt", "U"},
                                           {"exitsPeriod", nullptr}, {"extra", 1}}),
              (ClientDiagnostics{{}, {}, std::nullopt, std::nullopt, "U"}));
    EXPECT_EQ(ClientDiagnostics::fromJson({{"events", {1}}, {"exits", Json::object()}, {"updatedAt", "U"}}), std::nullopt);
}

}  // namespace
}  // namespace OstrelCore
