#include "OstrelCore/DictationChoice.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>

namespace OstrelCore {

std::string toString(DictationEngineChoice choice) {
    return choice == DictationEngineChoice::whisper ? "whisper" : "apple";
}

std::optional<DictationEngineChoice> dictationEngineChoiceFromString(std::string_view raw) {
    if (raw == "apple") return DictationEngineChoice::apple;
    if (raw == "whisper") return DictationEngineChoice::whisper;
    return std::nullopt;
}

namespace DictationEngine {

DictationEngineChoice fromStored(const std::optional<std::string>& stored) {
    return stored == "whisper" ? DictationEngineChoice::whisper : defaultChoice;
}

DictationEngineChoice effective(DictationEngineChoice choice, bool whisperReady) {
    return choice == DictationEngineChoice::whisper && whisperReady ? DictationEngineChoice::whisper
                                                                    : DictationEngineChoice::apple;
}

}  // namespace DictationEngine

namespace WhisperModelPick {

std::optional<std::string> pick(const std::vector<std::string>& supported) {
    for (std::string_view model : preference)
        if (std::find(supported.begin(), supported.end(), model) != supported.end()) return std::string(model);
    return std::nullopt;
}

std::string downloadSize(std::string_view model) {
    if (model == "openai_whisper-large-v3-v20240930_turbo") return "1.5 GB";
    if (model == "openai_whisper-large-v3-v20240930_turbo_632MB") return "632 MB";
    if (model == "openai_whisper-large-v3-v20240930_626MB") return "626 MB";
    return "";
}

std::string percent(double fraction) {
    if (std::isnan(fraction) || fraction < 0) return "0%";
    const double whole = std::floor(std::min(fraction, 1.0) * 100);
    return std::to_string(static_cast<int>(whole)) + "%";
}

}  // namespace WhisperModelPick

namespace DictationLocale {

std::string normalized(std::string_view identifier) {
    std::string result(identifier);
    std::replace(result.begin(), result.end(), '_', '-');
    return result;
}

namespace {

// The text before the first hyphen, skipping empty pieces; the whole entry when it has none.
std::string languageOf(const std::string& entry) {
    std::size_t start = 0;
    while (start < entry.size()) {
        const std::size_t end = std::min(entry.find('-', start), entry.size());
        if (end > start) return entry.substr(start, end - start);
        start = end + 1;
    }
    return entry;
}

}  // namespace

std::string resolve(const std::optional<std::string>& override, const std::vector<std::string>& preferred,
                    const std::set<std::string>& supported) {
    std::set<std::string> available;  // ordered, so the first candidate is the smallest
    for (const std::string& identifier : supported) available.insert(normalized(identifier));

    if (override) {
        const std::string wanted = normalized(*override);
        if (!wanted.empty() && available.count(wanted)) return wanted;
    }
    for (const std::string& entry : preferred) {
        const std::string wanted = normalized(entry);
        if (available.count(wanted)) return wanted;
        const std::string language = languageOf(wanted);
        for (const std::string& candidate : available)
            if (candidate == language || candidate.rfind(language + "-", 0) == 0) return candidate;
    }
    if (available.empty() || available.count("en-US")) return "en-US";
    return *available.begin();
}

std::string displayName(std::string_view identifier) {
    const std::string tag = normalized(identifier);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
    if (U_FAILURE(status) || locale.isBogus() || std::string_view(locale.getLanguage()).empty())
        return std::string(identifier);

    // ICU falls back to the bare code for a language it has no name for; that is no name.
    icu::UnicodeString language;
    locale.getDisplayLanguage(icu::Locale("en", "US"), language);
    std::string languageName;
    language.toUTF8String(languageName);
    if (languageName == locale.getLanguage()) return std::string(identifier);

    icu::UnicodeString name;
    locale.getDisplayName(icu::Locale("en", "US"), name);
    std::string result;
    name.toUTF8String(result);
    return result;
}

}  // namespace DictationLocale

}  // namespace OstrelCore
