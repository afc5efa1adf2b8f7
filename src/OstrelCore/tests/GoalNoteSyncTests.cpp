#include "OstrelCore/GoalNoteSync.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace OstrelCore {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using TestSupport::TempDir;
using TestSupport::readText;
using TestSupport::writeText;

const auto kNow = TestSupport::at("2026-03-04T12:00:00.000Z");

GoalNotes::IdMaker counter() {
    auto next = std::make_shared<int>(0);
    return [next] { return "n" + std::to_string(++*next); };
}

Json role(const std::string& id, const std::string& name, Json context = Json::array()) {
    return Json{{"id", id}, {"name", name}, {"context", std::move(context)}};
}

Json boardWith(std::vector<Json> roles) {
    Json array = Json::array();
    for (auto& r : roles) array.push_back(std::move(r));
    return Json{{"fleet", {{"roles", array}}}};
}

Json rawNote(const std::string& id, const std::string& text) { return Json{{"id", id}, {"kind", "note"}, {"text", text}}; }

std::string noteText(const std::string& goal, const std::string& bullets) {
    return "---\ntipo: goal\ngoal: " + goal + "\nfecha: 2026-03-01\n---\n# T\n\n## Context\n" + bullets;
}

ino_t inodeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_ino;
}

void setModified(const fs::path& path, platform::TimePoint when) {
    fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
}

// A vault under a temporary folder: <tmp>/Vault/Notes with its Goals folder.
struct Vault {
    TempDir dir;
    fs::path notes = dir / "Vault/Notes";
    fs::path goals = notes / "Goals";
    fs::path state = dir / "support/goal-notes.json";
    std::vector<std::string> lines;
    Vault() { fs::create_directories(notes); }
    GoalNoteSync sync(double settle = 0) const { return GoalNoteSync(notes, state, settle); }
    GoalNoteSync::Report run(Json& root, double settle = 0, GoalNoteSync::CommitState commit = GoalNoteSync::CommitState::Yes,
                             platform::TimePoint now = kNow) {
        return sync(settle).run(root, now, counter(), commit, [this](const std::string& line) { lines.push_back(line); });
    }
};

TEST(GoalNoteSyncFolder, ChoosesTheNotesFolder) {
    TempDir home;
    fs::create_directories(home / "My Notes");
    fs::create_directories(home / "Setting");
    const auto def = home.path() / std::string(GoalNoteSync::defaultRelative);
    const std::string env(GoalNoteSync::envKey);
    struct Case {
        std::string what;
        std::map<std::string, std::string> env;
        std::optional<std::string> setting;
        bool makeDefault = false;
        std::optional<fs::path> expected;
    };
    const std::vector<Case> cases = {
        {"tilde path with spaces around", {{env, "  ~/My Notes\t"}}, std::nullopt, false, home / "My Notes"},
        {"missing env folder hides the setting", {{env, (home / "nowhere").string()}}, (home / "Setting").string(), false,
         std::nullopt},
        {"blank env falls to the setting", {{env, "   "}}, (home / "Setting").string(), false, home / "Setting"},
        {"nothing set, no default folder", {{env, " "}}, std::nullopt, false, std::nullopt},
        {"nothing set, default folder exists", {}, std::string("\t"), true, def},
        {"a file is no folder", {{env, (home / "file").string()}}, std::nullopt, false, std::nullopt},
    };
    writeText(home / "file", "x");
    for (const auto& c : cases) {
        if (c.makeDefault) fs::create_directories(def);
        EXPECT_EQ(GoalNoteSync::resolveContextDir(c.env, c.setting, home.path()), c.expected) << c.what;
    }
}

