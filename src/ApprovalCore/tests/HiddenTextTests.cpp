#include "ApprovalCore/ApprovalThread.h"
#include "ApprovalCore/HiddenText.h"
#include "ApprovalCore/RemoteScriptText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ApprovalCore {
namespace {

using CardModel = ThreadApprovalPhase::ApprovalCardModel;

struct EscapeCase {
    const char* name;
    std::string text;
    std::string escaped;
    bool changed;
};

TEST(HiddenTextTest, EscapeMakesHiddenCharactersVisible) {
    const std::vector<EscapeCase> cases = {
        {"carriage return and line feed", "ls\r\nrm x", "ls⟨U+000D⟩\nrm x", true},
        {"lone carriage return", "ls\rrm x", "ls⟨U+000D⟩\nrm x", true},
        {"carriage return last", "ls\r", "ls⟨U+000D⟩\n", true},
        {"two carriage returns", "a\r\r\nb", "a⟨U+000D⟩\n⟨U+000D⟩\nb", true},
        {"right-to-left override", "abc\u202Edef", "abc⟨U+202E⟩def", true},
        {"combining acute after a letter", "e\u0301", "e⟨U+0301⟩", true},
        {"Hebrew letter", "\u05D0", "⟨U+05D0⟩", true},
        {"Arabic letter", "x\u0627", "x⟨U+0627⟩", true},
        {"zero-width space", "a\u200Bb", "a⟨U+200B⟩b", true},
        {"tag letter keeps five digits", "\U000E0041", "⟨U+E0041⟩", true},
        {"NUL", std::string("a\0b", 3), "a⟨U+0000⟩b", true},
        {"no-break space", "a\u00A0b", "a⟨U+00A0⟩b", true},
        {"next line control", "a\u0085b", "a⟨U+0085⟩b", true},
        {"variation selector", "\u2764\uFE0F", "\u2764⟨U+FE0F⟩", true},
        {"enclosing mark", "1\u20DD", "1⟨U+20DD⟩", true},
        {"braille blank", "\u2800", "⟨U+2800⟩", true},
        {"object replacement", "\uFFFC", "⟨U+FFFC⟩", true},
        {"plain ASCII", "git status && echo ok", "git status && echo ok", false},
        {"tab and line feed", "a\tb\nc", "a\tb\nc", false},
        {"precomposed accent", "caf\u00E9", "caf\u00E9", false},
        {"Chinese", "\u4E2D\u6587", "\u4E2D\u6587", false},
        {"empty", "", "", false},
    };
    for (const EscapeCase& c : cases) {
        const auto [escaped, changed] = HiddenText::escape(c.text);
        EXPECT_EQ(escaped, c.escaped) << c.name;
        EXPECT_EQ(changed, c.changed) << c.name;
        // The card model gives the same answer as the text rules it forwards to.
        EXPECT_EQ(CardModel::escape(c.text), std::make_pair(c.escaped, c.changed)) << c.name;
    }
}

TEST(HiddenTextTest, HiddenScalarsFollowClassesRangesCategoriesAndScripts) {
    struct Case {
        char32_t scalar;
        bool hidden;
    };
    const std::vector<Case> cases = {
        {U'\t', false},   {U'\n', false},   {U' ', false},     {U'A', false},    {U'~', false},
        {0x7F, true},     {0x0D, true},     {0x0B, true},      {0x00E9, false},  {0x4E2D, false},
        {0x1F600, false}, {0x0301, true},   {0x20DD, true},    {0x00AD, true},   {0x200E, true},
        {0x2066, true},   {0x3000, true},   {0x058F, false},   {0x0590, true},   {0x08FF, true},
        {0x0905, false},  {0xFB1D, true},   {0xFDFF, true},    {0xFE70, true},   {0xFEFF, true},
        {0xFF01, false},  {0x10800, true},  {0x10FFF, true},   {0x1E800, true},  {0x1EFFF, true},
        {0x1F000, false}, {0x13430, true},  {0x1343F, true},   {0xFFF0, true},   {0xFFF8, true},
        {0xE0080, true},  {0xE00FF, true},  {0xE01F0, true},   {0xE0FFF, true},  {0x2800, true},
        {0x27FF, false},  {0xFFFC, true},   {0xFFFD, false},   {0x10FFFF, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HiddenText::isHidden(c.scalar), c.hidden) << std::hex << static_cast<unsigned>(c.scalar);
    }
}

TEST(HiddenTextTest, StripInvisibleKeepsOnlyVisibleScalars) {
    struct Case {
        std::string text;
        std::string stripped;
    };
    const std::vector<Case> cases = {
        {"a\u200Bb", "ab"},
        {"ls\r\nrm", "ls\nrm"},
        {"e\u0301", "e"},
        {"pay\u00ADment", "payment"},
        {"\u202Eabc\u202C", "abc"},
        {"a\tb\nc", "a\tb\nc"},
        {"caf\u00E9", "caf\u00E9"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HiddenText::stripInvisible(c.text), c.stripped) << c.text;
        EXPECT_EQ(CardModel::stripInvisible(c.text), c.stripped) << c.text;
    }
}

TEST(HiddenTextTest, PlainASCIIIsPrintableASCIIAndLineFeeds) {
    struct Case {
        std::string text;
        bool plain;
    };
    const std::vector<Case> cases = {
        {"cd ~/site\nnpm run build\n", true},
        {" !\"#$%&'()*+,-./0123456789:;<=>?@AZ[\\]^_`az{|}~", true},
        {"", true},
        {"a\tb", false},
        {"a\r\nb", false},
        {"caf\u00E9", false},
        {"a\u00A0b", false},
        {std::string("a\x7F"), false},
        {std::string("a\x1F"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HiddenText::isPlainASCII(c.text), c.plain) << c.text;
        EXPECT_EQ(CardModel::isPlainASCII(c.text), c.plain) << c.text;
    }
}

TEST(RemoteScriptTextTest, CharacterClassesFollowTheTable) {
    struct Case {
        std::uint32_t scalar;
        std::optional<std::string> code;
    };
    const std::vector<Case> cases = {
        {0x0000, "nul"},
        {0x0001, "control"},
        {0x0008, "control"},
        {0x0009, std::nullopt},
        {0x000A, std::nullopt},
        {0x000B, "control"},
        {0x000C, "control"},
        {0x000D, "carriage-return"},
        {0x000E, "control"},
        {0x001F, "control"},
        {0x0020, std::nullopt},
        {0x007E, std::nullopt},
        {0x007F, "control"},
        {0x009F, "control"},
        {0x00A0, "odd-space"},
        {0x00A1, std::nullopt},
        {0x00AD, "invisible"},
        {0x034F, "invisible"},
        {0x061C, "bidi"},
        {0x115F, "invisible"},
        {0x1160, "invisible"},
        {0x1680, "odd-space"},
        {0x17B4, "invisible"},
        {0x17B5, "invisible"},
        {0x180B, "invisible"},
        {0x180F, "invisible"},
        {0x1810, std::nullopt},
        {0x1FFF, std::nullopt},
        {0x2000, "odd-space"},
        {0x200A, "odd-space"},
        {0x200B, "invisible"},
        {0x200D, "invisible"},
        {0x200E, "bidi"},
        {0x200F, "bidi"},
        {0x2010, std::nullopt},
        {0x2028, "invisible"},
        {0x2029, "invisible"},
        {0x202A, "bidi"},
        {0x202E, "bidi"},
        {0x202F, "odd-space"},
        {0x205F, "odd-space"},
        {0x2060, "invisible"},
        {0x2065, "invisible"},
        {0x2066, "bidi"},
        {0x2069, "bidi"},
        {0x206A, "invisible"},
        {0x206F, "invisible"},
        {0x2070, std::nullopt},
        {0x3000, "odd-space"},
        {0x3164, "invisible"},
        {0xDFFF, std::nullopt},
        {0xE000, "invisible"},
        {0xF8FF, "invisible"},
        {0xF900, std::nullopt},
        {0xFDD0, "invisible"},
        {0xFDEF, "invisible"},
        {0xFDF0, std::nullopt},
        {0xFE00, "invisible"},
        {0xFE0F, "invisible"},
        {0xFE10, std::nullopt},
        {0xFEFF, "invisible"},
        {0xFFA0, "invisible"},
        {0xFFF8, std::nullopt},
        {0xFFF9, "invisible"},
        {0xFFFB, "invisible"},
        {0xFFFC, std::nullopt},
        {0xFFFE, "invisible"},
        {0xFFFF, "invisible"},
        {0x1BCA0, "invisible"},
        {0x1BCA3, "invisible"},
        {0x1BCA4, std::nullopt},
        {0x1D173, "invisible"},
        {0x1D17A, "invisible"},
        {0x1D17B, std::nullopt},
        {0x1FFFE, "invisible"},
        {0x2FFFF, "invisible"},
        {0xE0000, "invisible"},
        {0xE007F, "invisible"},
        {0xE0080, std::nullopt},
        {0xE0100, "invisible"},
        {0xE01EF, "invisible"},
        {0xE01F0, std::nullopt},
        {0xEFFFF, "invisible"},
        {0xF0000, "invisible"},
        {0x10FFFD, "invisible"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RemoteScriptText::charClass(c.scalar), c.code) << std::hex << c.scalar;
    }
}

TEST(RemoteScriptTextTest, EveryClassHasItsWording) {
    EXPECT_EQ(RemoteScriptText::classWhy("nul"), "a NUL byte");
    EXPECT_EQ(RemoteScriptText::classWhy("control"), "a control character");
    EXPECT_EQ(RemoteScriptText::classWhy("carriage-return"), "a carriage return (\\r)");
    EXPECT_EQ(RemoteScriptText::classWhy("bidi"), "a character that reverses how text is drawn");
    EXPECT_EQ(RemoteScriptText::classWhy("odd-space"), "a space that is not a plain space");
    EXPECT_EQ(RemoteScriptText::classWhy("invisible"), "a character that may not show on screen");
    EXPECT_EQ(RemoteScriptText::classWhy("other"), "");
}

}  // namespace
}  // namespace ApprovalCore
