// The hash-chained Work-mode log: the line format, the chain, the 2000-line cap, failures of
// the write, torn last lines, bounded reads and the check against a remembered head.
#include "OstrelCore/WorkModeHolder.h"

#include "ApprovalCore/SignedApproval.h"
#include "OstrelCore/FileLock.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace OstrelCore {
namespace {

namespace fs = std::filesystem;
using TestSupport::TempDir;

std::string hashOf(const std::string& text) { return ApprovalCore::SignedApproval::sha256Hex(text); }

WorkModeLogLine lineOf(const std::string& event, const std::string& at = "2025-03-04T09:15:02.417Z") {
    WorkModeLogLine line;
    line.at = at;
    line.event = event;
    return line;
}

std::vector<std::string> linesIn(const fs::path& log) {
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The events of `read`, newest first.
std::vector<std::string> eventsOf(const std::vector<WorkModeLogLine>& lines) {
    std::vector<std::string> events;
    for (const auto& line : lines) events.push_back(line.event);
    return events;
}

std::string errorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const WorkModeHolder::LogError& error) {
        EXPECT_EQ(std::string(error.what()), "unwritable(\"" + error.message() + "\")");
        return error.message();
    }
    return "(no error)";
}

TEST(WorkModeLog, FirstAppendCreatesAPrivateLogLinkedToNothing) {
    TempDir temp;
    const fs::path log = temp / "support/workmode-log.jsonl";
    const std::string head = WorkModeHolder::append(lineOf("started"), log);
    const std::string expected = R"({"at":"2025-03-04T09:15:02.417Z","event":"started","prev":"-"})";
    EXPECT_EQ(TestSupport::readText(log), expected + "\n");
    EXPECT_EQ(head, hashOf(expected));
    EXPECT_EQ(head.size(), 64u);
    EXPECT_EQ(TestSupport::modeOf(log), 0600u);
}

TEST(WorkModeLog, LinesChainSortTheirKeysAndLeaveAbsentFieldsOut) {
    TempDir temp;
    const fs::path log = temp / "workmode-log.jsonl";
    const std::string first = WorkModeHolder::append(lineOf("started"), log);

    WorkModeLogLine full = lineOf("refused");
    full.requestId = "T-1";
    full.title = "Deploy";
    full.action = "cd ~/site && vercel deploy --prod";
    full.actionHash = "ab";
    full.deviceId = "dev";
    full.deviceName = "Ana’s phone";
    full.sessionId = "s1";
    full.reason = "skipped";
    full.prev = "forged";  // replaced by the link to the line before
    const std::string second = WorkModeHolder::append(full, log);

    const auto lines = linesIn(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1],
              "{\"action\":\"cd ~/site && vercel deploy --prod\",\"actionHash\":\"ab\",\"at\":\"2025-03-04T09:15:02.417Z\","
              "\"deviceId\":\"dev\",\"deviceName\":\"Ana’s phone\",\"event\":\"refused\",\"prev\":\"" +
                  first + "\",\"reason\":\"skipped\",\"requestId\":\"T-1\",\"sessionId\":\"s1\",\"title\":\"Deploy\"}");
    EXPECT_EQ(second, hashOf(lines[1]));

    full.prev = first;
    EXPECT_EQ(WorkModeHolder::read(log, 100), (std::vector<WorkModeLogLine>{full, [&] {
                                                   auto line = lineOf("started");
                                                   line.prev = "-";
                                                   return line;
                                               }()}));
    EXPECT_TRUE(WorkModeHolder::chainIntact(log, second));
}

TEST(WorkModeLog, AFullLogDropsItsOldestLine) {
    TempDir temp;
    const fs::path log = temp / "workmode-log.jsonl";
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "{\"at\":\"x\",\"event\":\"e" + std::to_string(i) + "\"}\n";
    TestSupport::writeText(log, text);

    WorkModeHolder::append(lineOf("newest"), log);
    const auto lines = linesIn(log);
    ASSERT_EQ(lines.size(), 2000u);
    EXPECT_EQ(lines.front(), "{\"at\":\"x\",\"event\":\"e1\"}");
    EXPECT_EQ(lines.back(), "{\"at\":\"2025-03-04T09:15:02.417Z\",\"event\":\"newest\",\"prev\":\"" +
                                hashOf("{\"at\":\"x\",\"event\":\"e1999\"}") + "\"}");
    EXPECT_EQ(TestSupport::modeOf(log), 0600u);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"workmode-log.jsonl", "workmode-log.jsonl.lock"}));
}

