#include "OstrelCore/BoardFile.h"

#include "ApprovalCore/WorkModePreviewSwitch.h"
#include "OstrelCore/Board.h"
#include "OstrelCore/BoardHistory.h"
#include "OstrelCore/FileLock.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>

namespace OstrelCore {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using TestSupport::at;
using TestSupport::TempDir;
using Kind = BoardFile::FileError::Kind;

const std::string kBoard = R"({
  "goalsHiddenFromToday": ["g1"],
  "sections": [
    {"id": "now", "title": "Now", "items": [{"id": "t1", "text": "First topic", "thread": []}]}
  ],
  "title": "Board",
  "zz": {"link": "https://example.com/a/b"}
})";

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Kind kindOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const BoardFile::FileError& error) {
        return error.kind;
    }
    ADD_FAILURE() << "no FileError was thrown";
    return Kind::unreadable;
}

// Appends one message to the first topic's thread, as a writer that knows only that part of
// the board does.
BoardFile::Mutator appendMessage(const std::string& id) {
    return [id](Json root) -> std::optional<Json> {
        root["sections"][0]["items"][0]["thread"].push_back({{"id", id}, {"from", "claude"}, {"text", "hello " + id}});
        return root;
    };
}

std::size_t threadLength(const Json& root) { return root["sections"][0]["items"][0]["thread"].size(); }

class BoardFileTest : public ::testing::Test {
protected:
    TempDir home;
    fs::path dir = home / "Ostrel";
    BoardFile store{dir};

    void SetUp() override { fs::create_directories(dir); }
    void writeBoard(const std::string& text) { TestSupport::writeText(store.boardURL(), text); }
};

TEST_F(BoardFileTest, NamesTheNeighbouringFiles) {
    EXPECT_EQ(store.boardURL(), dir / "board.json");
    EXPECT_EQ(store.lockURL(), dir / "board.lock");
    EXPECT_EQ(store.ledgerURL(), dir / "phone-actions.json");
    EXPECT_EQ(store.historyDir(), dir / "board-history");
    EXPECT_EQ(store.attachmentsDir(), dir / "attachments");
    EXPECT_EQ(store.tasksURL(), dir / "tasks.json");
    EXPECT_EQ(store.lockWait, 5);
    EXPECT_FALSE(store.passesReleased);
}

TEST_F(BoardFileTest, DefaultFolderFollowsHome) {
    const char* saved = std::getenv("HOME");
    const std::string previous = saved ? saved : "";
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("OSTREL_HOME", "/somewhere/else", 1);
    const auto folder = BoardFile::defaultDir();
    ::unsetenv("OSTREL_HOME");
    if (saved) ::setenv("HOME", previous.c_str(), 1);
    EXPECT_EQ(folder, home.path() / ".local" / "share" / "Ostrel");
}

TEST_F(BoardFileTest, WorkModeReleasedPrefersTheOverride) {
    ApprovalCore::WorkModePreviewSwitch::install([] { return true; });
    EXPECT_TRUE(store.workModeReleased());
    store.setWorkModeReleased(false);
    EXPECT_FALSE(store.workModeReleased());
    ApprovalCore::WorkModePreviewSwitch::install(std::nullopt);
    store.workModeOverride.reset();
    EXPECT_FALSE(store.workModeReleased());
}

TEST_F(BoardFileTest, ReadRawGivesTheBytesAndTheRoot) {
    writeBoard(kBoard);
    const auto raw = store.readRaw();
    EXPECT_EQ(raw.data, kBoard);
    EXPECT_EQ(raw.root["title"], "Board");
    EXPECT_EQ(raw.root["goalsHiddenFromToday"], Json::array({"g1"}));
}