TEST(GoalNoteSyncFolder, VaultAndFolderOfTheLink) {
    struct Case {
        std::string what;
        std::string marker;  // where ".obsidian" is, relative to the temporary folder; empty for nowhere
        std::string vault;
        std::string folder;
    };
    const std::vector<Case> cases = {
        {"vault two levels up", "A/.obsidian", "A", "Vault/Notes/Goals"},
        {"vault is the notes folder", "A/Vault/Notes/.obsidian", "Notes", "Goals"},
        {"no vault marker", "", "Vault", "Notes/Goals"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fs::create_directories(dir / "A/Vault/Notes");
        if (!c.marker.empty()) fs::create_directories(dir / c.marker);
        const GoalNoteSync sync(dir / "A/Vault/Notes/", dir / "state.json");
        EXPECT_EQ(sync.link(), (GoalNoteSync::VaultFolder{c.vault, c.folder})) << c.what;
    }
}

TEST(GoalNoteSyncFolder, OpenLinks) {
    EXPECT_EQ(GoalNotesLink::obsidianOpen({{"path", "/home/a b/Notes/Plan ü.md"}, {"x_y", "1&2"}}),
              "obsidian://open?path=/home/a%20b/Notes/Plan%20ü.md&x_y=1%262");
    // Names are copied as they are, so one that breaks the address gives no link at all.
    EXPECT_EQ(GoalNotesLink::obsidianOpen({{"x y", "1"}}), std::nullopt);
    const GoalNotesLink link{"Vault", "Notes/Goals", {{"g1", "Ship it.md"}}};
    EXPECT_EQ(link.openURL("g1"), "obsidian://open?vault=Vault&file=Notes/Goals/Ship%20it.md");
    EXPECT_EQ(link.openURL("g2"), std::nullopt);
    EXPECT_EQ((GoalNotesLink{"V", "", {{"g1", "a.md"}}}).openURL("g1"), "obsidian://open?vault=V&file=a.md");

    EXPECT_EQ(GoalNotesLink::fromJson(link.dict()), link);
    for (const auto& bad : {Json{{"vault", "V"}, {"folder", "F"}}, Json{{"vault", "V"}, {"folder", 1}, {"files", Json::object()}},
                            Json{{"vault", "V"}, {"folder", "F"}, {"files", {{"g", 2}}}}}) {
        EXPECT_EQ(GoalNotesLink::fromJson(bad), std::nullopt) << bad.dump();
    }

    Json root{{"goalNotes", link.dict()}, {"fleet", Json::object()}};
    EXPECT_TRUE(GoalNoteSync::unpublish(root));
    EXPECT_EQ(root, (Json{{"fleet", Json::object()}}));
    EXPECT_FALSE(GoalNoteSync::unpublish(root));
}

TEST(GoalNoteSyncFolder, ScanFindsNotesByTheirGoalKey) {
    Vault vault;
    fs::create_directories(vault.goals);
    writeText(vault.goals / "b.md", noteText("g1", ""));
    writeText(vault.goals / "a.md", noteText("g1", ""));
    writeText(vault.goals / "c.md", noteText("g2", ""));
    writeText(vault.goals / "empty.md", noteText("", ""));
    writeText(vault.goals / "plain.txt", noteText("g3", ""));
    writeText(vault.goals / ".d.md.icloud", "");
    writeText(vault.goals / "bad.md", std::string("\xff\xfe", 2));

    const auto sync = vault.sync();
    auto index = sync.index({});
    EXPECT_EQ(index.files, (std::map<std::string, std::string>{{"g1", "a.md"}, {"g2", "c.md"}}));
    EXPECT_EQ(index.duplicates, (std::map<std::string, std::vector<std::string>>{{"g1", {"b.md"}}}));
    EXPECT_EQ(index.unready, (std::vector<std::string>{"d.md", "bad.md"}));

    index = sync.index({{"g1", "b.md"}});
    EXPECT_EQ(index.files.at("g1"), "b.md");
    EXPECT_EQ(index.duplicates.at("g1"), (std::vector<std::string>{"a.md"}));

    EXPECT_EQ(GoalNoteSync(vault.dir / "missing", vault.state).index({}), GoalNoteSync::Index{});
}

TEST(GoalNoteSyncFolder, StateFile) {
    Vault vault;
    const auto sync = vault.sync();
    EXPECT_EQ(sync.readState(), GoalNoteSync::State{});  // no file

    const GoalNoteSync::State state{{{"g1", {"Ship.md", {GoalNoteItem("a", "note", std::nullopt, "A", std::nullopt, {})}}}}};
    const auto bytes = GoalNoteSync::encode(state);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, R"({"goals":{"g1":{"file":"Ship.md","items":[{"id":"a","kind":"note","readBy":[],"text":"A"}]}}})");
    sync.writeState(*bytes);  // makes the missing parent folder
    EXPECT_EQ(sync.readState(), state);
    const auto first = inodeOf(vault.state);
    sync.writeState(*bytes);
    EXPECT_EQ(inodeOf(vault.state), first);

    for (const std::string content : {"{}", "{\"goals\":{\"g1\":{\"file\":\"a.md\"}}}", "not json",
                                      "{\"goals\":{\"g1\":{\"file\":\"../../.profile\",\"items\":[]}}}",
                                      "{\"goals\":{\"g1\":{\"file\":\"..\",\"items\":[]}}}",
                                      "{\"goals\":{\"g1\":{\"file\":\"a.md\",\"items\":[]},\"g2\":3}}"}) {
        writeText(vault.state, content);
        EXPECT_EQ(sync.readState(), GoalNoteSync::State{}) << content;
    }

    // A state file that no longer reads is kept aside when a new one replaces it.
    writeText(vault.state, "{\"goals\": damaged");
    sync.writeState(*bytes);
    EXPECT_EQ(readText(vault.state), *bytes);
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(vault.state.parent_path())) {
        if (entry.path().filename().string().rfind("goal-notes.json.damaged-", 0) == 0) {
            ++aside;
            EXPECT_EQ(readText(entry.path()), "{\"goals\": damaged");
        }
    }
    EXPECT_EQ(aside, 1);
}

