#pragma once
// The palette: every colour of the interface is one named token with a light and a dark value,
// and screens take their colours only from here. Values are sRGB, 0xRRGGBB with a separate
// opacity; luminance and contrast follow the WCAG 2 relative-luminance rule.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace OstrelCore {

struct ThemeRGBA {
    std::uint32_t hex = 0;  // 0xRRGGBB; the top byte is zero
    double alpha = 1;       // 0 (clear) to 1 (opaque)

    constexpr ThemeRGBA() = default;
    constexpr ThemeRGBA(std::uint32_t hex, double alpha) : hex(hex), alpha(alpha) {}

    // Each channel's 8-bit value divided by 255.
    double red() const;
    double green() const;
    double blue() const;
    // The relative luminance, opacity ignored: 0 for black, 1 for white.
    double luminance() const;
    // This colour, at its own opacity, laid over `base` taken as opaque. The result is opaque;
    // each channel is rounded to the nearest 8-bit value, halves up.
    ThemeRGBA over(const ThemeRGBA& base) const;

    bool operator==(const ThemeRGBA&) const = default;
};

struct ThemePair {
    // The same text as the constant that holds the pair. Tokens are constants with literal
    // names, so a view of the literal is enough.
    std::string_view name;
    ThemeRGBA light;
    ThemeRGBA dark;

    constexpr ThemePair(std::string_view name, std::uint32_t light, std::uint32_t dark,
                        double lightAlpha = 1, double darkAlpha = 1)
        : name(name), light(light, lightAlpha), dark(dark, darkAlpha) {}

    constexpr const ThemeRGBA& value(bool dark) const { return dark ? this->dark : light; }

    bool operator==(const ThemePair&) const = default;
};

