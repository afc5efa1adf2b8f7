#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/OrderMessageLog.h"
#include "ApprovalFilesFixture.h"
#include "TestSupport/TestSupport.h"
#include "platform/Crypto.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ApprovalCore {
namespace {

using platform::Json;
using testing::ApprovalFolders;
using testing::LockHolder;
using TestSupport::readText;
using TestSupport::writeText;

const std::string zeros(64, '0');

// One line as the writer makes it, chained to `prev`.
std::string lineText(int n, const std::string& topic, const std::string& msg, const std::string& prev,
                     const std::string& at = "2025-03-04T09:15:02.417Z") {
    Json object = {{"at", at}, {"msg", msg}, {"n", n}, {"prev", prev}, {"topic", topic}};
    return platform::writeJson(object, platform::JsonLayout::Compact);
}

// Lines chained one after another, each ended by a line feed.
std::string chain(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string text;
    std::string prev = zeros;
    int n = 1;
    for (const auto& [topic, msg] : entries) {
        const std::string line = lineText(n++, topic, msg, prev);
        text += line + "\n";
        prev = platform::sha256Hex(line);
    }
    return text;
}

TEST(OrderMessageLog, EmptyTextIsAnEmptyRecordWithTheGenesisTip) {
    const auto record = OrderMessageLog::parse("");
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->entries.empty());
    EXPECT_EQ(record->tip, zeros);
    EXPECT_EQ(std::string(OrderMessageLog::genesis), zeros);
}

TEST(OrderMessageLog, ParsesAChainAndItsTipIsTheHashOfTheLastLine) {
    const std::string first = lineText(1, "T", "A", zeros);
    const std::string second = lineText(2, "U", "B", platform::sha256Hex(first));
    const auto record = OrderMessageLog::parse(first + "\n" + second + "\n");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->entries, (std::vector<OrderMessageLog::Entry>{{"T", "A"}, {"U", "B"}}));
    EXPECT_EQ(record->tip, platform::sha256Hex(second));
}

TEST(OrderMessageLog, LineIsTheNextChainedLineInSortedCompactForm) {
    const auto record = OrderMessageLog::parse(chain({{"T", "A"}}));
    ASSERT_TRUE(record);
    const auto line = record->line("topic/1", "msg-2", "2025-03-04T09:15:02.417Z");
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "{\"at\":\"2025-03-04T09:15:02.417Z\",\"msg\":\"msg-2\",\"n\":2,\"prev\":\"" + record->tip +
                         "\",\"topic\":\"topic/1\"}");
    const auto extended = OrderMessageLog::parse(chain({{"T", "A"}}) + *line + "\n");
    ASSERT_TRUE(extended);
    EXPECT_EQ(extended->entries.back(), (OrderMessageLog::Entry{"topic/1", "msg-2"}));
}