TEST(WorkModeLog, WriteFailuresNameTheirCause) {
    TempDir temp;
    fs::create_directories(temp / "folder.jsonl");
    EXPECT_EQ(errorOf([&] { WorkModeHolder::append(lineOf("x"), temp / "folder.jsonl"); }), "the log path is a directory");

    // A link to a place that cannot be created.
    fs::create_symlink(temp / "missing/log.jsonl", temp / "dangling.jsonl");
    EXPECT_EQ(errorOf([&] { WorkModeHolder::append(lineOf("x"), temp / "dangling.jsonl"); }), "could not open the log");

    // The folder cannot be created: the file system's own error.
    TestSupport::writeText(temp / "file", "x");
    EXPECT_THROW(WorkModeHolder::append(lineOf("x"), temp / "file/log.jsonl"), std::filesystem::filesystem_error);

    EXPECT_EQ(WorkModeHolder::LogError("a"), WorkModeHolder::LogError("a"));
    EXPECT_FALSE(WorkModeHolder::LogError("a") == WorkModeHolder::LogError("b"));
}

TEST(WorkModeLog, ABusyLockGivesUpAfterTwoSeconds) {
    TempDir temp;
    const fs::path log = temp / "workmode-log.jsonl";
    WorkModeHolder::append(lineOf("first"), log);
    std::thread holder([&] {
        auto hold = FileLock::acquire(log, 0);
        ASSERT_TRUE(hold);
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(errorOf([&] { WorkModeHolder::append(lineOf("second"), log); }), "the log is busy");
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1900));
    holder.join();
    EXPECT_EQ(linesIn(log).size(), 1u);
}

TEST(WorkModeLog, ATornLastLineIsEndedBeforeTheNextLine) {
    TempDir temp;
    const fs::path log = temp / "workmode-log.jsonl";
    WorkModeHolder::append(lineOf("whole"), log);
    std::ofstream(log, std::ios::app) << "{\"at\":\"2025-03-04T09:";

    const std::string head = WorkModeHolder::append(lineOf("after"), log);
    const auto lines = linesIn(log);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "{\"at\":\"2025-03-04T09:");
    EXPECT_EQ(head, hashOf(lines[2]));
    EXPECT_EQ(WorkModeHolder::read(log, 10).at(0).prev, hashOf(lines[1]));

    // The lines after the torn one read and chain as usual.
    const std::string next = WorkModeHolder::append(lineOf("next"), log);
    EXPECT_EQ(eventsOf(WorkModeHolder::read(log, 10)), (std::vector<std::string>{"next", "after", "whole"}));
    EXPECT_EQ(WorkModeHolder::read(log, 10).at(0).prev, head);
    EXPECT_EQ(next, hashOf(linesIn(log).back()));
}

TEST(WorkModeLog, ReadsTheNewestLinesThatDecode) {
    TempDir temp;
    const fs::path log = temp / "workmode-log.jsonl";
    EXPECT_TRUE(WorkModeHolder::read(log, 100).empty());

    std::string text;
    for (int i = 0; i < 150; ++i) text += "{\"at\":\"x\",\"event\":\"e" + std::to_string(i) + "\"}\n";
    TestSupport::writeText(log, text);
    const auto newest = WorkModeHolder::read(log, 100);
    ASSERT_EQ(newest.size(), 100u);
    EXPECT_EQ(newest.front().event, "e149");
    EXPECT_EQ(newest.back().event, "e50");
    EXPECT_TRUE(WorkModeHolder::read(log, 0).empty());

    TestSupport::writeText(log,
                           "{\"at\":\"x\",\"event\":\"a\"}\n\n\nnot json\n{\"event\":\"no time\"}\n"
                           "{\"at\":\"x\",\"event\":\"b\",\"reason\":7}\n{\"at\":\"x\",\"event\":\"c\",\"reason\":null,\"extra\":1}\n");
    EXPECT_EQ(eventsOf(WorkModeHolder::read(log, 100)), (std::vector<std::string>{"c", "a"}));
    // The limit counts lines of the file, readable or not.
    EXPECT_EQ(eventsOf(WorkModeHolder::read(log, 3)), (std::vector<std::string>{"c"}));
}

