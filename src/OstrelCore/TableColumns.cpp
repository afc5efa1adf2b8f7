#include "OstrelCore/TableColumns.h"

#include "platform/Text.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace OstrelCore::TableColumns {

namespace {

// Widths closer than this count as equal.
constexpr double kTolerance = 0.01;

// Decimal digits, but also vulgar fractions and Roman numeral characters.
bool isNumericCharacter(const std::string& character) {
    const auto scalars = platform::scalars(character);
    return !scalars.empty() && std::all_of(scalars.begin(), scalars.end(), [](char32_t scalar) {
        return u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
    });
}

bool isRowNumber(const std::string& cell) {
    const auto characters = platform::characters(cell);
    return characters.size() <= 3 && std::all_of(characters.begin(), characters.end(), isNumericCharacter);
}

bool shrinks(Role role) { return role == Role::label || role == Role::text; }

}  // namespace

std::size_t count(const OverviewBlock::Table& table) {
    std::size_t columns = table.columns.size();
    for (const auto& row : table.rows) columns = std::max(columns, row.cells.size());
    return columns;
}

std::string align(const OverviewBlock::Table& table, std::size_t column) {
    const std::string raw = column < table.align.size() ? table.align[column] : (column == 0 ? "left" : "right");
    return raw == "left" || raw == "right" || raw == "center" ? raw : "left";
}

bool isEmpty(std::string_view cell) {
    const auto trimmed = platform::trimHorizontalWhitespace(cell);
    return trimmed.empty() || trimmed == "\u2014" || trimmed == "\u2013" || trimmed == "-";
}

bool isFigureColumn(const std::vector<std::string>& cells) {
    return std::all_of(cells.begin(), cells.end(),
                       [](const std::string& cell) { return platform::characterCount(cell) <= figureMaxLength; });
}

std::vector<Role> roles(const OverviewBlock::Table& table) {
    const std::size_t columns = count(table);
    std::vector<Role> result;
    result.reserve(columns);
    bool labelGiven = false;
    for (std::size_t column = 0; column < columns; ++column) {
        std::vector<std::string> cells;
        cells.reserve(table.rows.size());
        for (const auto& row : table.rows) {
            cells.push_back(column < row.cells.size() ? platform::trimHorizontalWhitespace(row.cells[column]) : "");
        }
        // A table of one column has no row numbers to set apart: its only column is its label.
        if (column == 0 && columns != 1 && !table.rows.empty() && std::all_of(cells.begin(), cells.end(), isRowNumber)) {
            result.push_back(Role::index);
        } else if (align(table, column) != "left" && isFigureColumn(cells)) {
            result.push_back(Role::figure);
        } else {
            result.push_back(labelGiven ? Role::text : Role::label);
            labelGiven = true;
        }
    }
    return result;
}

double minWidth(Role role, double ideal, double header, double labelKeep, double textKeep) {
    switch (role) {
    case Role::label: return std::max(header, std::min(labelKeep, ideal));
    case Role::text: return std::max(header, std::min(textKeep, ideal));
    case Role::index:
    case Role::figure:
    case Role::slot: return ideal;
    }
    return ideal;
}

std::optional<std::vector<double>> widths(const std::vector<double>& ideals, const std::vector<double>& mins,
                                          const std::vector<Role>& roles, double available, double gap) {
    const std::size_t columns = ideals.size();
    if (columns == 0 || mins.size() != columns || roles.size() != columns) return std::nullopt;
    double need = gap * static_cast<double>(columns - 1);
    for (const double ideal : ideals) need += ideal;
    std::vector<double> result = ideals;

    if (need <= available) {
        const auto firstOf = [&](Role role) -> std::optional<std::size_t> {
            for (std::size_t column = 0; column < columns; ++column) {
                if (roles[column] == role) return column;
            }
            return std::nullopt;
        };
        const auto lastWhere = [&](auto matches) -> std::optional<std::size_t> {
            for (std::size_t column = columns; column-- > 0;) {
                if (matches(roles[column])) return column;
            }
            return std::nullopt;
        };
        auto spareTo = firstOf(Role::label);
        if (!spareTo) spareTo = lastWhere([](Role role) { return role == Role::text; });
        if (!spareTo) spareTo = lastWhere([](Role role) { return role != Role::slot; });
        result[spareTo.value_or(columns - 1)] += available - need;
        return result;
    }

    // The widest label and text columns come down together: each round brings the widest group
    // down to the next-widest column (which then joins it), stops a column at its minimum, or
    // settles what is left. A column that reached its minimum leaves the candidates, so the
    // rounds end; the bound only guards against values no card measures (infinities).
    double over = need - available;
    for (std::size_t round = 0; over > kTolerance && round <= 4 * columns + 4; ++round) {
        std::vector<std::size_t> candidates;
        for (std::size_t column = 0; column < columns; ++column) {
            if (shrinks(roles[column]) && result[column] > mins[column] + kTolerance) candidates.push_back(column);
        }
        if (candidates.empty()) return std::nullopt;
        double top = 0;
        for (const auto column : candidates) top = std::max(top, result[column]);
        std::vector<std::size_t> widest;
        double next = 0;
        for (const auto column : candidates) {
            if (result[column] >= top - kTolerance) {
                widest.push_back(column);
            } else {
                next = std::max(next, result[column]);
            }
        }
        double room = result[widest.front()] - std::max(next, mins[widest.front()]);
        for (const auto column : widest) room = std::min(room, result[column] - std::max(next, mins[column]));
        const double cut = std::min(over / static_cast<double>(widest.size()), room);
        for (const auto column : widest) result[column] -= cut;
        over -= cut * static_cast<double>(widest.size());
    }
    if (over > kTolerance) return std::nullopt;
    return result;
}

}  // namespace OstrelCore::TableColumns