TEST(OrderMessageLog, DamagedTexts) {
    const std::string one = lineText(1, "T", "A", zeros);
    const std::string hashOne = platform::sha256Hex(one);
    const auto withN = [&](const std::string& n) {
        return "{\"msg\":\"A\",\"n\":" + n + ",\"prev\":\"" + zeros + "\",\"topic\":\"T\"}\n";
    };
    struct Case {
        std::string name;
        std::string text;
        bool damaged;
    };
    const std::vector<Case> cases = {
        {"last line without a line feed", one, false},
        {"a line without at", "{\"msg\":\"A\",\"n\":1,\"prev\":\"" + zeros + "\",\"topic\":\"T\"}\n", false},
        {"n written as 1.0", withN("1.0"), false},
        {"extra keys are ignored", "{\"extra\":[1],\"msg\":\"A\",\"n\":1,\"prev\":\"" + zeros + "\",\"topic\":\"T\"}\n",
         false},
        {"a blank line between two lines", one + "\n\n" + lineText(2, "T", "B", hashOne) + "\n", true},
        {"two line feeds at the end", one + "\n\n", true},
        {"a blank first line", "\n" + one + "\n", true},
        {"n as true", withN("true"), true},
        {"n as a text", withN("\"1\""), true},
        {"n starting at 0", withN("0"), true},
        {"n as 1.5", withN("1.5"), true},
        {"n skipping a number", one + "\n" + lineText(3, "T", "B", hashOne) + "\n", true},
        {"n missing", "{\"msg\":\"A\",\"prev\":\"" + zeros + "\",\"topic\":\"T\"}\n", true},
        {"an empty topic", lineText(1, "", "A", zeros) + "\n", true},
        {"an empty msg", lineText(1, "T", "", zeros) + "\n", true},
        {"a topic that is not text", "{\"msg\":\"A\",\"n\":1,\"prev\":\"" + zeros + "\",\"topic\":7}\n", true},
        {"prev that is not the genesis", lineText(1, "T", "A", hashOne) + "\n", true},
        {"prev that is not the last hash", one + "\n" + lineText(2, "T", "B", zeros) + "\n", true},
        {"a line that is not JSON", one + "\n{\"n\":2,\n", true},
        {"a line that is a JSON array", "[1]\n", true},
        {"a half-written last line", one + "\n{\"at\":\"2025-03-04T09:1", true},
        {"a carriage return before the line feed joins two lines",
         one + "\r\n" + lineText(2, "T", "B", hashOne) + "\n", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(!OrderMessageLog::parse(c.text).has_value(), c.damaged) << c.name;
    }
}

TEST(OrderMessageLog, OneChangedCharacterAnywhereAboveBreaksTheChain) {
    const std::string text = chain({{"T", "A"}, {"T", "B"}, {"U", "C"}});
    ASSERT_TRUE(OrderMessageLog::parse(text));
    // Changing the first line's stamp keeps it valid on its own; only the chain notices.
    std::string changed = text;
    changed.replace(changed.find("09:15:02"), 8, "09:15:03");
    EXPECT_FALSE(OrderMessageLog::parse(changed));
}

TEST(OrderMessageLog, PositionAndHasLater) {
    OrderMessageLog record{{{"T", "A"}, {"U", "B"}, {"T", "A"}}, zeros};
    EXPECT_EQ(record.position("A", "T"), 0u);
    EXPECT_EQ(record.position("B", "U"), 1u);
    EXPECT_EQ(record.position("A", "U"), std::nullopt);
    EXPECT_FALSE(record.hasLater(0, "T")) << "a repeat of the same message is not a later message";
    EXPECT_FALSE(record.hasLater(0, "V"));
    record.entries.push_back({"T", "C"});
    EXPECT_TRUE(record.hasLater(0, "T"));
    EXPECT_FALSE(record.hasLater(3, "T"));
    EXPECT_FALSE(record.hasLater(4, "T"));
    EXPECT_FALSE(record.hasLater(99, "T"));
}

class OrderMessageLogFile : public ::testing::Test {
protected:
    ApprovalFolders folders;
    const ApprovalFiles& files = folders.files;
    platform::TimePoint now = TestSupport::at("2025-03-04T09:15:02.417Z");

    void writeLog(const std::string& text) {
        std::filesystem::create_directories(files.configDir);
        writeText(files.orderMessageLogURL(), text);
    }
    static std::string refusalOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const ApprovalError& error) {
            return error.what();
        }
        return "";
    }
};

TEST_F(OrderMessageLogFile, MissingAndEmptyFilesAreEmptyRecords) {
    EXPECT_EQ(files.orderMessageLog(), OrderMessageLog{});
    writeLog("");
    EXPECT_EQ(files.orderMessageLog(), OrderMessageLog{});
}