TEST_F(BoardFileTest, MissingBoardIsUnreadableButUpdateStartsOne) {
    EXPECT_EQ(kindOf([&] { store.readRaw(); }), Kind::unreadable);
    std::string seenBytes = "unset";
    Json seenRoot;
    const bool written = store.update(at("2025-01-31T09:05:07.250Z"), BoardFile::RawMutator([&](const std::string& data, Json root) {
        seenBytes = data;
        seenRoot = root;
        root["sections"] = Json::array();
        root["title"] = "New";
        return std::optional<Json>(root);
    }));
    EXPECT_TRUE(written);
    EXPECT_EQ(seenBytes, "");
    EXPECT_EQ(seenRoot, Json::object());
    EXPECT_EQ(store.readRaw().root["title"], "New");
    EXPECT_FALSE(fs::exists(store.historyDir())) << "a first board replaces nothing";
    EXPECT_EQ(TestSupport::modeOf(store.boardURL()), 0600u);
}

TEST_F(BoardFileTest, MissingFolderMakesUpdateBusyWithoutCallingTheMutator) {
    BoardFile elsewhere(home / "missing" / "Ostrel");
    bool called = false;
    EXPECT_EQ(kindOf([&] {
                  elsewhere.update(at("2025-01-31T09:05:07Z"), BoardFile::Mutator([&](Json root) {
                                       called = true;
                                       return std::optional<Json>(root);
                                   }));
              }),
              Kind::busy);
    EXPECT_FALSE(called);
}

TEST_F(BoardFileTest, DamagedBoardIsRefusedAndKeptAsItIs) {
    const std::vector<std::string> damaged = {"", "[]", R"({"sections": {}})", R"({"title": "no sections"})",
                                              "{\"sections\": [", "\"sections\"", "{\"sections\": []} trailing"};
    for (const auto& text : damaged) {
        writeBoard(text);
        EXPECT_EQ(kindOf([&] { store.readRaw(); }), Kind::corrupt) << text;
        bool called = false;
        EXPECT_EQ(kindOf([&] {
                      store.update(at("2025-01-31T09:05:07Z"), BoardFile::Mutator([&](Json) {
                                       called = true;
                                       Json fresh = {{"sections", Json::array()}};
                                       return std::optional<Json>(fresh);
                                   }));
                  }),
                  Kind::corrupt)
            << text;
        EXPECT_FALSE(called) << text;
        EXPECT_EQ(TestSupport::readText(store.boardURL()), text) << "the damaged content stays";
        EXPECT_FALSE(fs::exists(store.historyDir())) << text;
    }
}

TEST_F(BoardFileTest, MutatorAnsweringNoneTouchesNothing) {
    writeBoard(kBoard);
    const auto modified = fs::last_write_time(store.boardURL());
    const bool written = store.update(at("2025-01-31T09:05:07Z"), BoardFile::Mutator([](Json) { return std::nullopt; }));
    EXPECT_FALSE(written);
    EXPECT_EQ(TestSupport::readText(store.boardURL()), kBoard);
    EXPECT_EQ(fs::last_write_time(store.boardURL()), modified);
    EXPECT_FALSE(fs::exists(store.historyDir()));
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"board.json", "board.json.lock"}));
}

TEST_F(BoardFileTest, UnknownKeysSurviveAndTheFileIsSortedWithPlainSlashes) {
    writeBoard(kBoard);
    store.update(at("2025-01-31T09:05:07Z"), BoardFile::Mutator([](Json root) {
                     root["title"] = "Renamed";
                     return std::optional<Json>(root);
                 }));
    const std::string text = TestSupport::readText(store.boardURL());
    const auto root = Json::parse(text);
    EXPECT_EQ(root["title"], "Renamed");
    EXPECT_EQ(root["goalsHiddenFromToday"], Json::array({"g1"}));
    EXPECT_EQ(root["zz"]["link"], "https://example.com/a/b");
    EXPECT_NE(text.find("\"link\": \"https://example.com/a/b\""), std::string::npos) << text;
    EXPECT_LT(text.find("\"goalsHiddenFromToday\""), text.find("\"sections\""));
    EXPECT_LT(text.find("\"sections\""), text.find("\"title\""));
    EXPECT_LT(text.find("\"title\": \"Renamed\""), text.find("\"zz\""));
    EXPECT_EQ(text.rfind("{\n  \"", 0), 0u) << "pretty, two spaces";
    EXPECT_EQ(TestSupport::modeOf(store.boardURL()), 0600u);
}

