#include "OstrelCore/Profile.h"

#include "TestSupport/TestSupport.h"
#include "platform/Json.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace OstrelCore {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using OstrelProfileMigration::MemoryDefaults;
using TestSupport::readText;
using TestSupport::TempDir;
using TestSupport::writeText;

const OstrelPreviousDefaults previous{"Velmo", "es-ES", "Projects/quellit"};

OstrelProfile profileWith(std::optional<std::string> name, bool extras, bool guard) {
    OstrelProfile profile;
    profile.name = std::move(name);
    profile.personalExtras = extras;
    profile.healthcareGuard = guard;
    return profile;
}

std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ProfileTest, LoadIsLenientKeyByKey) {
    const struct {
        const char* what;
        std::string text;
        std::optional<OstrelProfile> expected;
    } cases[] = {
        {"empty object", "{}", profileWith(std::nullopt, false, false)},
        {"version as text", R"({"version":"2","name":"Ana"})", profileWith("Ana", false, false)},
        {"switch as text", R"({"personalExtras":"yes","healthcareGuard":true})", profileWith(std::nullopt, false, true)},
        {"name of another type", R"({"name":5,"personalExtras":true})", profileWith(std::nullopt, true, false)},
        {"list", "[1,2]", std::nullopt},
        {"no JSON", "not json", std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeText(dir / "profile.json", c.text);
        EXPECT_EQ(OstrelProfile::load(dir.path()), c.expected) << c.what;
    }
    TempDir empty;
    EXPECT_EQ(OstrelProfile::load(empty.path()), std::nullopt);
}

TEST(ProfileTest, LoadKeepsAStoredVersion) {
    TempDir dir;
    writeText(dir / "profile.json", R"({"version":3,"name":" Ana "})");
    auto expected = profileWith(" Ana ", false, false);
    expected.version = 3;
    EXPECT_EQ(OstrelProfile::load(dir.path()), expected);
}

TEST(ProfileTest, SaveWritesSortedPrettyJsonAndRoundTrips) {
    TempDir dir;
    const auto folder = dir / "support" / "Ostrel";
    const auto named = profileWith("Ana", true, false);
    named.save(folder);
    EXPECT_EQ(readText(folder / "profile.json"),
              "{\n  \"healthcareGuard\": false,\n  \"name\": \"Ana\",\n  \"personalExtras\": true,\n  \"version\": 1\n}");
    EXPECT_EQ(OstrelProfile::load(folder), named);

    profileWith(std::nullopt, false, true).save(folder);
    const auto stored = platform::parseJson(readText(folder / "profile.json"));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->contains("name"));
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"profile.json"});
}

TEST(ProfileTest, SaveThrowsWhenTheFolderCannotBeMade) {
    TempDir dir;
    writeText(dir / "blocker", "a file, not a folder");
    EXPECT_ANY_THROW(profileWith("Ana", false, false).save(dir / "blocker" / "Ostrel"));
}

TEST(ProfileTest, EffectiveReadsWithoutWriting) {
    const struct {
        const char* what;
        std::optional<std::string> board;
        std::optional<std::string> profile;
        OstrelProfile expected;
    } cases[] = {
        {"empty folder", std::nullopt, std::nullopt, profileWith(std::nullopt, false, false)},
        {"existing install", "{}", std::nullopt, profileWith(std::nullopt, true, true)},
        {"undecodable profile, existing install", "{}", "[]", profileWith(std::nullopt, true, true)},
        {"stored profile wins", "{}", R"({"name":"Ana"})", profileWith("Ana", false, false)},
    };
    for (const auto& c : cases) {
        TempDir dir;
        if (c.board) writeText(dir / "board.json", *c.board);
        if (c.profile) writeText(dir / "profile.json", *c.profile);
        const auto before = filesIn(dir.path());
        EXPECT_EQ(OstrelProfile::effective(dir.path()), c.expected) << c.what;
        EXPECT_EQ(filesIn(dir.path()), before) << c.what;
        if (c.profile) {
            EXPECT_EQ(readText(dir / "profile.json"), *c.profile) << c.what;
        }
    }
}

