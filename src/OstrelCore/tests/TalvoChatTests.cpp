#include "OstrelCore/TalvoChat.h"

#include "platform/Text.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using TalvoChat::Utf8Range;

TEST(TalvoChatTest, IsTalvoTakesTheExactJob) {
    EXPECT_TRUE(TalvoChat::isTalvo(std::string("talvo")));
    EXPECT_FALSE(TalvoChat::isTalvo(std::nullopt));
    for (const char* job : {"Talvo", "TALVO", "talvo ", "", "claude"}) EXPECT_FALSE(TalvoChat::isTalvo(std::string(job))) << job;
}

TEST(TalvoChatTest, MentionAtTheStart) {
    const struct {
        const char* what;
        std::string text;
        std::optional<Utf8Range> utf8;
        std::optional<TextRange> utf16;
    } cases[] = {
        {"followed by a space", "@talvo hi", Utf8Range{0, 6}, TextRange{0, 6}},
        {"the whole text", "@talvo", Utf8Range{0, 6}, TextRange{0, 6}},
        {"followed by punctuation", "@talvo, please", Utf8Range{0, 6}, TextRange{0, 6}},
        {"followed by a hyphen", "@talvo-x", Utf8Range{0, 6}, TextRange{0, 6}},
        {"followed by an emoji", "@talvo😀", Utf8Range{0, 6}, TextRange{0, 6}},
        {"any letter case", "@TaLVO what now", Utf8Range{0, 6}, TextRange{0, 6}},
        {"after two spaces", "  @talvo hi", Utf8Range{2, 6}, TextRange{2, 6}},
        {"after line breaks and a tab", "\n\t@talvo", Utf8Range{2, 6}, TextRange{2, 6}},
        {"after a carriage return and line feed", "\r\n@talvo", Utf8Range{2, 6}, TextRange{2, 6}},
        {"after wide spaces", "\u3000\u00A0@talvo!", Utf8Range{5, 6}, TextRange{2, 6}},
        {"a letter goes on", "@talvos", std::nullopt, std::nullopt},
        {"a letter outside ASCII goes on", "@talvoé", std::nullopt, std::nullopt},
        {"a digit goes on", "@talvo1", std::nullopt, std::nullopt},
        {"another script's digit goes on", "@talvo\u0663", std::nullopt, std::nullopt},
        {"a letter number goes on", "@talvo\u216B", std::nullopt, std::nullopt},
        {"an underscore goes on", "@talvo_bot", std::nullopt, std::nullopt},
        {"an accent joins the last letter", "@talvo\u0301 hi", std::nullopt, std::nullopt},
        {"words before it", "hi @talvo", std::nullopt, std::nullopt},
        {"too short", "@talv", std::nullopt, std::nullopt},
        {"too short after spaces", "   @talv", std::nullopt, std::nullopt},
        {"only spaces", "      ", std::nullopt, std::nullopt},
        {"empty", "", std::nullopt, std::nullopt},
        {"another name", "@talva hi", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TalvoChat::mentionRange(c.text), c.utf8) << c.what;
        EXPECT_EQ(TalvoChat::mentionNSRange(c.text), c.utf16) << c.what;
        if (const auto range = TalvoChat::mentionRange(c.text)) {
            EXPECT_EQ(platform::lowercased(c.text.substr(range->location, range->length)), "@talvo") << c.what;
        }
    }
}

TEST(TalvoChatTest, MentionRangeCoversTheWrittenLetters) {
    const std::string text = " \n@TALVO: go";
    const auto range = TalvoChat::mentionRange(text);
    ASSERT_TRUE(range);
    EXPECT_EQ(text.substr(range->location, range->length), "@TALVO");
}

TEST(TalvoChatTest, IsToTalvo) {
    const std::set<std::string> talvoIds{"m1", "m2"};
    const struct {
        const char* what;
        std::string text;
        std::optional<std::string> replyTo;
        std::vector<std::string> quoteOf;
        bool expected;
    } cases[] = {
        {"mention", "@talvo look", std::nullopt, {}, true},
        {"mention beats a reply elsewhere", "@talvo look", "x9", {"x8"}, true},
        {"reply to the persona", "look", "m2", {}, true},
        {"quotes one of the persona's messages", "look", "x9", {"x8", "m1"}, true},
        {"reply and quotes elsewhere", "look", "x9", {"x8"}, false},
        {"nothing", "look", std::nullopt, {}, false},
        {"mention later in the text", "look @talvo", std::nullopt, {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TalvoChat::isToTalvo(c.text, c.replyTo, c.quoteOf, talvoIds), c.expected) << c.what;
    EXPECT_FALSE(TalvoChat::isToTalvo("look", "m1", {"m2"}, {}));
}

TEST(TalvoChatTest, DisplayText) {
    const std::optional<std::string> talvo = "talvo";
    const struct {
        const char* what;
        std::string text;
        std::optional<std::string> job;
        std::string expected;
    } cases[] = {
        {"tag, spaces around", "  Talvo: hello world  ", talvo, "Hello world"},
        {"tag in capitals", "TALVO:   done", talvo, "Done"},
        {"tag without space", "talvo:x", talvo, "X"},
        {"tag before lines", "talvo:\n  first\nsecond\n", talvo, "First\nsecond"},
        {"capital of more than one letter", "talvo: ßig", talvo, "SSig"},
        {"capital outside ASCII", "talvo: élan", talvo, "Élan"},
        {"first character not a letter", "talvo: 3 things", talvo, "3 things"},
        {"tag alone", "talvo:", talvo, "talvo:"},
        {"tag and white space only", "  talvo: \n ", talvo, "  talvo: \n "},
        {"no tag", "  just text  ", talvo, "  just text  "},
        {"tag after a word", "ok talvo: hi", talvo, "ok talvo: hi"},
        {"space before the colon", "talvo : hi", talvo, "talvo : hi"},
        {"another job", "  talvo: hi", std::string("claude"), "  talvo: hi"},
        {"job in another case", "talvo: hi", std::string("Talvo"), "talvo: hi"},
        {"no job", "talvo: hi", std::nullopt, "talvo: hi"},
    };
    for (const auto& c : cases) EXPECT_EQ(TalvoChat::displayText(c.text, c.job), c.expected) << c.what;
}

}  // namespace
}  // namespace OstrelCore