TEST_F(BoardFileTest, ABoardThatGrowsOrShrinksByFarIsWrittenWhole) {
    writeBoard(kBoard);
    // Far longer than the board read, then far shorter: the written text must be the whole
    // encoded root either way.
    const std::vector<std::string> notes = {std::string(300000, 'n') + "/end", "short"};
    for (std::size_t i = 0; i < notes.size(); ++i) {
        std::optional<Json> written;
        store.update(at("2025-01-31T09:05:0" + std::to_string(i) + "Z"), BoardFile::Mutator([&](Json root) {
                         root["note"] = notes[i];
                         written = root;
                         return std::optional<Json>(root);
                     }));
        ASSERT_TRUE(written);
        EXPECT_EQ(TestSupport::readText(store.boardURL()), BoardFile::encode(*written)) << i;
        EXPECT_EQ(Json::parse(TestSupport::readText(store.boardURL()))["note"], notes[i]);
    }
}

TEST_F(BoardFileTest, NewestSnapshotHoldsThePreviousBytes) {
    writeBoard(kBoard);
    store.update(at("2025-01-31T09:05:07.250Z"), appendMessage("m1"));
    const std::string afterFirst = TestSupport::readText(store.boardURL());
    store.update(at("2025-01-31T09:05:08Z"), appendMessage("m2"));
    const auto names = namesIn(store.historyDir());
    ASSERT_EQ(names, (std::vector<std::string>{"20250131T090507250Z-iphone.json", "20250131T090508000Z-iphone.json"}));
    EXPECT_EQ(TestSupport::readText(store.historyDir() / names[0]), kBoard);
    EXPECT_EQ(TestSupport::readText(store.historyDir() / names[1]), afterFirst);
    EXPECT_EQ(TestSupport::modeOf(store.historyDir()), 0700u);
}

TEST_F(BoardFileTest, ABoardThatIsALinkKeepsItsTargetOutOfTheHistory) {
    // The rename replaces the link and leaves its target where it is, still writable through
    // its own name: the snapshot must be a copy, not another name of the target.
    TestSupport::writeText(home / "elsewhere.json", kBoard);
    fs::permissions(home / "elsewhere.json", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(home / "elsewhere.json", store.boardURL());
    store.update(at("2025-01-31T09:05:07.250Z"), appendMessage("m1"));
    TestSupport::writeText(home / "elsewhere.json", "changed in place");
    const auto names = namesIn(store.historyDir());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(TestSupport::readText(store.historyDir() / names[0]), kBoard);
    EXPECT_FALSE(fs::is_symlink(store.boardURL()));
    EXPECT_EQ(threadLength(Json::parse(TestSupport::readText(store.boardURL()))), 1u);
}

TEST_F(BoardFileTest, ABoardRewrittenUnderneathIsReadAgain) {
    writeBoard(kBoard);
    int rewrites = 0;
    store.beforeSwap = [&] {
        if (rewrites++ == 0) writeBoard(R"({"sections": [], "title": "Rewritten"})");
    };
    std::vector<std::string> titlesSeen;
    EXPECT_TRUE(store.update(at("2025-01-31T09:05:07Z"), BoardFile::Mutator([&](Json root) {
                                 titlesSeen.push_back(root["title"]);
                                 root["seen"] = true;
                                 return std::optional<Json>(root);
                             })));
    EXPECT_EQ(titlesSeen, (std::vector<std::string>{"Board", "Rewritten"}));
    const auto root = store.readRaw().root;
    EXPECT_EQ(root["title"], "Rewritten");
    EXPECT_EQ(root["seen"], true);
    const auto leftovers = namesIn(dir);
    EXPECT_EQ(std::count_if(leftovers.begin(), leftovers.end(),
                            [](const std::string& name) { return name.ends_with(".tmp"); }),
              0);
}

TEST_F(BoardFileTest, FiveLostRacesMakeTheUpdateBusy) {
    writeBoard(kBoard);
    int rewrites = 0;
    store.beforeSwap = [&] { writeBoard(R"({"sections": [], "n": )" + std::to_string(++rewrites) + "}"); };
    int calls = 0;
    EXPECT_EQ(kindOf([&] {
                  store.update(at("2025-01-31T09:05:07Z"), BoardFile::Mutator([&](Json root) {
                                   ++calls;
                                   return std::optional<Json>(root);
                               }));
              }),
              Kind::busy);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(rewrites, 5);
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"board.json", "board.json.lock"}))
        << "no temporary file and no snapshot of a lost race";
}

