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

namespace OstrelCore::BoardActions {

std::optional<platform::Json> findItem(const std::string& id, const platform::Json& root) {
    if (!root.is_object()) return std::nullopt;
    const auto sections = root.find("sections");
    if (sections == root.end() || !sections->is_array()) return std::nullopt;
    for (const auto& section : *sections) {
        if (!section.is_object()) continue;
        const auto items = section.find("items");
        if (items == section.end() || !items->is_array()) continue;
        for (const auto& item : *items) {
            if (!item.is_object()) continue;
            const auto itemId = item.find("id");
            if (itemId != item.end() && itemId->is_string() && itemId->get<std::string>() == id) return item;
        }
    }
    return std::nullopt;
}

bool mutateItem(const std::string& id, platform::Json& root, const std::function<void(platform::Json& item)>& body) {
    if (!root.is_object()) return false;
    const auto sections = root.find("sections");
    if (sections == root.end() || !sections->is_array()) return false;
    for (auto& section : *sections) {
        if (!section.is_object()) continue;
        const auto items = section.find("items");
        if (items == section.end() || !items->is_array()) continue;
        for (auto& item : *items) {
            if (!item.is_object()) continue;
            const auto itemId = item.find("id");
            if (itemId != item.end() && itemId->is_string() && itemId->get<std::string>() == id) {
                body(item);
                return true;
            }
        }
    }
    return false;
}

}  // namespace OstrelCore::BoardActions
