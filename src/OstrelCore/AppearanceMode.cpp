#include "OstrelCore/AppearanceMode.h"

namespace OstrelCore {

std::string toString(AppearanceMode mode) {
    switch (mode) {
    case AppearanceMode::system: return "system";
    case AppearanceMode::light: return "light";
    case AppearanceMode::dark: return "dark";
    }
    return "system";
}

std::string title(AppearanceMode mode) {
    switch (mode) {
    case AppearanceMode::system: return "System";
    case AppearanceMode::light: return "Light";
    case AppearanceMode::dark: return "Dark";
    }
    return "System";
}

std::optional<AppearanceMode> appearanceModeFromString(std::string_view raw) {
    for (AppearanceMode mode : Appearance::allCases)
        if (toString(mode) == raw) return mode;
    return std::nullopt;
}

namespace Appearance {

AppearanceMode load(const std::optional<std::string>& raw) {
    if (raw == "light") return AppearanceMode::light;
    if (raw == "dark") return AppearanceMode::dark;
    return AppearanceMode::system;
}

AppearanceMode atLaunch(const Defaults& defaults, RunKind run, const std::optional<std::string>& environmentValue) {
    if (run == RunKind::test && environmentValue) return load(environmentValue);
    return load(defaults.string(defaultsKey));
}

void save(Defaults& defaults, AppearanceMode mode, RunKind run) {
    if (run == RunKind::test) return;
    defaults.set(defaultsKey, toString(mode));
}

}  // namespace Appearance

}  // namespace OstrelCore