TEST_F(BoardFileTest, ALockHeldElsewhereMakesTheUpdateBusy) {
    writeBoard(kBoard);
    store.lockWait = 0.1;
    const auto statuses = TestSupport::inChildren(1, [&](int) {
        auto held = FileLock::acquire(store.boardURL(), 0);
        if (!held) return 1;
        bool called = false;
        std::thread waiter([&] {
            try {
                store.update(at("2025-01-31T09:05:07Z"), BoardFile::Mutator([&](Json root) {
                                 called = true;
                                 return std::optional<Json>(root);
                             }));
            } catch (const BoardFile::FileError& error) {
                if (error.kind == Kind::busy && !called) return;
            }
            called = true;
        });
        waiter.join();
        return called ? 2 : 0;
    });
    EXPECT_EQ(statuses, (std::vector<int>{0}));
    EXPECT_EQ(TestSupport::readText(store.boardURL()), kBoard);
}

TEST_F(BoardFileTest, MutatorErrorsEndTheUpdateWithoutRetrying) {
    writeBoard(kBoard);
    int calls = 0;
    EXPECT_THROW(store.update(at("2025-01-31T09:05:07Z"), BoardFile::Mutator([&](Json) -> std::optional<Json> {
                                  ++calls;
                                  throw std::invalid_argument("no");
                              })),
                 std::invalid_argument);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(FileLock::holdCount(store.boardURL()), 0);
    EXPECT_EQ(TestSupport::readText(store.boardURL()), kBoard);
}

TEST_F(BoardFileTest, ARootThatCannotBeWrittenIsCorrupt) {
    writeBoard(kBoard);
    EXPECT_EQ(kindOf([&] {
                  store.update(at("2025-01-31T09:05:07Z"), BoardFile::Mutator([](Json root) {
                                   root["title"] = std::string("\xff\xfe");
                                   return std::optional<Json>(root);
                               }));
              }),
              Kind::corrupt);
    EXPECT_EQ(TestSupport::readText(store.boardURL()), kBoard);
}

TEST_F(BoardFileTest, WriteIfUnchangedRefusesWhenTheBytesDiffer) {
    writeBoard(kBoard);
    EXPECT_FALSE(store.writeIfUnchanged("{\"sections\": []}", kBoard + " ", at("2025-01-31T09:05:07Z")));
    EXPECT_EQ(TestSupport::readText(store.boardURL()), kBoard);
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"board.json"}));
    fs::remove(store.boardURL());
    EXPECT_FALSE(store.writeIfUnchanged("{\"sections\": []}", kBoard, at("2025-01-31T09:05:07Z")))
        << "a vanished board is not replaced";
    EXPECT_FALSE(fs::exists(store.boardURL()));
}

TEST_F(BoardFileTest, AHistoryThatCannotBeWrittenDoesNotStopTheWrite) {
    writeBoard(kBoard);
    TestSupport::writeText(store.historyDir(), "a file where the folder belongs");
    EXPECT_TRUE(store.update(at("2025-01-31T09:05:07Z"), appendMessage("m1")));
    EXPECT_EQ(threadLength(store.readRaw().root), 1u);
}

TEST_F(BoardFileTest, AtomicWriteMakesMissingFoldersPrivate) {
    const auto target = home / "new" / "deeper" / "phone-actions.json";
    BoardFile::atomicWrite("[]", target);
    EXPECT_EQ(TestSupport::readText(target), "[]");
    EXPECT_EQ(TestSupport::modeOf(home / "new"), 0700u);
    EXPECT_EQ(TestSupport::modeOf(home / "new" / "deeper"), 0700u);
    BoardFile::atomicWrite("[1]", target);
    EXPECT_EQ(TestSupport::readText(target), "[1]");
    EXPECT_EQ(namesIn(home / "new" / "deeper"), (std::vector<std::string>{"phone-actions.json"}));
}

