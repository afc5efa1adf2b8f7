#pragma once
// The appearance the person chooses: follow the desktop, always light or always dark. The
// choice is kept in the user defaults by its raw text; a test run takes it from the environment
// first and never writes it back.
#include "OstrelCore/Profile.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace OstrelCore {

enum class AppearanceMode { system, light, dark };

// The raw value: "system", "light" or "dark".
std::string toString(AppearanceMode mode);
// "System", "Light" or "Dark".
std::string title(AppearanceMode mode);
// Only an exact raw value, letter case included, names a mode.
std::optional<AppearanceMode> appearanceModeFromString(std::string_view raw);

namespace Appearance {

using Defaults = OstrelProfileMigration::Defaults;

inline constexpr const char* defaultsKey = "appearance";
inline constexpr const char* environmentKey = "OSTREL_APPEARANCE";
inline constexpr std::array<AppearanceMode, 3> allCases{AppearanceMode::system, AppearanceMode::light,
                                                        AppearanceMode::dark};

enum class RunKind { normal, test };

// "light" and "dark" fix the appearance; anything else, absent text and "system" included,
// follows the desktop.
AppearanceMode load(const std::optional<std::string>& raw);

// The mode to apply at launch. A test run takes the environment's value first (when the
// variable is set) so that its pictures do not depend on what the person chose.
AppearanceMode atLaunch(const Defaults& defaults, RunKind run, const std::optional<std::string>& environmentValue);

// Keeps the person's choice; a test run keeps nothing, so it never changes the person's own
// setting.
void save(Defaults& defaults, AppearanceMode mode, RunKind run);

}  // namespace Appearance

}  // namespace OstrelCore
