#include "OstrelCore/ClaudeSettingsLocations.h"

#include "OstrelCore/ClaudePermission.h"
#include "platform/Json.h"
#include "platform/PrivateFile.h"
#include "platform/Text.h"

#include <system_error>

namespace OstrelCore {
using platform::trimSpacesAndTabs;

namespace {

namespace fs = std::filesystem;

}  // namespace

std::vector<ClaudeSettingsFile> ClaudeSettingsLocations::candidates() const {
    using Scope = ClaudeSettingsFile::Scope;
    std::vector<ClaudeSettingsFile> files = {
        {claudeHome / ".claude/settings.json", Scope::global, "Your Claude settings", "~/.claude/settings.json"}};
    for (const auto& project : projects) {
        auto folder = project;
        if (folder.has_filename() == false) folder = folder.parent_path();  // a trailing "/"
        const std::string name = folder.filename().string();
        files.push_back({project / ".claude/settings.json", Scope::project, name + " project",
                         name + "/.claude/settings.json"});
        files.push_back({project / ".claude/settings.local.json", Scope::local, name + ", this Mac only",
                         name + "/.claude/settings.local.json"});
    }
    return files;
}

std::vector<ClaudeSettingsFile> ClaudeSettingsLocations::existing() const {
    std::vector<ClaudeSettingsFile> files;
    for (auto& file : candidates()) {
        std::error_code error;
        if (fs::exists(file.url, error)) files.push_back(std::move(file));
    }
    return files;
}

std::optional<fs::path> ClaudeSettingsLocations::resolve(std::string_view path) const {
    const std::string trimmed = trimSpacesAndTabs(path);
    if (!ClaudePermission::isSettingsPath(trimmed)) return std::nullopt;
    if (platform::startsWith(trimmed, "~/")) return claudeHome / trimmed.substr(2);
    return fs::path(trimmed);
}

std::string ClaudeSettingsLocations::shortPath(std::string_view path) {
    const std::string trimmed = trimSpacesAndTabs(path);
    if (platform::startsWith(trimmed, "~/")) return trimmed;
    const fs::path file(trimmed);
    return file.parent_path().parent_path().filename().string() + "/.claude/" + file.filename().string();
}

std::vector<fs::path> ClaudeSettingsLocations::projectsFromConfig(const fs::path& fromConfig) {
    const auto fallback = defaultProjects();
    const auto bytes = platform::readFile(fromConfig);
    if (!bytes) return fallback;
    const auto json = platform::parseJson(*bytes);
    if (!json || !json->is_object()) return fallback;
    const auto list = json->find("projects");
    if (list == json->end() || !list->is_array()) return fallback;
    std::vector<fs::path> folders;
    for (const auto& entry : *list) {
        if (!entry.is_string()) return fallback;
    }
    for (const auto& entry : *list) {
        const std::string trimmed = trimSpacesAndTabs(entry.get<std::string>());
        if (platform::startsWith(trimmed, "/")) folders.emplace_back(trimmed);
    }
    return folders.empty() ? fallback : folders;
}

}  // namespace OstrelCore
