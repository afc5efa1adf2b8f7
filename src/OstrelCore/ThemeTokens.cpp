#include "OstrelCore/ThemeTokens.h"

#include <algorithm>
#include <cmath>

namespace OstrelCore {

namespace {

unsigned channel(std::uint32_t hex, int shift) { return (hex >> shift) & 0xFF; }

double linear(unsigned value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

unsigned blend(unsigned top, unsigned base, double alpha) {
    const double value = (top / 255.0 * alpha + base / 255.0 * (1 - alpha)) * 255 + 0.5;
    return static_cast<unsigned>(std::clamp(value, 0.0, 255.0));
}

}  // namespace

double ThemeRGBA::red() const { return channel(hex, 16) / 255.0; }
double ThemeRGBA::green() const { return channel(hex, 8) / 255.0; }
double ThemeRGBA::blue() const { return channel(hex, 0) / 255.0; }

double ThemeRGBA::luminance() const {
    return 0.2126 * linear(channel(hex, 16)) + 0.7152 * linear(channel(hex, 8)) +
           0.0722 * linear(channel(hex, 0));
}

ThemeRGBA ThemeRGBA::over(const ThemeRGBA& base) const {
    std::uint32_t result = 0;
    for (int shift : {16, 8, 0}) result |= blend(channel(hex, shift), channel(base.hex, shift), alpha) << shift;
    return ThemeRGBA(result, 1);
}

namespace ThemeTokens {

double contrast(const ThemeRGBA& foreground, const ThemeRGBA& background, const ThemeRGBA& base) {
    const ThemeRGBA back = background.alpha < 1 ? background.over(base) : background;
    const ThemeRGBA front = foreground.alpha < 1 ? foreground.over(back) : foreground;
    const double a = front.luminance();
    const double b = back.luminance();
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

std::optional<ThemePair> tokenForLight(std::uint32_t hex) {
    for (const ThemePair& pair : all)
        if (pair.light.hex == hex && pair.light.alpha == 1) return pair;
    return std::nullopt;
}

}  // namespace ThemeTokens

}  // namespace OstrelCore
