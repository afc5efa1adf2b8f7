#include "OstrelCore/BoardActions.h"

#include "platform/Text.h"

namespace OstrelCore::BoardActions {
namespace {

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined += separator;
        joined += parts[i];
    }
    return joined;
}

// Lines end at LF, CR, CR LF and the other line ends.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    const std::u32string scalars = platform::scalars(text);
    std::u32string line;
    for (size_t i = 0; i < scalars.size(); ++i) {
        if (platform::isLineBreak(scalars[i])) {
            if (scalars[i] == U'\r' && i + 1 < scalars.size() && scalars[i + 1] == U'\n') ++i;
            lines.push_back(platform::utf8(line));
            line.clear();
        } else {
            line += scalars[i];
        }
    }
    lines.push_back(platform::utf8(line));
    return lines;
}

}  // namespace

std::string composeQuotes(const std::vector<BoardQuote>& quotes, const std::string& text) {
    std::vector<std::string> parts;
    for (const auto& quote : quotes) {
        std::vector<std::string> lines;
        for (const auto& line : linesOf(platform::trimWhitespaceAndNewlines(quote.text))) lines.push_back("> " + line);
        parts.push_back(join(lines, "\n"));
        if (quote.note) {
            auto note = platform::trimWhitespaceAndNewlines(*quote.note);
            if (!note.empty()) parts.push_back(std::move(note));
        }
    }
    if (!text.empty()) parts.push_back(text);
    return join(parts, "\n\n");
}

}  // namespace OstrelCore::BoardActions
