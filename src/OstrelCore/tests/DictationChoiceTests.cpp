#include "OstrelCore/DictationChoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace OstrelCore {
namespace {

using Choice = DictationEngineChoice;

TEST(DictationEngineChoiceTest, StoredChoice) {
    const struct {
        std::optional<std::string> stored;
        Choice expected;
    } cases[] = {
        {"whisper", Choice::whisper}, {"apple", Choice::apple},   {std::nullopt, Choice::apple},
        {"Whisper", Choice::apple},   {" whisper", Choice::apple}, {"", Choice::apple},
    };
    for (const auto& c : cases) EXPECT_EQ(DictationEngine::fromStored(c.stored), c.expected) << c.stored.value_or("(absent)");
    EXPECT_STREQ(DictationEngine::storageKey, "dictationEngine");
    EXPECT_EQ(DictationEngine::defaultChoice, Choice::apple);
    EXPECT_EQ(DictationEngine::allCases, (std::array<Choice, 2>{Choice::apple, Choice::whisper}));
}

TEST(DictationEngineChoiceTest, RawValues) {
    EXPECT_EQ(toString(Choice::apple), "apple");
    EXPECT_EQ(toString(Choice::whisper), "whisper");
    EXPECT_EQ(dictationEngineChoiceFromString("whisper"), Choice::whisper);
    EXPECT_EQ(dictationEngineChoiceFromString("apple"), Choice::apple);
    EXPECT_EQ(dictationEngineChoiceFromString("Apple"), std::nullopt);
    EXPECT_EQ(dictationEngineChoiceFromString(""), std::nullopt);
}

TEST(DictationEngineChoiceTest, WhisperRunsOnlyWhenReady) {
    EXPECT_EQ(DictationEngine::effective(Choice::whisper, true), Choice::whisper);
    EXPECT_EQ(DictationEngine::effective(Choice::whisper, false), Choice::apple);
    EXPECT_EQ(DictationEngine::effective(Choice::apple, true), Choice::apple);
    EXPECT_EQ(DictationEngine::effective(Choice::apple, false), Choice::apple);
}

TEST(WhisperModelPickTest, Pick) {
    const struct {
        const char* what;
        std::vector<std::string> supported;
        std::optional<std::string> expected;
    } cases[] = {
        {"the larger of two", {"openai_whisper-small", "openai_whisper-large-v3-v20240930_626MB"},
         "openai_whisper-large-v3-v20240930_626MB"},
        {"order of the list does not matter",
         {"openai_whisper-large-v3-v20240930_turbo_632MB", "openai_whisper-small", "openai_whisper-large-v3-v20240930_turbo"},
         "openai_whisper-large-v3-v20240930_turbo"},
        {"only the small one", {"openai_whisper-base", "openai_whisper-small"}, "openai_whisper-small"},
        {"exact match only", {"openai_whisper-large-v3-v20240930_turbo ", "OPENAI_WHISPER-SMALL"}, std::nullopt},
        {"none known", {"openai_whisper-tiny", "openai_whisper-base"}, std::nullopt},
        {"nothing supported", {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(WhisperModelPick::pick(c.supported), c.expected) << c.what;
}

TEST(WhisperModelPickTest, DownloadSize) {
    const struct {
        const char* model;
        const char* expected;
    } cases[] = {
        {"openai_whisper-large-v3-v20240930_turbo", "1.5 GB"},
        {"openai_whisper-large-v3-v20240930_turbo_632MB", "632 MB"},
        {"openai_whisper-large-v3-v20240930_626MB", "626 MB"},
        {"openai_whisper-small", ""},
        {"openai_whisper-tiny", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(WhisperModelPick::downloadSize(c.model), c.expected) << c.model;
}

TEST(WhisperModelPickTest, Percent) {
    const struct {
        double fraction;
        const char* expected;
    } cases[] = {
        {0.425, "42%"},
        {1.7, "100%"},
        {-0.2, "0%"},
        {0.999, "99%"},
        {0, "0%"},
        {1, "100%"},
        {0.5, "50%"},
        {std::numeric_limits<double>::quiet_NaN(), "0%"},
        {std::numeric_limits<double>::infinity(), "100%"},
        {-std::numeric_limits<double>::infinity(), "0%"},
    };
    for (const auto& c : cases) EXPECT_EQ(WhisperModelPick::percent(c.fraction), c.expected) << c.fraction;
}

TEST(DictationLocaleTest, Resolve) {
    const struct {
        const char* what;
        std::optional<std::string> override;
        std::vector<std::string> preferred;
        std::set<std::string> supported;
        std::string expected;
    } cases[] = {
        {"override in hyphen form", "de_DE", {"en-US"}, {"de_DE", "en_US"}, "de-DE"},
        {"unsupported override ignored", "xx-YY", {"en-GB"}, {"en-GB"}, "en-GB"},
        {"empty override ignored", "", {"en-GB"}, {"en-GB", "de-DE"}, "en-GB"},
        {"preferred in underscore form", std::nullopt, {"en_GB"}, {"en-GB", "en-US"}, "en-GB"},
        {"smallest of the language", std::nullopt, {"pt-BR"}, {"pt-PT", "pt-AO", "en-US"}, "pt-AO"},
        {"language of a three-part entry", std::nullopt, {"zh-Hans-CN"}, {"zh-CN", "en-US"}, "zh-CN"},
        {"first entry's language wins over a later exact match", std::nullopt, {"fr-CA", "en-GB"}, {"en-GB", "fr-FR"},
         "fr-FR"},
        {"a later entry when the first has no language match", std::nullopt, {"it-IT", "en-GB"}, {"en-GB", "fr-FR"},
         "en-GB"},
        {"no match, smallest supported", std::nullopt, {"sv-SE"}, {"ja-JP", "ko-KR"}, "ja-JP"},
        {"no match, en-US when supported", std::nullopt, {"sv-SE"}, {"en-US", "ja-JP"}, "en-US"},
        {"no match, nothing supported", std::nullopt, {"sv-SE"}, {}, "en-US"},
        {"nothing preferred", std::nullopt, {}, {"ja-JP", "ko-KR"}, "ja-JP"},
        {"bare language matches exactly", std::nullopt, {"en"}, {"en", "en-AU"}, "en"},
        {"bare language, smallest with a hyphen", std::nullopt, {"en"}, {"en-GB", "en-AU", "eng-XX"}, "en-AU"},
        {"a prefix without a hyphen is another language", std::nullopt, {"en-GB"}, {"eng-XX", "ja-JP"}, "eng-XX"},
        {"language of an entry that starts with a hyphen", std::nullopt, {"-de"}, {"de-AT", "ja-JP"}, "de-AT"},
        {"supported in underscore form", std::nullopt, {"pt-BR"}, {"pt_PT", "en_US"}, "pt-PT"},
        {"override beats an exact preference", "ja_JP", {"en-US"}, {"en-US", "ja-JP"}, "ja-JP"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DictationLocale::resolve(c.override, c.preferred, c.supported), c.expected) << c.what;
    EXPECT_STREQ(DictationLocale::overrideKey, "dictationLocale");
}

TEST(DictationLocaleTest, DisplayNameIsEnglish) {
    const struct {
        const char* identifier;
        const char* expected;
    } cases[] = {
        {"en-US", "English (United States)"},
        {"de_DE", "German (Germany)"},
        {"fr", "French"},
        {"ja-JP", "Japanese (Japan)"},
        {"qq-ZZ", "qq-ZZ"},
        {"", ""},
        {"not a locale at all", "not a locale at all"},
    };
    for (const auto& c : cases) EXPECT_EQ(DictationLocale::displayName(c.identifier), c.expected) << c.identifier;
}

}  // namespace
}  // namespace OstrelCore
