#pragma once
// profile.json in the support folder, beside board.json: the name of the person the system
// serves and two switches, the personal extras (maintainer tools) and the healthcare data
// guard. The migration builds the file once from what an earlier build kept in the user
// defaults and in its own code.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace OstrelCore {

struct OstrelProfile {
    using Path = std::filesystem::path;

    static constexpr int currentVersion = 1;
    static constexpr const char* fileName = "profile.json";

    int version = currentVersion;
    std::optional<std::string> name;  // as typed; may hold surrounding spaces
    bool personalExtras = false;
    bool healthcareGuard = false;

    struct Launch;

    static Path url(const Path& dir) { return dir / fileName; }
    // Whether the folder holds a board.json.
    static bool isExistingInstall(const Path& dir);
    // Version 1, no name, both switches equal to `existingInstall`.
    static OstrelProfile initial(bool existingInstall);
    // None when the file is missing, unreadable, no JSON or not an object; every key that is
    // missing or of another type reads as its default.
    static std::optional<OstrelProfile> load(const Path& dir);
    // The stored profile, else the initial one for the folder. Writes nothing.
    static OstrelProfile effective(const Path& dir);
    // The stored profile, else the initial one, saved at once (a failed save is ignored).
    static Launch resolveOnLaunch(const Path& dir);

    // Pretty-printed with sorted keys, "name" left out when there is none.
    std::string encoded() const;
    // Creates the folder and replaces profile.json in one step. Throws the file system's error.
    void save(const Path& dir) const;
    // The name trimmed of white space and line breaks; none when nothing remains.
    std::optional<std::string> displayName() const;

    bool operator==(const OstrelProfile&) const = default;
};

// The profile and whether this launch carried an existing install over.
struct OstrelProfile::Launch {
    OstrelProfile profile;
    bool migratedExistingInstall = false;
    bool operator==(const Launch&) const = default;
};

// What the earlier build used without asking.
struct OstrelPreviousDefaults {
    std::string name;
    std::string dictationLocale;  // a locale identifier
    std::string projectFolder;    // relative to the home folder

    bool operator==(const OstrelPreviousDefaults&) const = default;
};

namespace OstrelProfileMigration {

inline constexpr const char* nameKey = "profileName";
inline constexpr const char* dictationLocaleKey = "dictationLocale";
inline constexpr const char* projectsFileName = "claude-projects.json";

// The application's user defaults, as far as the migration reads and writes them: text values
// by key.
class Defaults {
public:
    virtual ~Defaults() = default;
    // None when the key holds no text.
    virtual std::optional<std::string> string(const std::string& key) const = 0;
    virtual void set(const std::string& key, const std::string& value) = 0;
};

// Defaults held in memory.
class MemoryDefaults : public Defaults {
public:
    std::map<std::string, std::string> values;

    std::optional<std::string> string(const std::string& key) const override;
    void set(const std::string& key, const std::string& value) override { values[key] = value; }
};

// Carries an earlier install over once: true when the folder held a board.json and no
// readable profile. Does nothing once profile.json reads well. Never throws.
bool run(const std::filesystem::path& dir, Defaults& defaults, const std::filesystem::path& home,
         const OstrelPreviousDefaults& previous);

}  // namespace OstrelProfileMigration

}  // namespace OstrelCore
