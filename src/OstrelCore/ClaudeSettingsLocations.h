#pragma once
// The Claude Code settings files of one person: the global file, and for each known project the
// shared project file and the file for this computer only, each with a name and a short path.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

struct ClaudeSettingsFile {
    enum class Scope { global, project, local };

    std::filesystem::path url;
    Scope scope = Scope::global;
    std::string name;
    std::string shortPath;

    std::string id() const { return url.string(); }
    bool operator==(const ClaudeSettingsFile&) const = default;
};

struct ClaudeSettingsLocations {
    std::filesystem::path claudeHome;  // the folder holding ".claude" (the person's home)
    std::vector<std::filesystem::path> projects;

    // The built-in project list: none.
    static std::vector<std::filesystem::path> defaultProjects() { return {}; }

    // The global file, then each project's shared and local files, in project order.
    std::vector<ClaudeSettingsFile> candidates() const;
    // The candidates that exist.
    std::vector<ClaudeSettingsFile> existing() const;
    // A settings path as a message names it ("~/" reads as claudeHome); absent for any other path.
    std::optional<std::filesystem::path> resolve(std::string_view path) const;
    // "app/.claude/settings.json" for "/work/app/.claude/settings.json"; a "~/" path unchanged.
    static std::string shortPath(std::string_view path);
    // (projects(fromConfig:); a member is already named projects.) The absolute folders of a project-list file's "projects"; the built-in list when none.
    static std::vector<std::filesystem::path> projectsFromConfig(const std::filesystem::path& url);

    bool operator==(const ClaudeSettingsLocations&) const = default;
};

}  // namespace OstrelCore