TEST(GoalNoteSyncRun, CreatesNotesForNewGoals) {
    Vault vault;
    auto root = boardWith({role("g1", "Ship it", Json::array({rawNote("a", "Call the bank")})), role("g2", "Ship it"),
                           Json{{"id", ""}}, Json{{"id", "g3"}}});
    const auto report = vault.run(root);
    EXPECT_TRUE(report.boardChanged);
    EXPECT_EQ(report.notesWritten, (std::vector<std::string>{"Ship it.md", "Ship it 2.md", "g3.md"}));
    EXPECT_EQ(report.files,
              (std::map<std::string, std::string>{{"g1", "Ship it.md"}, {"g2", "Ship it 2.md"}, {"g3", "g3.md"}}));
    EXPECT_EQ(readText(vault.goals / "Ship it.md"),
              "---\ntipo: goal\ngoal: g1\nfecha: " + GoalNoteSync::day(kNow) +
                  "\n---\n# Ship it\n\n## Context\n- Call the bank <!-- id:a -->\n");
    EXPECT_EQ(root["goalNotes"], (Json{{"vault", "Vault"}, {"folder", "Notes/Goals"},
                                       {"files", {{"g1", "Ship it.md"}, {"g2", "Ship it 2.md"}, {"g3", "g3.md"}}}}));
    EXPECT_FALSE(root["fleet"].contains("updatedAt"));  // no context changed
    EXPECT_TRUE(vault.lines.empty());
}

TEST(GoalNoteSyncRun, SecondRunWithoutEditsChangesNothing) {
    Vault vault;
    auto root = boardWith({role("g1", "Ship", Json::array({rawNote("a", "A")}))});
    const auto first = vault.run(root);
    const auto before = root;
    const auto second = vault.run(root);
    EXPECT_FALSE(second.boardChanged);
    EXPECT_TRUE(second.notesWritten.empty());
    EXPECT_EQ(second.pendingState, first.pendingState);
    EXPECT_EQ(root, before);
}

TEST(GoalNoteSyncRun, EditsInTheNoteFlowIntoTheBoard) {
    Vault vault;
    auto extraKey = rawNote("a", "A");
    extraKey["addedBy"] = "claude";
    auto root = boardWith({role("g1", "Ship", Json::array({extraKey, rawNote("b", "B")}))});
    vault.run(root);
    const auto path = vault.goals / "Ship.md";
    auto text = readText(path);
    const auto at = text.find("- B <!-- id:b -->\n");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string("- B <!-- id:b -->\n").size(), "- B edited <!-- id:b -->\n- New line\n");
    writeText(path, text);

    const auto report = vault.run(root, 0, GoalNoteSync::CommitState::Yes, kNow + std::chrono::hours(1));
    EXPECT_TRUE(report.boardChanged);
    const auto& g1 = root["fleet"]["roles"][0];
    EXPECT_EQ(g1["context"], Json::array({extraKey, rawNote("b", "B edited"), rawNote("n1", "New line")}));
    const auto stamp = platform::stampMillis(kNow + std::chrono::hours(1));
    EXPECT_EQ(g1["updatedAt"], stamp);
    EXPECT_EQ(root["fleet"]["updatedAt"], stamp);
    EXPECT_EQ(report.notesWritten, (std::vector<std::string>{"Ship.md"}));  // the new line got its id
    EXPECT_NE(readText(path).find("- New line <!-- id:n1 -->"), std::string::npos);

    // The note deletes an item the board did not change: it leaves the board.
    text = readText(path);
    text.erase(text.find("- B edited <!-- id:b -->\n"), std::string("- B edited <!-- id:b -->\n").size());
    writeText(path, text);
    vault.run(root);
    EXPECT_EQ(root["fleet"]["roles"][0]["context"], Json::array({extraKey, rawNote("n1", "New line")}));
}