TEST(WorkModeLog, ReadsAtMostTwoThousandLinesAndNoHugeFile) {
    TempDir temp;
    const fs::path log = temp / "workmode-log.jsonl";
    std::string text;
    for (int i = 0; i < 2100; ++i) text += "{\"at\":\"x\",\"event\":\"e" + std::to_string(i) + "\"}\n";
    TestSupport::writeText(log, text);
    EXPECT_EQ(WorkModeHolder::read(log, 5000).size(), 2000u);

    const std::string line = "{\"at\":\"x\",\"event\":\"e\"}\n";
    std::string padded = line + std::string(8 * 1024 * 1024 - line.size(), '\n');
    TestSupport::writeText(log, padded);
    EXPECT_EQ(WorkModeHolder::read(log, 10).size(), 1u);  // exactly 8 MiB still reads
    TestSupport::writeText(log, padded + "\n");
    EXPECT_TRUE(WorkModeHolder::read(log, 10).empty());
}

TEST(WorkModeLog, ChainCheck) {
    TempDir temp;
    const fs::path log = temp / "workmode-log.jsonl";
    EXPECT_TRUE(WorkModeHolder::chainIntact(log, std::nullopt));
    EXPECT_FALSE(WorkModeHolder::chainIntact(log, "abc"));

    WorkModeHolder::append(lineOf("a"), log);
    WorkModeHolder::append(lineOf("b"), log);
    const std::string head = WorkModeHolder::append(lineOf("c"), log);
    const auto lines = linesIn(log);
    const auto withLines = [](std::vector<std::string> changed) {
        std::string text;
        for (const auto& line : changed) text += line + "\n";
        return text;
    };
    const auto edited = [](std::string line) { return line.replace(line.find("\"event\":\""), 10, "\"event\":\"X"); };

    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> head;
        bool intact;
    };
    const std::vector<Case> cases = {
        {"untouched, with its head", withLines(lines), head, true},
        {"untouched, without a head", withLines(lines), std::nullopt, true},
        {"another head", withLines(lines), hashOf(lines[1]), false},
        {"a middle line edited", withLines({lines[0], edited(lines[1]), lines[2]}), head, false},
        {"the first line edited", withLines({edited(lines[0]), lines[1], lines[2]}), std::nullopt, false},
        {"the last line edited, no head", withLines({lines[0], lines[1], edited(lines[2])}), std::nullopt, true},
        {"the last line edited, with the head", withLines({lines[0], lines[1], edited(lines[2])}), head, false},
        {"the oldest line dropped", withLines({lines[1], lines[2]}), head, true},
        {"a line that does not decode", withLines({lines[0], "garbage", lines[2]}), std::nullopt, false},
        {"a line without prev", withLines({lines[0], R"({"at":"x","event":"b"})"}), std::nullopt, false},
        {"empty, with a head", "", head, false},
        {"empty, without a head", "\n\n", std::nullopt, true},
    };
    for (const auto& c : cases) {
        TestSupport::writeText(log, c.text);
        EXPECT_EQ(WorkModeHolder::chainIntact(log, c.head), c.intact) << c.name;
    }
}

TEST(WorkModeLog, WritersInManyProcessesKeepOneChain) {
    TempDir temp;
    const fs::path log = temp / "workmode-log.jsonl";
    const auto statuses = TestSupport::inChildren(4, [&](int index) {
        try {
            for (int i = 0; i < 10; ++i) WorkModeHolder::append(lineOf("c" + std::to_string(index)), log);
            return 0;
        } catch (...) {
            return 1;
        }
    });
    for (int status : statuses) EXPECT_EQ(status, 0);
    EXPECT_EQ(linesIn(log).size(), 40u);
    EXPECT_TRUE(WorkModeHolder::chainIntact(log, hashOf(linesIn(log).back())));
}

}  // namespace
}  // namespace OstrelCore
