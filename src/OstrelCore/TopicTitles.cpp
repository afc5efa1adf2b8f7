#include "OstrelCore/TopicTitles.h"

#include "OstrelCore/BoardActions.h"
#include "platform/Pattern.h"
#include "platform/Text.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>

#include <set>

namespace OstrelCore {
namespace {

const std::set<char32_t>& dropped() {
    static const std::set<char32_t> set = {0x00AD, 0x034F, 0x061C, 0x180E, 0x200B, 0x200C, 0x200E, 0x200F,
                                           0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2060, 0x2061, 0x2062,
                                           0x2063, 0x2064, 0x2066, 0x2067, 0x2068, 0x2069, 0xFEFF};
    return set;
}

const std::set<std::string, std::less<>>& pFlagCommands() {
    static const std::set<std::string, std::less<>> set = {
        "mkdir",   "claude",  "codex", "ssh",  "scp",  "cp",      "rsync", "git",  "add",  "commit", "checkout",
        "stash",   "log",     "diff",  "reset", "restore", "python", "python3", "node", "npm", "npx",   "pip",
        "pip3",    "docker",  "ps",    "psql", "mysql", "read",    "install", "ln",  "xargs", "tar", "unzip",
        "zip",     "ditto",   "lsof",  "nc",   "brew", "patch",   "perl",  "sed",  "jq"};
    return set;
}

const platform::Pattern& whiteRuns() {
    static const platform::Pattern pattern(R"(\s+)");
    return pattern;
}

std::vector<std::string> splitAt(std::string_view text, char separator) {
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// Whether one line ends with a dash-p marker that is not a command's flag.
bool pTokenAtEnd(std::string_view line) {
    static const platform::Pattern marker(R"((^|\s)[-\x{2010}-\x{2015}\x{2212}]\s?p[\s.!]*$)", UREGEX_CASE_INSENSITIVE);
    static const platform::Pattern prompt(R"(^\s*[$%#>]\s)");
    const auto match = marker.firstMatch(line);
    if (!match || prompt.findsIn(line)) return false;
    std::string word;
    std::string piece;
    for (const char c : match->before + " ") {
        if (c == ' ' || c == '\t') {
            if (!piece.empty()) word = piece;
            piece.clear();
        } else {
            piece += c;
        }
    }
    word = splitAt(word, '/').back();
    return word.empty() || platform::lowercased(word) != word || !pFlagCommands().contains(word);
}

}  // namespace

namespace TextClean {

std::string clean(std::string_view text) {
    const std::string normalized = platform::nfc(text);
    std::u32string out;
    for (const char32_t c : platform::scalars(normalized)) {
        if (dropped().contains(c)) continue;
        if (c == 0x200D) {
            if (!out.empty() && out.back() >= 0x80) out += c;
            continue;
        }
        const auto category = u_charType(static_cast<UChar32>(c));
        if ((category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK) && !out.empty() && out.back() < 0x80) {
            const char32_t base = out.back();
            const bool alphanumeric = (base >= 'A' && base <= 'Z') || (base >= 'a' && base <= 'z') ||
                                      (base >= '0' && base <= '9');
            if (alphanumeric && c != 0x20E3 && !(c >= 0xFE00 && c <= 0xFE0F)) continue;
        }
        out += c;
    }
    return platform::utf8(out);
}

bool keepsPMarker(std::string_view text) {
    static const platform::Pattern fence(R"(```(?s:.*?)(?:```|\z))");
    static const platform::Pattern inlineCode("`[^`\\n]+`");
    std::string unified;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            unified += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            unified += text[i];
        }
    }
    unified = inlineCode.replaceAll(fence.replaceAll(unified, "\n"), " ");
    std::vector<std::string> lines;
    for (auto& line : splitAt(unified, '\n')) {
        if (!platform::trimHorizontalWhitespace(line).empty()) lines.push_back(std::move(line));
    }
    if (lines.empty()) return false;
    return pTokenAtEnd(lines.front()) || pTokenAtEnd(lines.back());
}

std::string shortTitle(std::string_view text, std::size_t limit) {
    static const platform::Pattern endsWithMarker(R"([-\x{2010}-\x{2015}\x{2212}]\s*p[\s.]*$)", UREGEX_CASE_INSENSITIVE);
    std::string line(text);
    std::u32string current;
    const std::u32string scalars = platform::scalars(text) + U"\n";
    for (const char32_t c : scalars) {
        if (!platform::isLineBreak(c)) {
            current += c;
            continue;
        }
        const std::string candidate = platform::utf8(current);
        if (!platform::trimHorizontalWhitespace(candidate).empty()) {
            line = candidate;
            break;
        }
        current.clear();
    }
    std::string title = platform::trimHorizontalWhitespace(whiteRuns().replaceAll(line, " "));
    if (platform::characterCount(title) > limit) {
        std::string head = platform::prefixCharacters(title, limit);
        const auto space = head.rfind(' ');
        if (space != std::string::npos) head.resize(space);
        title = platform::trimHorizontalWhitespace(head) + "…";
    }
    if (keepsPMarker(text) && !endsWithMarker.findsIn(title)) title += " -p";
    return title;
}

Split split(std::string_view text, std::size_t limit) {
    const std::string cleaned = platform::trimWhitespaceAndNewlines(clean(text));
    Split result{shortTitle(cleaned, limit), std::nullopt};
    if (cleaned != result.title) result.body = cleaned;
    return result;
}

}  // namespace TextClean

