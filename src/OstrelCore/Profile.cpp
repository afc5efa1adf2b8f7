#include "OstrelCore/Profile.h"

#include "OstrelCore/AtomicFile.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/PrivateFile.h"
#include "platform/Text.h"

#include <exception>
#include <system_error>

namespace OstrelCore {

namespace fs = std::filesystem;
using platform::Json;

namespace {

bool fileExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// Creates the folder (keeping the mode of folders that exist) and replaces the file in one step.
void writeInto(const fs::path& dir, const fs::path& target, const std::string& bytes) {
    AtomicFile::createPrivateFolders(dir);
    platform::writeFileAtomically(target, bytes);
}

}  // namespace

bool OstrelProfile::isExistingInstall(const Path& dir) { return fileExists(dir / "board.json"); }

OstrelProfile OstrelProfile::initial(bool existingInstall) {
    OstrelProfile profile;
    profile.personalExtras = existingInstall;
    profile.healthcareGuard = existingInstall;
    return profile;
}

std::optional<OstrelProfile> OstrelProfile::load(const Path& dir) {
    const auto data = platform::readFile(url(dir));
    if (!data) return std::nullopt;
    const auto json = platform::parseJson(*data);
    if (!json || !json->is_object()) return std::nullopt;

    OstrelProfile profile;
    const auto version = json->find("version");
    if (version != json->end() && version->is_number_integer()) {
        // A number that does not fit reads as the default, like any other wrong value.
        try {
            profile.version = version->get<int>();
        } catch (const std::exception&) {
        }
    }
    profile.name = platform::stringMember(*json, "name");
    profile.personalExtras = platform::boolMember(*json, "personalExtras").value_or(false);
    profile.healthcareGuard = platform::boolMember(*json, "healthcareGuard").value_or(false);
    return profile;
}

OstrelProfile OstrelProfile::effective(const Path& dir) {
    if (auto profile = load(dir)) return *profile;
    return initial(isExistingInstall(dir));
}

OstrelProfile::Launch OstrelProfile::resolveOnLaunch(const Path& dir) {
    if (auto profile = load(dir)) return Launch{*profile, false};
    const bool existing = isExistingInstall(dir);
    const auto profile = initial(existing);
    try {
        profile.save(dir);
    } catch (const std::exception& error) {
        platform::log::warning("profile", std::string("could not save the initial profile, the next launch tries again: ") +
                           error.what());
    }
    return Launch{profile, existing};
}

std::string OstrelProfile::encoded() const {
    Json json = {{"version", version}, {"personalExtras", personalExtras}, {"healthcareGuard", healthcareGuard}};
    if (name) json["name"] = *name;
    return platform::writeJson(json, platform::JsonLayout::Pretty);
}

void OstrelProfile::save(const Path& dir) const { writeInto(dir, url(dir), encoded()); }

std::optional<std::string> OstrelProfile::displayName() const {
    if (!name) return std::nullopt;
    auto trimmed = platform::trimWhitespaceAndNewlines(*name);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

namespace OstrelProfileMigration {

std::optional<std::string> MemoryDefaults::string(const std::string& key) const {
    const auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

namespace {

// Saves without failing: a profile that cannot be saved is simply missing at the next launch,
// when the migration runs again.
void saveQuietly(const OstrelProfile& profile, const fs::path& dir) {
    try {
        profile.save(dir);
    } catch (const std::exception& error) {
        platform::log::warning("profile", std::string("migration: could not save profile.json: ") + error.what());
    }
}

std::string projectPath(const fs::path& home, const std::string& folder) {
    auto path = (home / folder).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

void writeProjectList(const fs::path& dir, const fs::path& home, const std::string& folder) {
    const auto target = dir / projectsFileName;
    if (fileExists(target)) return;
    try {
        const Json list = {{"projects", Json::array({projectPath(home, folder)})}};
        writeInto(dir, target, platform::writeJson(list, platform::JsonLayout::Pretty));
    } catch (const std::exception& error) {
        platform::log::warning("profile", std::string("migration: could not write claude-projects.json: ") + error.what());
    }
}

}  // namespace

bool run(const fs::path& dir, Defaults& defaults, const fs::path& home, const OstrelPreviousDefaults& previous) {
    try {
        if (OstrelProfile::load(dir)) return false;
        const bool existing = OstrelProfile::isExistingInstall(dir);
        auto profile = OstrelProfile::initial(existing);
        saveQuietly(profile, dir);
        if (!existing) return false;

        auto name = platform::trimHorizontalWhitespace(defaults.string(nameKey).value_or(""));
        if (name.empty()) {
            name = previous.name;
            defaults.set(nameKey, previous.name);
        }
        profile.name = name;
        saveQuietly(profile, dir);

        if (!defaults.string(dictationLocaleKey)) defaults.set(dictationLocaleKey, previous.dictationLocale);
        writeProjectList(dir, home, previous.projectFolder);
        return true;
    } catch (const std::exception& error) {
        platform::log::warning("profile", std::string("migration: stopped: ") + error.what());
        return false;
    }
}

}  // namespace OstrelProfileMigration

}  // namespace OstrelCore
