#include "OstrelCore/ThemeTokens.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace OstrelCore {
namespace {

struct TokenCase {
    std::string name;
    ThemePair pair;
    std::uint32_t light;
    double lightAlpha;
    std::uint32_t dark;
    double darkAlpha;
};

// The whole palette in declaration order, caret included.
const std::vector<TokenCase>& palette() {
    static const std::vector<TokenCase> cases{
        {"paper", ThemeTokens::paper, 0xFFFFFF, 1, 0x1C1B19, 1},
        {"paneBg", ThemeTokens::paneBg, 0xFBFBFC, 1, 0x21201E, 1},
        {"raised", ThemeTokens::raised, 0xFFFFFF, 1, 0x2A2926, 1},
        {"chrome", ThemeTokens::chrome, 0xF0F0F3, 1, 0x33312E, 1},
        {"chromeHover", ThemeTokens::chromeHover, 0xE6E6EA, 1, 0x3D3B37, 1},
        {"rule", ThemeTokens::rule, 0xECECEF, 1, 0x2E2C29, 1},
        {"edge", ThemeTokens::edge, 0xDADADF, 1, 0x4A4743, 1},
        {"cardEdge", ThemeTokens::cardEdge, 0xE5E5EA, 1, 0x3B3936, 1},
        {"quoteBar", ThemeTokens::quoteBar, 0xC7C7CC, 1, 0x5E5A55, 1},
        {"grabber", ThemeTokens::grabber, 0xD1D1D6, 1, 0x5E5A55, 1},
        {"barSub", ThemeTokens::barSub, 0xB8B8BD, 1, 0x6E6A64, 1},
        {"ink", ThemeTokens::ink, 0x1D1D1F, 1, 0xF2EFEA, 1},
        {"caret", ThemeTokens::caret, 0x1D1D1F, 1, 0xF2EFEA, 1},
        {"ink2", ThemeTokens::ink2, 0x48484A, 1, 0xD9D5CF, 1},
        {"secondary", ThemeTokens::secondary, 0x6E6E73, 1, 0xADA8A1, 1},
        {"tertiary", ThemeTokens::tertiary, 0x8A8A8E, 1, 0x98938C, 1},
        {"onInk", ThemeTokens::onInk, 0xFFFFFF, 1, 0x1C1B19, 1},
        {"inkHover", ThemeTokens::inkHover, 0x000000, 1, 0xFFFFFF, 1},
        {"shade", ThemeTokens::shade, 0x000000, 1, 0xFFFFFF, 1},
        {"his", ThemeTokens::his, 0xE8890C, 1, 0xF59E2F, 1},
        {"hisText", ThemeTokens::hisText, 0xA35A00, 1, 0xFFB357, 1},
        {"hisCard", ThemeTokens::hisCard, 0xFFF6E8, 1, 0x2E2417, 1},
        {"hisCardEdge", ThemeTokens::hisCardEdge, 0xF3DDB8, 1, 0x5C4527, 1},
        {"claude", ThemeTokens::claude, 0x0A64D6, 1, 0x4A9BFF, 1},
        {"link", ThemeTokens::link, 0x0A64D6, 1, 0x4A9BFF, 1},
        {"linkHover", ThemeTokens::linkHover, 0x1F57B5, 1, 0x7DB6FF, 1},
        {"done", ThemeTokens::done, 0x248A3D, 1, 0x3FC264, 1},
        {"blocked", ThemeTokens::blocked, 0xD70015, 1, 0xFF5C5C, 1},
        {"destructive", ThemeTokens::destructive, 0xC62828, 1, 0xFF6B5E, 1},
        {"onStatus", ThemeTokens::onStatus, 0xFFFFFF, 1, 0x1C1B19, 1},
        {"rowFocus", ThemeTokens::rowFocus, 0xEEF5FF, 1, 0x1F2B3B, 1},
        {"rowHover", ThemeTokens::rowHover, 0x000000, 0.028, 0xFFFFFF, 0.045},
        {"selection", ThemeTokens::selection, 0xB4D7FF, 1, 0x284A75, 1},
        {"batched", ThemeTokens::batched, 0xDCEBFF, 1, 0x213650, 1},
        {"codeBg", ThemeTokens::codeBg, 0xF0F0F2, 1, 0x2E2C29, 1},
        {"searchWash", ThemeTokens::searchWash, 0xFFE9A3, 1, 0x5A4812, 1},
        {"group", ThemeTokens::group, 0xFFFFFF, 1, 0x21201E, 1},
        {"groupRow", ThemeTokens::groupRow, 0xF6F6F8, 1, 0x2A2926, 1},
        {"groupButton", ThemeTokens::groupButton, 0xFFFFFF, 1, 0x3D3B37, 1},
        {"toast", ThemeTokens::toast, 0x1D1D1F, 0.92, 0x3A3835, 0.96},
        {"onToast", ThemeTokens::onToast, 0xFFFFFF, 1, 0xFFFFFF, 1},
        {"scrim", ThemeTokens::scrim, 0x000000, 0.12, 0x000000, 0.45},
        {"glassTint", ThemeTokens::glassTint, 0xFFFFFF, 0.55, 0x1C1B19, 0.45},
        {"glassFlat", ThemeTokens::glassFlat, 0xF4F4F6, 1, 0x2A2926, 1},
        {"shine", ThemeTokens::shine, 0xFFFFFF, 0.95, 0xFFFFFF, 0.22},
        {"missionBody", ThemeTokens::missionBody, 0x3A3A3C, 1, 0xD9D5CF, 1},
        {"missionMeta", ThemeTokens::missionMeta, 0x8E8E93, 1, 0x98938C, 1},
        {"missionFill", ThemeTokens::missionFill, 0xF6F6F6, 1, 0x262522, 1},
        {"missionTrack", ThemeTokens::missionTrack, 0xF2F2F2, 1, 0x33312E, 1},
        {"missionGrid", ThemeTokens::missionGrid, 0xF4F4F4, 1, 0x2A2926, 1},
        {"missionOutline", ThemeTokens::missionOutline, 0xD9D9D9, 1, 0x4A4743, 1},
        {"missionMenuEdge", ThemeTokens::missionMenuEdge, 0xE0E0E0, 1, 0x3B3936, 1},
        {"missionMenuOn", ThemeTokens::missionMenuOn, 0xECECEC, 1, 0x33312E, 1},
        {"missionRemoved", ThemeTokens::missionRemoved, 0xA1A1A6, 1, 0x6E6A64, 1},
        {"settingsSidebar", ThemeTokens::settingsSidebar, 0xF5F5F4, 1, 0x242320, 1},
        {"settingsSidebarEdge", ThemeTokens::settingsSidebarEdge, 0xE6E6E3, 1, 0x34322F, 1},
        {"settingsSidebarOn", ThemeTokens::settingsSidebarOn, 0xE3E3E0, 1, 0x3A3835, 1},
        {"settingsBox", ThemeTokens::settingsBox, 0xE6E6E3, 1, 0x3A3835, 1},
        {"settingsBoxFill", ThemeTokens::settingsBoxFill, 0xFFFFFF, 1, 0x252422, 1},
        {"settingsRowRule", ThemeTokens::settingsRowRule, 0xECECEA, 1, 0x302E2B, 1},
        {"settingsRowOn", ThemeTokens::settingsRowOn, 0xF2F2F0, 1, 0x2E2C29, 1},
        {"settingsRowHover", ThemeTokens::settingsRowHover, 0xFAFAF9, 1, 0x292825, 1},
        {"settingsButton", ThemeTokens::settingsButton, 0xD6D6D3, 1, 0x55524D, 1},
        {"settingsInk", ThemeTokens::settingsInk, 0x1D1D1F, 1, 0xF2EFEA, 1},
        {"settingsBody2", ThemeTokens::settingsBody2, 0x5C5C59, 1, 0xBDB8B1, 1},
        {"settingsMeta", ThemeTokens::settingsMeta, 0x6E6E6B, 1, 0xA8A39C, 1},
        {"settingsAction", ThemeTokens::settingsAction, 0x3A3A38, 1, 0xDEDAD4, 1},
        {"settingsCode", ThemeTokens::settingsCode, 0x2A2A28, 1, 0xE8E4DE, 1},
        {"settingsCardEdge", ThemeTokens::settingsCardEdge, 0xDCDCDA, 1, 0x3E3C38, 1},
        {"settingsWarnBg", ThemeTokens::settingsWarnBg, 0xFFF6E8, 1, 0x2E2417, 1},
        {"settingsWarnEdge", ThemeTokens::settingsWarnEdge, 0xF3DDB8, 1, 0x5C4527, 1},
        {"settingsWarnText", ThemeTokens::settingsWarnText, 0x8A4B00, 1, 0xFFB357, 1},
        {"toolTileDictation", ThemeTokens::toolTileDictation, 0xE8890C, 1, 0xD97A12, 1},
        {"toolTileScreenshots", ThemeTokens::toolTileScreenshots, 0x0A64D6, 1, 0x2F7BE0, 1},
        {"toolTileGmail", ThemeTokens::toolTileGmail, 0xD93025, 1, 0xE0483E, 1},
        {"toolTileCustom", ThemeTokens::toolTileCustom, 0x6E6E73, 1, 0x5E5A55, 1},
        {"toolTileGlyph", ThemeTokens::toolTileGlyph, 0xFFFFFF, 1, 0xFFFFFF, 1},
        {"segmentOff", ThemeTokens::segmentOff, 0xF0F0F3, 1, 0x4A4743, 1},
    };
    return cases;
}

TEST(ThemeTokensTest, EveryTokenHasItsLightAndDarkValue) {
    for (const TokenCase& c : palette()) {
        EXPECT_EQ(c.pair.name, c.name);
        EXPECT_EQ(c.pair.light, ThemeRGBA(c.light, c.lightAlpha)) << c.name;
        EXPECT_EQ(c.pair.dark, ThemeRGBA(c.dark, c.darkAlpha)) << c.name;
        EXPECT_EQ(c.pair.value(false), c.pair.light) << c.name;
        EXPECT_EQ(c.pair.value(true), c.pair.dark) << c.name;
    }
}

TEST(ThemeTokensTest, AllListsEveryTokenButCaretInOrder) {
    std::vector<ThemePair> expected;
    for (const TokenCase& c : palette())
        if (c.name != "caret") expected.push_back(c.pair);
    ASSERT_EQ(ThemeTokens::all.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(ThemeTokens::all[i], expected[i]) << i;
    EXPECT_EQ(ThemeTokens::all.front().name, "paper");
    EXPECT_EQ(ThemeTokens::all.back().name, "segmentOff");

    std::set<std::string_view> names;
    for (const ThemePair& pair : ThemeTokens::all) names.insert(pair.name);
    EXPECT_EQ(names.size(), ThemeTokens::all.size()) << "names repeat";
    EXPECT_FALSE(names.count("caret"));
}

TEST(ThemeTokensTest, CaretRepeatsInkUnderItsOwnName) {
    EXPECT_EQ(ThemeTokens::caret.light, ThemeTokens::ink.light);
    EXPECT_EQ(ThemeTokens::caret.dark, ThemeTokens::ink.dark);
    EXPECT_NE(ThemeTokens::caret, ThemeTokens::ink);
}

TEST(ThemeTokensTest, OnlyFiveTokensAreTranslucent) {
    std::set<std::string_view> translucent;
    for (const ThemePair& pair : ThemeTokens::all) {
        if (pair.light.alpha < 1 || pair.dark.alpha < 1) translucent.insert(pair.name);
        EXPECT_EQ(pair.light.alpha < 1, pair.dark.alpha < 1) << pair.name;
        EXPECT_EQ(pair.light.hex >> 24, 0u) << pair.name;
        EXPECT_EQ(pair.dark.hex >> 24, 0u) << pair.name;
    }
    EXPECT_EQ(translucent, (std::set<std::string_view>{"rowHover", "toast", "scrim", "glassTint", "shine"}));
    EXPECT_EQ(ThemeTokens::scrim.value(true), ThemeRGBA(0x000000, 0.45));
}

TEST(ThemeTokensTest, ChannelsAreEightBitValuesOver255) {
    const ThemeRGBA colour(0x336699, 1);
    EXPECT_DOUBLE_EQ(colour.red(), 0.2);
    EXPECT_DOUBLE_EQ(colour.green(), 0.4);
    EXPECT_DOUBLE_EQ(colour.blue(), 0.6);
}

TEST(ThemeTokensTest, LuminanceWeighsTheLinearChannels) {
    const struct {
        std::uint32_t hex;
        double expected;
    } cases[] = {
        {0xFFFFFF, 1},
        {0x000000, 0},
        {0xFF0000, 0.2126},
        {0x00FF00, 0.7152},
        {0x0000FF, 0.0722},
        {0x0A0A0A, 10 / 255.0 / 12.92},  // at the threshold the straight part still applies
    };
    for (const auto& c : cases) EXPECT_NEAR(ThemeRGBA(c.hex, 1).luminance(), c.expected, 1e-9) << std::hex << c.hex;
    EXPECT_DOUBLE_EQ(ThemeRGBA(0x336699, 0.2).luminance(), ThemeRGBA(0x336699, 1).luminance());
}

TEST(ThemeTokensTest, CompositingRoundsToTheNearestValue) {
    const struct {
        const char* what;
        ThemeRGBA top, base, expected;
    } cases[] = {
        {"light row hover on white", ThemeTokens::rowHover.light, ThemeRGBA(0xFFFFFF, 1), ThemeRGBA(0xF8F8F8, 1)},
        {"dark row hover on dark paper", ThemeTokens::rowHover.dark, ThemeTokens::paper.dark, ThemeRGBA(0x262523, 1)},
        {"half white on black rounds up", ThemeRGBA(0xFFFFFF, 0.5), ThemeRGBA(0x000000, 1), ThemeRGBA(0x808080, 1)},
        {"opaque top wins", ThemeRGBA(0x123456, 1), ThemeRGBA(0xABCDEF, 1), ThemeRGBA(0x123456, 1)},
        {"clear top leaves the base", ThemeRGBA(0x123456, 0), ThemeRGBA(0xABCDEF, 1), ThemeRGBA(0xABCDEF, 1)},
        {"base opacity takes no part", ThemeRGBA(0xFFFFFF, 0.5), ThemeRGBA(0x000000, 0.1), ThemeRGBA(0x808080, 1)},
        {"channels apart", ThemeRGBA(0xFF0000, 0.5), ThemeRGBA(0x0000FF, 1), ThemeRGBA(0x800080, 1)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.top.over(c.base), c.expected) << c.what;
}

TEST(ThemeTokensTest, Contrast) {
    using ThemeTokens::contrast;
    const ThemeRGBA white(0xFFFFFF, 1), black(0x000000, 1);
    const struct {
        const char* what;
        ThemeRGBA foreground, background, base;
        double expected;
        double tolerance;
    } cases[] = {
        {"ink on paper, light", ThemeTokens::ink.light, ThemeTokens::paper.light, white, 16.83, 0.005},
        {"ink on paper, dark", ThemeTokens::ink.dark, ThemeTokens::paper.dark, black, 15.01, 0.005},
        {"white on black", white, black, white, 21, 1e-9},
        {"black on white", black, white, black, 21, 1e-9},
        {"a colour on itself", ThemeTokens::his.light, ThemeTokens::his.light, white, 1, 1e-9},
        {"the lightest grey that passes on white", ThemeRGBA(0x767676, 1), white, white, 4.54, 0.005},
        {"a grey just short of it", ThemeRGBA(0x777777, 1), white, white, 4.48, 0.005},
        {"translucent toast first lies on the paper", ThemeTokens::onToast.light, ThemeTokens::toast.light,
         ThemeTokens::paper.light, 13.36, 0.005},
        // The background becomes 0x808080 on black; the foreground then lies on that grey (0xC0C0C0),
        // not on the black below it.
        {"both translucent", ThemeRGBA(0xFFFFFF, 0.5), ThemeRGBA(0xFFFFFF, 0.5), black, 2.1707, 0.0005},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(contrast(c.foreground, c.background, c.base), c.expected, c.tolerance) << c.what;

    // A translucent foreground is judged on what it covers: scrim on white is a light grey,
    // not black.
    EXPECT_LT(contrast(ThemeTokens::scrim.light, white, white), 2);
}

TEST(ThemeTokensTest, TokenForLightFindsTheEarliestOpaqueMatch) {
    const struct {
        std::uint32_t hex;
        std::optional<std::string_view> expected;
    } cases[] = {
        {0x1D1D1F, "ink"},        // not caret (left out), toast (translucent) or settingsInk (later)
        {0xFFFFFF, "paper"},      // before raised, onInk and others
        {0x000000, "inkHover"},   // before shade; rowHover and scrim are translucent
        {0x0A64D6, "claude"},     // before link
        {0xF3DDB8, "hisCardEdge"},
        {0xF0F0F3, "chrome"},     // before segmentOff
        {0x123456, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = ThemeTokens::tokenForLight(c.hex);
        EXPECT_EQ(found ? std::optional<std::string_view>(found->name) : std::nullopt, c.expected) << std::hex << c.hex;
    }
}

}  // namespace
}  // namespace OstrelCore