namespace TopicRename {

std::optional<std::string> clean(std::string_view title) {
    const std::string cleaned =
        platform::trimWhitespaceAndNewlines(whiteRuns().replaceAll(TextClean::clean(title), " "));
    if (cleaned.empty()) return std::nullopt;
    return platform::trimHorizontalWhitespace(platform::prefixCharacters(cleaned, maxLength));
}

std::string shownTitle(std::string_view text) {
    std::string first(text.substr(0, text.find('\n')));
    for (auto at = first.find("**"); at != std::string::npos; at = first.find("**")) first.erase(at, 2);
    return platform::trimHorizontalWhitespace(first);
}

std::string renamedText(std::string_view text, std::string_view title) {
    auto lines = splitAt(text, '\n');
    if (lines.size() < 2) return std::string(title);
    lines.front() = std::string(title);
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) joined += (i == 0 ? "" : "\n") + lines[i];
    return joined;
}

Result set(platform::Json& item, std::string_view title) {
    const auto cleaned = clean(title);
    if (!cleaned) return Result::skipped("a topic needs a name");
    std::string text;
    if (item.is_object()) {
        const auto found = item.find("text");
        if (found != item.end() && found->is_string()) text = found->get<std::string>();
    }
    if (shownTitle(text) == *cleaned) return Result::duplicate();
    if (!item.is_object()) return Result::skipped("the topic is gone");
    item["text"] = renamedText(text, *cleaned);
    item["titled"] = true;
    return Result::applied();
}

Result rename(platform::Json& root, const std::string& id, std::string_view title) {
    Result result = Result::skipped("the topic is gone");
    BoardActions::mutateItem(id, root, [&](platform::Json& item) { result = set(item, title); });
    return result;
}

}  // namespace TopicRename

TopicLanding TopicLanding::landing(const std::vector<BoardMessage>& thread, const std::optional<std::string>& readMark) {
    if (thread.empty()) return bottom();
    std::optional<std::size_t> ownerLast;
    for (std::size_t i = thread.size(); i-- > 0;) {
        if (thread[i].from == "velmo") {
            ownerLast = i;
            break;
        }
    }
    std::size_t start = 0;
    if (!readMark) {
        if (!ownerLast) return bottom();
        start = *ownerLast + 1;
    } else {
        std::optional<std::size_t> marked;
        for (std::size_t i = 0; i < thread.size() && !marked; ++i) {
            if (thread[i].id == *readMark) marked = i;
        }
        if (!marked) return bottom();
        start = std::max(*marked, ownerLast.value_or(*marked)) + 1;
    }
    for (std::size_t i = start; i < thread.size(); ++i) {
        if (thread[i].from != "velmo" && thread[i].from != "nelka") return unread(thread[i].id);
    }
    return bottom();
}

}  // namespace OstrelCore
