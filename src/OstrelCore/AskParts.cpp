#include "OstrelCore/AskParts.h"

#include "OstrelCore/CopyBoxes.h"
#include "platform/Text.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace OstrelCore::BoardViews {
namespace {

// The longest closing paragraph still read as a question.
constexpr std::size_t kLongestQuestion = 200;

std::string withoutBold(std::string text) {
    for (auto at = text.find("**"); at != std::string::npos; at = text.find("**", at)) text.erase(at, 2);
    return text;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += separator;
        text += parts[i];
    }
    return text;
}

std::vector<std::string> splitAt(const std::string& text, std::string_view separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + separator.size();
    }
    return pieces;
}

std::vector<std::string> paragraphs(const std::vector<std::string>& lines) {
    std::vector<std::string> result;
    for (const auto& piece : splitAt(joined(lines, "\n"), "\n\n")) {
        auto trimmed = platform::trimWhitespaceAndNewlines(piece);
        if (!trimmed.empty()) result.push_back(std::move(trimmed));
    }
    return result;
}

std::vector<std::string> cellsOf(const std::string& line) {
    std::vector<std::string> cells;
    for (const auto& piece : splitAt(line, "|")) cells.push_back(withoutBold(platform::trimHorizontalWhitespace(piece)));
    if (!cells.empty() && cells.front().empty()) cells.erase(cells.begin());
    if (!cells.empty() && cells.back().empty()) cells.pop_back();
    return cells;
}

bool isSeparator(const std::vector<std::string>& cells) {
    return std::all_of(cells.begin(), cells.end(), [](const std::string& cell) {
        return cell.find_first_not_of("-: ") == std::string::npos;
    });
}

AskParts::Row rowOf(const std::vector<std::string>& cells) {
    AskParts::Row row;
    row.label = cells.front();
    if (cells.size() >= 2) row.value = cells.back();
    if (cells.size() >= 3) {
        std::vector<std::string> inner;
        for (std::size_t i = 1; i + 1 < cells.size(); ++i)
            if (!cells[i].empty()) inner.push_back(cells[i]);
        row.detail = joined(inner, " · ");
    }
    return row;
}

bool holdsNumeric(std::string_view text) {
    const auto scalars = platform::scalars(text);
    return std::any_of(scalars.begin(), scalars.end(), [](char32_t c) {
        return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
    });
}

enum class Phase { before, table, after };

}  // namespace

AskParts askParts(std::string_view text) {
    const auto lines = platform::splitAtLineFeeds(text);
    const auto inside = CopyBoxes::insideMask(text);
    AskParts parts;
    std::vector<std::string> before, after;
    Phase phase = Phase::before;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string t = platform::trimHorizontalWhitespace(line);
        const bool boxed = i < inside.size() && inside[i];
        const bool tableLine = !boxed && t.size() > 1 && t.front() == '|' && t.find('|', 1) != std::string::npos;
        if (!tableLine || phase == Phase::after) {
            if (phase == Phase::before && !tableLine) {
                before.push_back(line);
            } else {
                phase = Phase::after;
                after.push_back(line);
            }
            continue;
        }
        const auto cells = cellsOf(t);
        if (isSeparator(cells)) {
            if (!parts.header && !parts.total && parts.rows.size() == 1) {
                parts.header = parts.rows.front();
                parts.rows.clear();
            }
        } else {
            auto row = rowOf(cells);
            if (platform::startsWith(platform::lowercased(row.label), "total")) {
                parts.total = std::move(row);
            } else {
                parts.rows.push_back(std::move(row));
            }
        }
        phase = Phase::table;
    }
    // Without a separator, a first row of words above rows of figures is a title row, not an item.
    if (!parts.header && parts.rows.size() >= 2 && !holdsNumeric(parts.rows.front().value) &&
        std::any_of(parts.rows.begin() + 1, parts.rows.end(), [](const auto& row) { return holdsNumeric(row.value); })) {
        parts.rows.erase(parts.rows.begin());
    }

    auto closing = paragraphs(parts.hasTable() ? after : before);
    if (!closing.empty()) {
        const std::string& last = closing.back();
        const auto bare = platform::trimHorizontalWhitespace(withoutBold(last));
        if (platform::endsWith(bare, "?") && !platform::contains(last, "\n- ") &&
            platform::characterCount(last) <= kLongestQuestion && !CopyBoxes::hasBoxes(last)) {
            parts.question = withoutBold(last);
            closing.pop_back();
        }
    }
    if (parts.hasTable()) {
        parts.lead = joined(paragraphs(before), "\n\n");
        parts.after = joined(closing, "\n\n");
    } else {
        parts.lead = joined(closing, "\n\n");
        parts.header.reset();
        parts.rows.clear();
    }
    return parts;
}

}  // namespace OstrelCore::BoardViews
