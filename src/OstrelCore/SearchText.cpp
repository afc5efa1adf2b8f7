#include "OstrelCore/SearchText.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <memory>

namespace OstrelCore::SearchText {

namespace {

bool isAscii(std::u16string_view text) {
    for (char16_t c : text)
        if (c >= 0x80) return false;
    return true;
}

char16_t asciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

icu::UnicodeString unicode(std::u16string_view text) {
    return icu::UnicodeString(text.data(), static_cast<int32_t>(text.size()));
}

// A read-only view of the text, without a copy.
icu::UnicodeString alias(std::u16string_view text) {
    return icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size()));
}

std::u16string plain(const icu::UnicodeString& text) {
    return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

// Full-width ASCII, half-width katakana and hangul, and the other forms of the Halfwidth and
// Fullwidth Forms block, plus the ideographic space: the characters a width-insensitive
// comparison treats as their normal-width twins. All of them are single UTF-16 units.
bool isWidthForm(UChar32 c) { return c == 0x3000 || (c >= 0xFF00 && c <= 0xFFEF); }

const icu::Normalizer2& normalizer(UNormalization2Mode mode, const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getInstance(nullptr, name, mode, status);
    if (U_FAILURE(status) || n == nullptr) throw std::runtime_error("The Unicode normaliser is unavailable.");
    return *n;
}

icu::UnicodeString normalized(const icu::Normalizer2& n, const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = n.normalize(text, status);
    return U_FAILURE(status) ? text : out;
}

// One iterator per thread: making a break iterator costs far more than using one.
icu::BreakIterator* characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) it.reset();
        return it;
    }();
    return iterator.get();
}

// The starts of the text's grapheme clusters.
std::vector<int32_t> clusterStarts(const icu::UnicodeString& text) {
    std::vector<int32_t> starts;
    icu::BreakIterator* it = characterIterator();
    if (it == nullptr) {
        for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) starts.push_back(i);
        return starts;
    }
    it->setText(text);
    for (int32_t b = it->first(); b != icu::BreakIterator::DONE && b < text.length(); b = it->next())
        starts.push_back(b);
    return starts;
}

// Tried in this order; the first that leaves at least three characters is removed.
constexpr std::array<std::u16string_view, 42> suffixes = {
    u"amientos", u"imientos", u"amiento", u"imiento", u"aciones", u"iciones", u"aremos", u"iremos", u"ieron",
    u"iendo",    u"acion",    u"icion",   u"ando",    u"ados",    u"adas",    u"idos",   u"idas",   u"aron",
    u"amos",     u"emos",     u"imos",    u"ings",    u"ing",     u"ado",     u"ada",    u"ido",    u"ida",
    u"ers",      u"ar",       u"er",      u"ir",      u"es",      u"os",      u"as",     u"an",     u"en",
    u"ed",       u"ly",       u"s",       u"o",       u"a",       u"e",
};

}  // namespace

std::u16string utf16(std::string_view text) {
    if (text.empty()) return {};
    std::u16string out(text.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string utf8(std::u16string_view text) {
    if (text.empty()) return {};
    std::string out(text.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::u16string fold(std::u16string_view text) {
    if (isAscii(text)) {
        std::u16string out(text);
        for (char16_t& c : out) c = asciiLower(c);
        return out;
    }
    static const icu::Normalizer2& nfd = normalizer(UNORM2_DECOMPOSE, "nfc");
    static const icu::Normalizer2& nfc = normalizer(UNORM2_COMPOSE, "nfc");
    static const icu::Normalizer2& nfkc = normalizer(UNORM2_COMPOSE, "nfkc");

    icu::UnicodeString cased = normalized(nfd, alias(text));
    cased.foldCase(U_FOLD_CASE_DEFAULT);

    const char16_t* units = cased.getBuffer();
    const bool wide = std::any_of(units, units + cased.length(), [](char16_t c) { return isWidthForm(c); });
    if (wide) {
        icu::UnicodeString widened;
        for (int32_t i = 0; i < cased.length(); i = cased.moveIndex32(i, 1)) {
            const UChar32 c = cased.char32At(i);
            if (isWidthForm(c))
                widened.append(normalized(nfkc, icu::UnicodeString(c)));
            else
                widened.append(c);
        }
        cased = widened;
    }
    // Width forms may decompose into a base and a voicing mark, and case folding may leave a
    // character that decomposes, so the marks are removed only after a second decomposition.
    const icu::UnicodeString decomposed = normalized(nfd, cased);
    const char16_t* buffer = decomposed.getBuffer();
    const int32_t length = decomposed.length();
    std::u16string bare;
    bare.reserve(static_cast<std::size_t>(length));
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        U16_NEXT(buffer, i, length, c);
        if (u_charType(c) != U_NON_SPACING_MARK) bare.append(buffer + start, buffer + i);
    }
    // Most text is whole again without its marks; what the decomposition split apart otherwise
    // (Hangul syllables, for one) is put back together.
    UErrorCode status = U_ZERO_ERROR;
    if (nfc.isNormalized(alias(bare), status) && U_SUCCESS(status)) return bare;
    return plain(normalized(nfc, alias(bare)));
}

bool isWordUnit(char16_t unit) {
    if (unit < 0x80) return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
    if (unit >= 0xD800 && unit <= 0xDFFF) return false;
    return (U_GET_GC_MASK(static_cast<UChar32>(unit)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

std::vector<Span> words(std::u16string_view text) {
    std::vector<Span> spans;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isWordUnit(text[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && isWordUnit(text[i])) ++i;
        spans.push_back({static_cast<std::int64_t>(start), static_cast<std::int64_t>(i - start)});
    }
    return spans;
}

std::size_t characterCount(std::u16string_view text) {
    if (isAscii(text)) {
        std::size_t count = text.size();
        for (std::size_t i = 1; i < text.size(); ++i)
            if (text[i - 1] == u'\r' && text[i] == u'\n') --count;
        return count;
    }
    return clusterStarts(unicode(text)).size();
}

std::u16string stem(std::u16string_view folded) {
    std::u16string word(folded);
    std::size_t count = 0;
    if (isAscii(word)) {
        count = word.size();
        if (count < 4) return word;
        for (char16_t c : word)
            if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) return word;
    } else {
        const icu::UnicodeString text = unicode(word);
        const std::vector<int32_t> starts = clusterStarts(text);
        count = starts.size();
        if (count < 4) return word;
        for (int32_t start : starts)
            if (!u_hasBinaryProperty(text.char32At(start), UCHAR_ALPHABETIC)) return word;
    }
    for (std::u16string_view suffix : suffixes) {
        if (word.size() <= suffix.size() || word.compare(word.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::u16string_view rest(word.data(), word.size() - suffix.size());
        if (characterCount(rest) >= 3) return std::u16string(rest);
    }
    return word;
}

std::u16string trimmed(std::u16string_view text) {
    const icu::UnicodeString s = unicode(text);
    int32_t start = 0;
    int32_t end = s.length();
    while (start < end && u_isUWhiteSpace(s.char32At(start))) start = s.moveIndex32(start, 1);
    while (end > start) {
        const int32_t previous = s.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(s.char32At(previous))) break;
        end = previous;
    }
    return std::u16string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

}  // namespace OstrelCore::SearchText