TEST_F(BoardFileTest, HistoryKeepsTheNewestFifty) {
    writeBoard(kBoard);
    const auto start = at("2025-01-31T09:05:07Z");
    for (int i = 0; i < 55; ++i) store.update(start + std::chrono::seconds(i), appendMessage("m" + std::to_string(i)));
    const auto names = namesIn(store.historyDir());
    ASSERT_EQ(names.size(), BoardFile::historyKeep);
    EXPECT_EQ(threadLength(Json::parse(TestSupport::readText(store.historyDir() / names.back()))), 54u);
    EXPECT_EQ(threadLength(Json::parse(TestSupport::readText(store.historyDir() / names.front()))), 5u);
}

TEST_F(BoardFileTest, ProcessesAddingMessagesAtOnceLoseNone) {
    writeBoard(kBoard);
    constexpr int children = 6;
    constexpr int perChild = 40;
    const auto statuses = TestSupport::inChildren(children, [&](int index) {
        BoardFile mine(dir);
        mine.lockWait = 30;
        for (int i = 0; i < perChild; ++i) {
            try {
                if (!mine.update(platform::Clock::now(), appendMessage(std::to_string(index) + "-" + std::to_string(i)))) {
                    return 2;
                }
            } catch (const std::exception&) {
                return 1;
            }
        }
        return 0;
    });
    EXPECT_EQ(statuses, std::vector<int>(children, 0));
    const auto root = store.readRaw().root;
    const auto board = Board::decode(root);
    ASSERT_TRUE(board);
    const BoardItem* topic = board->item("t1");
    ASSERT_NE(topic, nullptr);
    std::set<std::string> ids;
    for (const auto& message : topic->thread) ids.insert(message.id);
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(children * perChild));
    EXPECT_EQ(topic->thread.size(), static_cast<std::size_t>(children * perChild)) << "no message twice";
    EXPECT_EQ(root["goalsHiddenFromToday"], Json::array({"g1"}));
    EXPECT_EQ(namesIn(store.historyDir()).size(), BoardFile::historyKeep);
}

TEST_F(BoardFileTest, AWriterKilledBeforeTheSwapLeavesTheBoardAsItWas) {
    writeBoard(kBoard);
    const auto statuses = TestSupport::inChildren(1, [&](int) {
        BoardFile dying(dir);
        dying.beforeSwap = [] { ::_exit(9); };
        dying.update(at("2025-01-31T09:05:07Z"), appendMessage("lost"));
        return 0;
    });
    EXPECT_EQ(statuses, (std::vector<int>{9}));
    EXPECT_EQ(TestSupport::readText(store.boardURL()), kBoard);
    EXPECT_TRUE(store.update(at("2025-01-31T09:05:08Z"), appendMessage("m1"))) << "the dead writer's lock is gone";
}

TEST_F(BoardFileTest, WritersKilledAtAnyMomentNeverTearTheBoardOrLoseItsHistory) {
    writeBoard(kBoard);
    std::mt19937 random(12345);
    std::size_t previous = 0;
    // On a loaded machine a writer may not finish one write in a short round; further, longer
    // rounds run until at least one write has landed.
    for (int round = 0; round < 12 || (previous == 0 && round < 60); ++round) {
        const pid_t child = ::fork();
        if (child == 0) {
            BoardFile writer(dir);
            for (int i = 0;; ++i) writer.update(platform::Clock::now(), appendMessage(std::to_string(round) + "-" + std::to_string(i)));
        }
        const auto pause = round < 12 ? 2000 + random() % 20000 : 100000;
        std::this_thread::sleep_for(std::chrono::microseconds(pause));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        const auto root = store.readRaw().root;  // throws when torn
        const std::size_t length = threadLength(root);
        EXPECT_GE(length, previous);
        previous = length;
        const auto names = namesIn(store.historyDir());
        if (length == 0) continue;
        ASSERT_FALSE(names.empty());
        const auto newest = Json::parse(TestSupport::readText(store.historyDir() / names.back()));
        const std::size_t kept = threadLength(newest);
        EXPECT_TRUE(kept == length || kept + 1 == length) << "history " << kept << " for board " << length;
    }
    EXPECT_GT(previous, 0u);
}

}  // namespace
}  // namespace OstrelCore
