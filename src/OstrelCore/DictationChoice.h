#pragma once
// How dictation is set up: which speech engine runs (the desktop's own recognition or an
// on-device Whisper model), which Whisper model to load of those the device offers, and which
// locale to listen in. Callers hand in the stored settings and what the device supports.
#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

enum class DictationEngineChoice { apple, whisper };

// The raw value: "apple" or "whisper".
std::string toString(DictationEngineChoice choice);
// Only an exact raw value names a choice.
std::optional<DictationEngineChoice> dictationEngineChoiceFromString(std::string_view raw);

namespace DictationEngine {

inline constexpr const char* storageKey = "dictationEngine";
inline constexpr DictationEngineChoice defaultChoice = DictationEngineChoice::apple;
inline constexpr std::array<DictationEngineChoice, 2> allCases{DictationEngineChoice::apple,
                                                               DictationEngineChoice::whisper};

// The stored choice: only "whisper" exactly picks Whisper; anything else is the default.
DictationEngineChoice fromStored(const std::optional<std::string>& stored);
// Whisper runs only once its model is ready; until then dictation uses the built-in engine.
DictationEngineChoice effective(DictationEngineChoice choice, bool whisperReady);

}  // namespace DictationEngine

namespace WhisperModelPick {

// Model identifiers, most wanted first.
inline constexpr std::array<std::string_view, 4> preference{
    "openai_whisper-large-v3-v20240930_turbo",
    "openai_whisper-large-v3-v20240930_turbo_632MB",
    "openai_whisper-large-v3-v20240930_626MB",
    "openai_whisper-small",
};

// The most wanted model that the device supports; none when it supports none of them.
std::optional<std::string> pick(const std::vector<std::string>& supported);
// The download size shown for a model, empty when none is known.
std::string downloadSize(std::string_view model);
// A download progress label such as "42%": whole percent, cut down, 0% to 100%.
std::string percent(double fraction);

}  // namespace WhisperModelPick

namespace DictationLocale {

inline constexpr const char* overrideKey = "dictationLocale";

// The hyphen form of an identifier: "en_US" becomes "en-US".
std::string normalized(std::string_view identifier);

// A supported override first; then, for each preferred locale in order, the locale itself or
// else the smallest supported locale of its language; then "en-US" when supported, else the
// smallest supported locale, and "en-US" when nothing is supported.
std::string resolve(const std::optional<std::string>& override, const std::vector<std::string>& preferred,
                    const std::set<std::string>& supported);

// The English name of a locale ("German (Germany)") whatever the person's language; the
// identifier itself when there is no name for it.
std::string displayName(std::string_view identifier);

}  // namespace DictationLocale

}  // namespace OstrelCore