TEST(ProfileTest, DisplayName) {
    const struct {
        std::optional<std::string> name;
        std::optional<std::string> expected;
    } cases[] = {
        {"  Ana María \n", "Ana María"},
        {"Ana", "Ana"},
        {"   ", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(profileWith(c.name, false, false).displayName(), c.expected) << c.name.value_or("(none)");
    }
}

TEST(ProfileTest, ResolveOnLaunch) {
    {
        TempDir dir;
        writeText(dir / "board.json", "{}");
        const auto launch = OstrelProfile::resolveOnLaunch(dir.path());
        EXPECT_EQ(launch, (OstrelProfile::Launch{profileWith(std::nullopt, true, true), true}));
        EXPECT_EQ(OstrelProfile::load(dir.path()), launch.profile);
        EXPECT_EQ(OstrelProfile::resolveOnLaunch(dir.path()), (OstrelProfile::Launch{launch.profile, false}));
    }
    {
        TempDir dir;
        EXPECT_EQ(OstrelProfile::resolveOnLaunch(dir.path()),
                  (OstrelProfile::Launch{profileWith(std::nullopt, false, false), false}));
        EXPECT_TRUE(fs::exists(dir / "profile.json"));
    }
    {
        TempDir dir;  // a save that fails is ignored
        writeText(dir / "blocker", "");
        EXPECT_EQ(OstrelProfile::resolveOnLaunch(dir / "blocker"),
                  (OstrelProfile::Launch{profileWith(std::nullopt, false, false), false}));
    }
}

TEST(ProfileMigrationTest, FirstLaunchOnAnEmptyFolder) {
    TempDir dir;
    MemoryDefaults defaults;
    EXPECT_FALSE(OstrelProfileMigration::run(dir.path(), defaults, dir / "home", previous));
    EXPECT_EQ(OstrelProfile::load(dir.path()), profileWith(std::nullopt, false, false));
    EXPECT_FALSE(platform::parseJson(readText(dir / "profile.json"))->contains("name"));
    EXPECT_TRUE(defaults.values.empty());
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"profile.json"});
}

TEST(ProfileMigrationTest, ExistingInstallIsCarriedOver) {
    const struct {
        const char* what;
        std::map<std::string, std::string> defaults;
        std::string expectedName;
        std::map<std::string, std::string> expectedDefaults;
    } cases[] = {
        {"name default with spaces and a tab", {{"profileName", " \tAna\u00a0 "}}, "Ana",
         {{"profileName", " \tAna\u00a0 "}, {"dictationLocale", "es-ES"}}},
        {"no name default", {}, "Velmo", {{"profileName", "Velmo"}, {"dictationLocale", "es-ES"}}},
        {"name default of only spaces", {{"profileName", "   "}, {"dictationLocale", "en-GB"}}, "Velmo",
         {{"profileName", "Velmo"}, {"dictationLocale", "en-GB"}}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeText(dir / "board.json", "{}");
        MemoryDefaults defaults;
        defaults.values = c.defaults;
        EXPECT_TRUE(OstrelProfileMigration::run(dir.path(), defaults, "/home/velmo/", previous)) << c.what;
        EXPECT_EQ(OstrelProfile::load(dir.path()), profileWith(c.expectedName, true, true)) << c.what;
        EXPECT_EQ(defaults.values, c.expectedDefaults) << c.what;
        EXPECT_EQ(readText(dir / "claude-projects.json"),
                  "{\n  \"projects\": [\n    \"/home/velmo/Projects/quellit\"\n  ]\n}")
            << c.what;
    }
}

TEST(ProfileMigrationTest, KeepsAnExistingProjectList) {
    TempDir dir;
    writeText(dir / "board.json", "{}");
    writeText(dir / "claude-projects.json", "{\"projects\":[]}");
    MemoryDefaults defaults;
    EXPECT_TRUE(OstrelProfileMigration::run(dir.path(), defaults, "/home/velmo", previous));
    EXPECT_EQ(readText(dir / "claude-projects.json"), "{\"projects\":[]}");
}

TEST(ProfileMigrationTest, AProfileThatReadsWellIsLeftAlone) {
    for (const std::string text : {"{}", R"({"name":"Ana","personalExtras":false,"version":1})"}) {
        TempDir dir;
        writeText(dir / "board.json", "{}");
        writeText(dir / "profile.json", text);
        MemoryDefaults defaults;
        EXPECT_FALSE(OstrelProfileMigration::run(dir.path(), defaults, "/home/velmo", previous)) << text;
        EXPECT_EQ(readText(dir / "profile.json"), text);
        EXPECT_TRUE(defaults.values.empty());
        EXPECT_FALSE(fs::exists(dir / "claude-projects.json"));
    }
}

TEST(ProfileMigrationTest, AnUndecodableProfileIsReplaced) {
    TempDir dir;
    writeText(dir / "board.json", "{}");
    writeText(dir / "profile.json", "[\"not a profile\"]");
    MemoryDefaults defaults;
    EXPECT_TRUE(OstrelProfileMigration::run(dir.path(), defaults, "/home/velmo", previous));
    EXPECT_EQ(OstrelProfile::load(dir.path()), profileWith("Velmo", true, true));
    // A second launch finds the profile and changes nothing.
    const auto before = readText(dir / "profile.json");
    MemoryDefaults later;
    EXPECT_FALSE(OstrelProfileMigration::run(dir.path(), later, "/home/velmo", previous));
    EXPECT_EQ(readText(dir / "profile.json"), before);
    EXPECT_TRUE(later.values.empty());
}

TEST(ProfileMigrationTest, NeverThrowsWhenNothingCanBeWritten) {
    TempDir dir;
    writeText(dir / "blocker", "");
    MemoryDefaults defaults;
    EXPECT_FALSE(OstrelProfileMigration::run(dir / "blocker", defaults, "/home/velmo", previous));
}

}  // namespace
}  // namespace OstrelCore
