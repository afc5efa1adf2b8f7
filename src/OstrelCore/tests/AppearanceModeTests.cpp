#include "OstrelCore/AppearanceMode.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using Appearance::RunKind;

TEST(AppearanceModeTest, RawValuesAndTitles) {
    const struct {
        AppearanceMode mode;
        const char* raw;
        const char* title;
    } cases[] = {
        {AppearanceMode::system, "system", "System"},
        {AppearanceMode::light, "light", "Light"},
        {AppearanceMode::dark, "dark", "Dark"},
    };
    ASSERT_EQ(Appearance::allCases.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(Appearance::allCases[i], c.mode);
        EXPECT_EQ(toString(c.mode), c.raw);
        EXPECT_EQ(title(c.mode), c.title);
        EXPECT_EQ(appearanceModeFromString(c.raw), c.mode);
    }
    EXPECT_STREQ(Appearance::defaultsKey, "appearance");
    EXPECT_STREQ(Appearance::environmentKey, "OSTREL_APPEARANCE");
}

TEST(AppearanceModeTest, OnlyExactRawValuesNameAMode) {
    for (const char* raw : {"Dark", "LIGHT", " dark", "dark ", "", "auto"})
        EXPECT_EQ(appearanceModeFromString(raw), std::nullopt) << raw;
}

TEST(AppearanceModeTest, LoadFallsBackToSystem) {
    const struct {
        std::optional<std::string> raw;
        AppearanceMode expected;
    } cases[] = {
        {std::nullopt, AppearanceMode::system},
        {"light", AppearanceMode::light},
        {"dark", AppearanceMode::dark},
        {"system", AppearanceMode::system},
        {"Light", AppearanceMode::system},
        {"Dark", AppearanceMode::system},
        {"", AppearanceMode::system},
        {"sepia", AppearanceMode::system},
    };
    for (const auto& c : cases) EXPECT_EQ(Appearance::load(c.raw), c.expected) << c.raw.value_or("(absent)");
}

TEST(AppearanceModeTest, SavedChoiceComesBack) {
    for (AppearanceMode mode : Appearance::allCases) {
        OstrelProfileMigration::MemoryDefaults defaults;
        Appearance::save(defaults, mode, RunKind::normal);
        EXPECT_EQ(defaults.values.at("appearance"), toString(mode));
        EXPECT_EQ(Appearance::atLaunch(defaults, RunKind::normal, std::nullopt), mode);
    }
}

TEST(AppearanceModeTest, TestRunNeverWritesTheChoice) {
    OstrelProfileMigration::MemoryDefaults defaults;
    defaults.values["appearance"] = "light";
    Appearance::save(defaults, AppearanceMode::dark, RunKind::test);
    EXPECT_EQ(defaults.values, (std::map<std::string, std::string>{{"appearance", "light"}}));
}

TEST(AppearanceModeTest, LaunchMode) {
    const struct {
        const char* what;
        std::optional<std::string> stored;
        RunKind run;
        std::optional<std::string> environment;
        AppearanceMode expected;
    } cases[] = {
        {"stored choice", "dark", RunKind::normal, std::nullopt, AppearanceMode::dark},
        {"nothing stored", std::nullopt, RunKind::normal, std::nullopt, AppearanceMode::system},
        {"environment ignored outside a test run", "dark", RunKind::normal, "light", AppearanceMode::dark},
        {"test run takes the environment first", "dark", RunKind::test, "light", AppearanceMode::light},
        {"test run reads the environment by the same rule", "dark", RunKind::test, "Dark", AppearanceMode::system},
        {"test run without the variable", "dark", RunKind::test, std::nullopt, AppearanceMode::dark},
    };
    for (const auto& c : cases) {
        OstrelProfileMigration::MemoryDefaults defaults;
        if (c.stored) defaults.values["appearance"] = *c.stored;
        EXPECT_EQ(Appearance::atLaunch(defaults, c.run, c.environment), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace OstrelCore