TEST(GoalNoteSyncRun, StateWaitsForCommitWhenAsked) {
    Vault vault;
    auto root = boardWith({role("g1", "Ship")});
    const auto report = vault.run(root, 0, GoalNoteSync::CommitState::No);
    EXPECT_FALSE(fs::exists(vault.state));
    ASSERT_TRUE(report.pendingState);
    vault.sync().commit(report);
    EXPECT_EQ(readText(vault.state), *report.pendingState);
}

TEST(GoalNoteSyncRun, NotesChangedMomentsAgoWait) {
    struct Case {
        std::string what;
        double offset;  // seconds from the note's modification to the run
        bool deferred;
    };
    const std::vector<Case> cases = {
        {"changed 0.2 s ago", 0.2, true},
        {"changed 1 s ago", 1.0, false},
        {"modified 120 s in the future", -120.0, false},
    };
    for (const auto& c : cases) {
        Vault vault;
        auto root = boardWith({role("g1", "Ship", Json::array({rawNote("a", "A")}))});
        vault.run(root);
        const auto path = vault.goals / "Ship.md";
        writeText(path, readText(path) + "- added\n");
        setModified(path, kNow);
        const auto stateBefore = readText(vault.state);
        const auto report = vault.run(root, 0.5, GoalNoteSync::CommitState::No, platform::addSeconds(kNow, c.offset));
        EXPECT_EQ(report.deferred, c.deferred) << c.what;
        EXPECT_EQ(report.skipped, c.deferred ? std::vector<std::string>{"g1"} : std::vector<std::string>{}) << c.what;
        EXPECT_EQ(root["fleet"]["roles"][0]["context"].size(), c.deferred ? 1u : 2u) << c.what;
        EXPECT_EQ(report.files.at("g1"), "Ship.md") << c.what;
        if (c.deferred) {
            EXPECT_EQ(report.pendingState, stateBefore) << c.what;
        }
        EXPECT_TRUE(vault.lines.empty()) << c.what;
    }
}

TEST(GoalNoteSyncRun, UnreadyNotesHoldBackGoalsWithoutANote) {
    Vault vault;
    auto root = boardWith({role("g1", "One", Json::array({rawNote("a", "A")})), role("g2", "Two")});
    fs::create_directories(vault.goals);
    writeText(vault.goals / "One.md", noteText("g1", "- A <!-- id:a -->\n"));
    writeText(vault.goals / ".Two.md.icloud", "");
    const auto report = vault.run(root);
    EXPECT_EQ(report.skipped, (std::vector<std::string>{"g2"}));
    EXPECT_EQ(vault.lines, (std::vector<std::string>{"goal g2: a note in the folder can't be read yet; left as it is"}));
    EXPECT_FALSE(fs::exists(vault.goals / "Two.md"));
    EXPECT_EQ(report.files, (std::map<std::string, std::string>{{"g1", "One.md"}}));
}

TEST(GoalNoteSyncRun, RecordedNoteThatCannotBeReadIsLeftAlone) {
    Vault vault;
    auto root = boardWith({role("g1", "One", Json::array({rawNote("a", "A")}))});
    vault.run(root);
    const auto path = vault.goals / "One.md";
    writeText(path, std::string("\xff\xfe", 2));
    const auto report = vault.run(root);
    EXPECT_EQ(report.skipped, (std::vector<std::string>{"g1"}));
    EXPECT_EQ(vault.lines, (std::vector<std::string>{"goal g1: its note can't be read yet; left as it is"}));
    EXPECT_EQ(readText(path), std::string("\xff\xfe", 2));
    EXPECT_EQ(vault.sync().readState().goals.at("g1").items.size(), 1u);
}

