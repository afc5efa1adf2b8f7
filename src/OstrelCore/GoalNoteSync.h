#pragma once
// The two-way sync between the goals' context items on the board and one Markdown note per
// goal in the person's notes folder: where the folder is, the board's link to the notes, the
// scan that finds each goal's note, the state file that remembers the last synced items (the
// base of the three-way merge), and the run itself. The run changes the raw board it is
// handed; the caller holds the board lock, writes the board and only then commits the state.
#include "OstrelCore/GoalNotes.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace OstrelCore {

// The board's record of where the goal notes live (root key "goalNotes").
struct GoalNotesLink {
    std::string vault;   // name of the vault folder
    std::string folder;  // the Goals folder relative to the vault, "/"-joined
    std::map<std::string, std::string> files;  // goal id to note file name

    bool operator==(const GoalNotesLink&) const = default;

    platform::Json dict() const;
    // All three keys with their exact types, or nothing.
    static std::optional<GoalNotesLink> fromJson(const platform::Json& json);
    // A link that opens the goal's note in the notes application; none for a goal without a note.
    std::optional<std::string> openURL(const std::string& goal) const;
    static std::optional<std::string> obsidianOpen(const std::vector<std::pair<std::string, std::string>>& pairs);
};

class GoalNoteSync {
public:
    static constexpr std::string_view envKey = "OSTREL_OBSIDIAN_CONTEXT_DIR";
    static constexpr std::string_view settingKey = "goalNotesFolder";
    static constexpr std::string_view defaultRelative =
        "Library/Mobile Documents/com~apple~CloudDocs/AI Memory/Velmo Morvath Memory/Contexto Claude";

    struct Entry {
        std::string file;
        std::vector<GoalNoteItem> items;
        bool operator==(const Entry&) const = default;
    };
    struct State {
        std::map<std::string, Entry> goals;
        bool operator==(const State&) const = default;
        platform::Json toJson() const;
        static std::optional<State> fromJson(const platform::Json& json);
    };
    struct Index {
        std::map<std::string, std::string> files;
        std::map<std::string, std::vector<std::string>> duplicates;
        std::vector<std::string> unready;
        bool operator==(const Index&) const = default;
    };
    struct VaultFolder {
        std::string vault;
        std::string folder;
        bool operator==(const VaultFolder&) const = default;
    };
    struct Report {
        bool boardChanged = false;
        std::vector<std::string> notesWritten;
        int overflow = 0;
        std::map<std::string, std::string> files;
        std::vector<std::string> skipped;
        bool deferred = false;
        std::optional<std::string> pendingState;
    };
    enum class CommitState { No, Yes };
    using Log = std::function<void(const std::string&)>;

    std::filesystem::path contextDir;
    std::filesystem::path stateURL;
    double settle = 0;  // seconds a note must rest after a change before it is read

    GoalNoteSync(std::filesystem::path contextDir, std::filesystem::path stateURL, double settle = 0);

    // The notes folder: the environment's value, else the setting, else the default under the
    // home folder; nothing when the chosen path is no existing folder.
    static std::optional<std::filesystem::path> resolveContextDir(const std::map<std::string, std::string>& env,
                                                                  const std::optional<std::string>& setting,
                                                                  const std::filesystem::path& home);
    std::filesystem::path goalsDir() const;
    VaultFolder link() const;
    Index index(const std::map<std::string, std::string>& prefer) const;

    static std::optional<std::string> read(const std::filesystem::path& note);
    static std::string day(platform::TimePoint date);
    // Removes the board's link to the notes; true when there was one.
    static bool unpublish(platform::Json& root);

    State readState() const;
    static std::optional<std::string> encode(const State& state);
    void writeState(const std::string& bytes) const;

    Report run(platform::Json& root, platform::TimePoint now, const GoalNotes::IdMaker& newId = GoalNotes::freshId,
               CommitState commitState = CommitState::No, const Log& log = {}) const;
    void commit(const Report& report) const;
};

}  // namespace OstrelCore