TEST_F(OrderMessageLogFile, AppendWritesNumberedChainedLinesInAPrivateFile) {
    files.appendOrderMessage("T", "A", now);
    files.appendOrderMessage("T", "B", platform::addSeconds(now, 1));
    EXPECT_EQ(TestSupport::modeOf(files.orderMessageLogURL()), 0600u);
    const std::string text = readText(files.orderMessageLogURL());
    const std::string first = lineText(1, "T", "A", zeros, "2025-03-04T09:15:02.417Z");
    EXPECT_EQ(text,
              first + "\n" + lineText(2, "T", "B", platform::sha256Hex(first), "2025-03-04T09:15:03.417Z") + "\n");
    const auto record = files.orderMessageLog();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->entries, (std::vector<OrderMessageLog::Entry>{{"T", "A"}, {"T", "B"}}));
}

TEST_F(OrderMessageLogFile, AppendWithAnEmptyIdWritesNothing) {
    files.appendOrderMessage("", "A", now);
    files.appendOrderMessage("T", "", now);
    EXPECT_FALSE(std::filesystem::exists(files.orderMessageLogURL()));
}

TEST_F(OrderMessageLogFile, AppendToADamagedRecordRefusesAndLeavesItAsItWas) {
    for (const std::string& damaged : {std::string("not a record\n"), chain({{"T", "A"}}) + "{\"at\":\"20"}) {
        writeLog(damaged);
        EXPECT_EQ(refusalOf([&] { files.appendOrderMessage("T", "B", now); }), "the record of his messages is damaged");
        EXPECT_EQ(readText(files.orderMessageLogURL()), damaged);
        EXPECT_EQ(files.orderMessageLog(), std::nullopt);
    }
}

TEST_F(OrderMessageLogFile, AnIdThatCannotBeWrittenIsRefusedAndNothingIsWritten) {
    files.appendOrderMessage("T", "A", now);
    const std::string before = readText(files.orderMessageLogURL());
    EXPECT_EQ(refusalOf([&] { files.appendOrderMessage("T\xff", "B", now); }),
              "could not write the record of his messages");
    EXPECT_EQ(readText(files.orderMessageLogURL()), before);
}

TEST_F(OrderMessageLogFile, InvalidUTF8IsDamaged) {
    writeLog(lineText(1, "T", "A", zeros).replace(2, 2, "\xff\xfe") + "\n");
    EXPECT_EQ(files.orderMessageLog(), std::nullopt);
}

TEST_F(OrderMessageLogFile, AnUnterminatedWholeLastLineIsEndedBeforeTheNextLine) {
    const std::string text = chain({{"T", "A"}});
    writeLog(text.substr(0, text.size() - 1));
    files.appendOrderMessage("T", "B", now);
    const auto record = files.orderMessageLog();
    ASSERT_TRUE(record) << readText(files.orderMessageLogURL());
    EXPECT_EQ(record->entries, (std::vector<OrderMessageLog::Entry>{{"T", "A"}, {"T", "B"}}));
    EXPECT_EQ(readText(files.orderMessageLogURL()).substr(0, text.size()), text);
}

TEST_F(OrderMessageLogFile, AppendWaitsForTheLockAndSaysBusy) {
    std::filesystem::create_directories(files.configDir);
    LockHolder holder(files.orderMessageLogURL());
    EXPECT_EQ(refusalOf([&] { files.appendOrderMessage("T", "A", now); }), "order-messages.log is busy; try again");
    EXPECT_FALSE(std::filesystem::exists(files.orderMessageLogURL()));
}

TEST_F(OrderMessageLogFile, ProcessesAppendingAtOnceKeepOneChain) {
    constexpr int kChildren = 4;
    constexpr int kEach = 25;
    const auto statuses = TestSupport::inChildren(kChildren, [&](int index) {
        for (int i = 0; i < kEach; ++i) {
            files.appendOrderMessage("T" + std::to_string(index), "m" + std::to_string(i), now);
        }
        return 0;
    });
    for (const int status : statuses) EXPECT_EQ(status, 0);
    const auto record = files.orderMessageLog();
    ASSERT_TRUE(record) << "the chain broke under concurrent appends";
    ASSERT_EQ(record->entries.size(), static_cast<size_t>(kChildren * kEach));
    for (int index = 0; index < kChildren; ++index) {
        for (int i = 0; i < kEach; ++i) {
            EXPECT_TRUE(record->position("m" + std::to_string(i), "T" + std::to_string(index)));
        }
    }
}