TEST(GoalNoteSyncRun, RecordedNoteWithoutGoalKeyStaysTheGoalsNote) {
    Vault vault;
    auto root = boardWith({role("g1", "One", Json::array({rawNote("a", "A")}))});
    vault.run(root);
    fs::rename(vault.goals / "One.md", vault.goals / "Renamed.md");
    auto r = vault.run(root);  // found by its goal key under the new name
    EXPECT_EQ(r.files.at("g1"), "Renamed.md");
    writeText(vault.goals / "Renamed.md", "Just text\n\n## Context\n- A <!-- id:a -->\n");
    r = vault.run(root);
    EXPECT_EQ(r.files.at("g1"), "Renamed.md");
    EXPECT_EQ(readText(vault.goals / "Renamed.md"),
              "---\ntipo: goal\ngoal: g1\nfecha: " + GoalNoteSync::day(kNow) +
                  "\n---\nJust text\n\n## Context\n- A <!-- id:a -->\n");
    EXPECT_FALSE(fs::exists(vault.goals / "One.md"));
}

TEST(GoalNoteSyncRun, DuplicatesOverLongEditsAndOverflow) {
    Vault vault;
    Json context = Json::array();
    for (int i = 0; i < 20; ++i) context.push_back(rawNote("b" + std::to_string(i), "item " + std::to_string(i)));
    auto root = boardWith({role("g1", "One", context)});
    vault.run(root);
    const auto path = vault.goals / "One.md";
    auto text = readText(path);
    const std::string old = "- item 0 <!-- id:b0 -->";
    text.replace(text.find(old), old.size(), "- " + std::string(201, 'x') + " <!-- id:b0 -->");
    writeText(path, text + "- extra one\n- extra two\n");
    writeText(vault.goals / "Copy.md", noteText("g1", ""));

    const auto report = vault.run(root);
    EXPECT_EQ(report.overflow, 2);
    EXPECT_EQ(root["fleet"]["roles"][0]["context"], context);
    EXPECT_EQ(vault.lines, (std::vector<std::string>{
                               "goal g1: 1 other note(s) name this goal (Copy.md); only One.md is synced",
                               "goal g1: the edit to b0 is over the limits (text 200, url 300); the board keeps the earlier text",
                               "goal g1: 2 context line(s) over the 20-item limit stay in the note",
                           }));
    const auto written = readText(path);
    EXPECT_NE(written.find("- item 0 <!-- id:b0 -->\n"), std::string::npos);
    EXPECT_NE(written.find("- extra one\n- extra two\n- " + std::string(201, 'x')), std::string::npos);
    EXPECT_EQ(readText(vault.goals / "Copy.md"), noteText("g1", ""));
}

TEST(GoalNoteSyncRun, FailedNoteWriteKeepsTheLastBase) {
    Vault vault;
    // Twenty family emoji: twenty characters, but a file name longer than the system allows.
    std::string title;
    for (int i = 0; i < 20; ++i) title += "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    const auto name = GoalNotes::fileName(title);
    ASSERT_EQ(name, title + ".md");
    const GoalNoteSync::State state{{{"g1", {name, {GoalNoteItem("a", "note", std::nullopt, "A", std::nullopt, {})}}}}};
    fs::create_directories(vault.state.parent_path());
    writeText(vault.state, *GoalNoteSync::encode(state));

    auto root = boardWith({role("g1", title, Json::array({rawNote("a", "A"), rawNote("b", "B")}))});
    const auto report = vault.run(root, 0, GoalNoteSync::CommitState::No);
    EXPECT_EQ(vault.lines, (std::vector<std::string>{"goal g1: could not write its note (" +
                                                     std::string(std::strerror(ENAMETOOLONG)) + ")"}));
    EXPECT_TRUE(report.notesWritten.empty());
    EXPECT_EQ(report.pendingState, GoalNoteSync::encode(state));  // the board's new item stays new next time
    EXPECT_TRUE(report.files.empty());
    EXPECT_TRUE(fs::is_empty(vault.goals));  // no temporary file left behind
}

TEST(GoalNoteSyncRun, NoGoals) {
    Vault vault;
    Json root{{"goalNotes", "stale"}};
    const auto report = vault.run(root);
    EXPECT_FALSE(fs::exists(vault.goals));
    EXPECT_TRUE(report.boardChanged);
    EXPECT_EQ(root["goalNotes"], (Json{{"vault", "Vault"}, {"folder", "Notes/Goals"}, {"files", Json::object()}}));
    EXPECT_FALSE(vault.run(root).boardChanged);
}

}  // namespace
}  // namespace OstrelCore
