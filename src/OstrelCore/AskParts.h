#pragma once
// Claude's asking messages read as parts: the opening text, a Markdown table of line items with
// an optional header and total row, the closing question and the text after the table. The
// board panel shows such a message as a card, and waiting topics and missions quote its question.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

struct AskParts {
    struct Row {
        std::string label;   // the first cell
        std::string detail;  // the inner cells that are not empty, joined by " · "
        std::string value;   // the last cell
        bool operator==(const Row&) const = default;
    };

    std::string lead;  // the paragraphs before the table (without one: all but the question)
    std::optional<Row> header;
    std::vector<Row> rows;
    std::optional<Row> total;
    std::optional<std::string> question;  // the closing question, "**" removed
    std::string after;                    // the paragraphs after the table

    bool hasTable() const { return !rows.empty() || total.has_value(); }
    bool operator==(const AskParts&) const = default;
};

namespace BoardViews {

// Only the first table of a message is read; a table inside a fenced copy box is text.
AskParts askParts(std::string_view text);

}  // namespace BoardViews

}  // namespace OstrelCore