// The person's message as the board stores it.
Json hisMessage(const std::string& id, const std::string& at, const std::string& origin = "typed") {
    return {{"id", id}, {"from", "velmo"}, {"text", "go"}, {"at", at}, {"origin", origin}};
}

TEST_F(OrderMessageLogFile, RecordSyncedHisMessagesRecordsOnlyHisNewMessages) {
    files.appendOrderMessage("T", "already", now);
    Json withJob = hisMessage("job", "2025-03-04T09:00:05Z");
    withJob["job"] = nullptr;
    Json importedInOrder = hisMessage("imported-order", "2025-03-04T09:00:06Z");
    importedInOrder.erase("origin");
    importedInOrder["order"] = {{"origin", "imported"}};
    Json claude = hisMessage("claude", "2025-03-04T09:00:07Z");
    claude["from"] = "claude";
    Json noOrigin = hisMessage("no-origin", "2025-03-04T09:00:08Z");
    noOrigin.erase("origin");
    Json typedInOrder = hisMessage("typed-order", "2025-03-04T09:00:09Z");
    typedInOrder["origin"] = 3;  // not a text: the signature's origin counts
    typedInOrder["order"] = {{"origin", "typed"}};

    files.recordSyncedHisMessages({{"T", hisMessage("typed", "2025-03-04T09:00:01Z")},
                                   {"T", hisMessage("agent", "2025-03-04T09:00:02Z", "agent")},
                                   {"T", hisMessage("imported", "2025-03-04T09:00:03Z", "imported")},
                                   {"T", hisMessage("already", "2025-03-04T09:00:04Z")},
                                   {"T", withJob},
                                   {"T", importedInOrder},
                                   {"T", claude},
                                   {"", hisMessage("no-topic", "2025-03-04T09:00:10Z")},
                                   {"U", noOrigin},
                                   {"U", typedInOrder},
                                   {"U", hisMessage("typed", "2025-03-04T09:00:11Z")}},
                                  now);
    const auto record = files.orderMessageLog();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->entries,
              (std::vector<OrderMessageLog::Entry>{
                  {"T", "already"}, {"T", "typed"}, {"U", "no-origin"}, {"U", "typed-order"}, {"U", "typed"}}));
}

TEST_F(OrderMessageLogFile, RecordSyncedHisMessagesGoesByTimeThenIdAndRecordsARepeatOnce) {
    files.recordSyncedHisMessages({{"T", hisMessage("c", "2025-03-04T09:00:02Z")},
                                   {"T", hisMessage("b", "2025-03-04T09:00:01Z")},
                                   {"T", hisMessage("a", "2025-03-04T09:00:02Z")},
                                   {"T", hisMessage("b", "2025-03-04T09:00:01Z")}},
                                  now);
    const auto record = files.orderMessageLog();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->entries, (std::vector<OrderMessageLog::Entry>{{"T", "b"}, {"T", "a"}, {"T", "c"}}));
    EXPECT_NE(readText(files.orderMessageLogURL()).find("\"at\":\"2025-03-04T09:15:02.417Z\""), std::string::npos)
        << "lines carry the time of recording, not the message's";
}

TEST_F(OrderMessageLogFile, RecordSyncedHisMessagesStopsAtADamagedRecord) {
    writeLog("damaged\n");
    files.recordSyncedHisMessages({{"T", hisMessage("a", "2025-03-04T09:00:02Z")}}, now);
    EXPECT_EQ(readText(files.orderMessageLogURL()), "damaged\n");
}

}  // namespace
}  // namespace ApprovalCore