namespace ThemeTokens {

// Light value, dark value; opaque unless opacities follow.
inline constexpr ThemePair paper{"paper", 0xFFFFFF, 0x1C1B19};
inline constexpr ThemePair paneBg{"paneBg", 0xFBFBFC, 0x21201E};
inline constexpr ThemePair raised{"raised", 0xFFFFFF, 0x2A2926};
inline constexpr ThemePair chrome{"chrome", 0xF0F0F3, 0x33312E};
inline constexpr ThemePair chromeHover{"chromeHover", 0xE6E6EA, 0x3D3B37};
inline constexpr ThemePair rule{"rule", 0xECECEF, 0x2E2C29};
inline constexpr ThemePair edge{"edge", 0xDADADF, 0x4A4743};
inline constexpr ThemePair cardEdge{"cardEdge", 0xE5E5EA, 0x3B3936};
inline constexpr ThemePair quoteBar{"quoteBar", 0xC7C7CC, 0x5E5A55};
inline constexpr ThemePair grabber{"grabber", 0xD1D1D6, 0x5E5A55};
inline constexpr ThemePair barSub{"barSub", 0xB8B8BD, 0x6E6A64};
inline constexpr ThemePair ink{"ink", 0x1D1D1F, 0xF2EFEA};
inline constexpr ThemePair caret{"caret", 0x1D1D1F, 0xF2EFEA};
inline constexpr ThemePair ink2{"ink2", 0x48484A, 0xD9D5CF};
inline constexpr ThemePair secondary{"secondary", 0x6E6E73, 0xADA8A1};
inline constexpr ThemePair tertiary{"tertiary", 0x8A8A8E, 0x98938C};
inline constexpr ThemePair onInk{"onInk", 0xFFFFFF, 0x1C1B19};
inline constexpr ThemePair inkHover{"inkHover", 0x000000, 0xFFFFFF};
inline constexpr ThemePair shade{"shade", 0x000000, 0xFFFFFF};
inline constexpr ThemePair his{"his", 0xE8890C, 0xF59E2F};
inline constexpr ThemePair hisText{"hisText", 0xA35A00, 0xFFB357};
inline constexpr ThemePair hisCard{"hisCard", 0xFFF6E8, 0x2E2417};
inline constexpr ThemePair hisCardEdge{"hisCardEdge", 0xF3DDB8, 0x5C4527};
inline constexpr ThemePair claude{"claude", 0x0A64D6, 0x4A9BFF};
inline constexpr ThemePair link{"link", 0x0A64D6, 0x4A9BFF};
inline constexpr ThemePair linkHover{"linkHover", 0x1F57B5, 0x7DB6FF};
inline constexpr ThemePair done{"done", 0x248A3D, 0x3FC264};
inline constexpr ThemePair blocked{"blocked", 0xD70015, 0xFF5C5C};
inline constexpr ThemePair destructive{"destructive", 0xC62828, 0xFF6B5E};
inline constexpr ThemePair onStatus{"onStatus", 0xFFFFFF, 0x1C1B19};
inline constexpr ThemePair rowFocus{"rowFocus", 0xEEF5FF, 0x1F2B3B};
inline constexpr ThemePair rowHover{"rowHover", 0x000000, 0xFFFFFF, 0.028, 0.045};
inline constexpr ThemePair selection{"selection", 0xB4D7FF, 0x284A75};
inline constexpr ThemePair batched{"batched", 0xDCEBFF, 0x213650};
inline constexpr ThemePair codeBg{"codeBg", 0xF0F0F2, 0x2E2C29};
inline constexpr ThemePair searchWash{"searchWash", 0xFFE9A3, 0x5A4812};
inline constexpr ThemePair group{"group", 0xFFFFFF, 0x21201E};
inline constexpr ThemePair groupRow{"groupRow", 0xF6F6F8, 0x2A2926};
inline constexpr ThemePair groupButton{"groupButton", 0xFFFFFF, 0x3D3B37};
inline constexpr ThemePair toast{"toast", 0x1D1D1F, 0x3A3835, 0.92, 0.96};
inline constexpr ThemePair onToast{"onToast", 0xFFFFFF, 0xFFFFFF};
inline constexpr ThemePair scrim{"scrim", 0x000000, 0x000000, 0.12, 0.45};
inline constexpr ThemePair glassTint{"glassTint", 0xFFFFFF, 0x1C1B19, 0.55, 0.45};
inline constexpr ThemePair glassFlat{"glassFlat", 0xF4F4F6, 0x2A2926};
inline constexpr ThemePair shine{"shine", 0xFFFFFF, 0xFFFFFF, 0.95, 0.22};
inline constexpr ThemePair missionBody{"missionBody", 0x3A3A3C, 0xD9D5CF};
inline constexpr ThemePair missionMeta{"missionMeta", 0x8E8E93, 0x98938C};
inline constexpr ThemePair missionFill{"missionFill", 0xF6F6F6, 0x262522};
inline constexpr ThemePair missionTrack{"missionTrack", 0xF2F2F2, 0x33312E};
inline constexpr ThemePair missionGrid{"missionGrid", 0xF4F4F4, 0x2A2926};
inline constexpr ThemePair missionOutline{"missionOutline", 0xD9D9D9, 0x4A4743};
inline constexpr ThemePair missionMenuEdge{"missionMenuEdge", 0xE0E0E0, 0x3B3936};
inline constexpr ThemePair missionMenuOn{"missionMenuOn", 0xECECEC, 0x33312E};
inline constexpr ThemePair missionRemoved{"missionRemoved", 0xA1A1A6, 0x6E6A64};
inline constexpr ThemePair settingsSidebar{"settingsSidebar", 0xF5F5F4, 0x242320};
inline constexpr ThemePair settingsSidebarEdge{"settingsSidebarEdge", 0xE6E6E3, 0x34322F};
inline constexpr ThemePair settingsSidebarOn{"settingsSidebarOn", 0xE3E3E0, 0x3A3835};
inline constexpr ThemePair settingsBox{"settingsBox", 0xE6E6E3, 0x3A3835};
inline constexpr ThemePair settingsBoxFill{"settingsBoxFill", 0xFFFFFF, 0x252422};
inline constexpr ThemePair settingsRowRule{"settingsRowRule", 0xECECEA, 0x302E2B};
inline constexpr ThemePair settingsRowOn{"settingsRowOn", 0xF2F2F0, 0x2E2C29};
inline constexpr ThemePair settingsRowHover{"settingsRowHover", 0xFAFAF9, 0x292825};
inline constexpr ThemePair settingsButton{"settingsButton", 0xD6D6D3, 0x55524D};
inline constexpr ThemePair settingsInk{"settingsInk", 0x1D1D1F, 0xF2EFEA};
inline constexpr ThemePair settingsBody2{"settingsBody2", 0x5C5C59, 0xBDB8B1};
inline constexpr ThemePair settingsMeta{"settingsMeta", 0x6E6E6B, 0xA8A39C};
inline constexpr ThemePair settingsAction{"settingsAction", 0x3A3A38, 0xDEDAD4};
inline constexpr ThemePair settingsCode{"settingsCode", 0x2A2A28, 0xE8E4DE};
inline constexpr ThemePair settingsCardEdge{"settingsCardEdge", 0xDCDCDA, 0x3E3C38};
inline constexpr ThemePair settingsWarnBg{"settingsWarnBg", 0xFFF6E8, 0x2E2417};
inline constexpr ThemePair settingsWarnEdge{"settingsWarnEdge", 0xF3DDB8, 0x5C4527};
inline constexpr ThemePair settingsWarnText{"settingsWarnText", 0x8A4B00, 0xFFB357};
inline constexpr ThemePair toolTileDictation{"toolTileDictation", 0xE8890C, 0xD97A12};
inline constexpr ThemePair toolTileScreenshots{"toolTileScreenshots", 0x0A64D6, 0x2F7BE0};
inline constexpr ThemePair toolTileGmail{"toolTileGmail", 0xD93025, 0xE0483E};
inline constexpr ThemePair toolTileCustom{"toolTileCustom", 0x6E6E73, 0x5E5A55};
inline constexpr ThemePair toolTileGlyph{"toolTileGlyph", 0xFFFFFF, 0xFFFFFF};
inline constexpr ThemePair segmentOff{"segmentOff", 0xF0F0F3, 0x4A4743};

// Every token but `caret` (which repeats `ink`), in the order above. Several tokens share a
// light value, and a search from the front finds the earliest, so the order is part of the
// contract.
inline constexpr std::array<ThemePair, 77> all{
    paper, paneBg, raised, chrome, chromeHover, rule, edge, cardEdge, quoteBar, grabber, barSub,
    ink, ink2, secondary, tertiary, onInk, inkHover, shade, his, hisText, hisCard, hisCardEdge,
    claude, link, linkHover, done, blocked, destructive, onStatus, rowFocus, rowHover, selection,
    batched, codeBg, searchWash, group, groupRow, groupButton, toast, onToast, scrim, glassTint,
    glassFlat, shine, missionBody, missionMeta, missionFill, missionTrack, missionGrid,
    missionOutline, missionMenuEdge, missionMenuOn, missionRemoved, settingsSidebar,
    settingsSidebarEdge, settingsSidebarOn, settingsBox, settingsBoxFill, settingsRowRule,
    settingsRowOn, settingsRowHover, settingsButton, settingsInk, settingsBody2, settingsMeta,
    settingsAction, settingsCode, settingsCardEdge, settingsWarnBg, settingsWarnEdge,
    settingsWarnText, toolTileDictation, toolTileScreenshots, toolTileGmail, toolTileCustom,
    toolTileGlyph, segmentOff};

// The contrast ratio, 1 (none) to 21 (black on white), of a foreground drawn on a background
// that itself lies on `base`: a translucent background is first laid over the base, then a
// translucent foreground over that.
double contrast(const ThemeRGBA& foreground, const ThemeRGBA& background, const ThemeRGBA& base);

// The first token of `all` whose light value is this opaque colour, the way a plain light
// colour is mapped back to its token; none when no token has it.
std::optional<ThemePair> tokenForLight(std::uint32_t hex);

}  // namespace ThemeTokens

}  // namespace OstrelCore
