// How a goal's table prints and aligns its cells. The record and its reading live in
// FleetRecords.cpp; tables read from JSON give every row one cell per column, and a cell asked
// for outside a row built in code reads as blank rather than failing.
#include "OstrelCore/FleetRecords.h"

namespace OstrelCore {

std::optional<std::string> FleetTable::unit(std::size_t column) const {
    return column < units.size() ? units[column] : std::nullopt;
}

std::string FleetTable::text(std::size_t row, std::size_t column) const {
    if (row >= rows.size() || column >= rows[row].size()) return {};
    const Cell& cell = rows[row][column];
    return cell.isNumber() ? FleetFormat::amount(cell.number, unit(column)) : cell.text;
}

bool FleetTable::isNumeric(std::size_t column) const {
    bool anyNumber = false;
    for (const auto& row : rows) {
        if (column >= row.size()) continue;
        const Cell& cell = row[column];
        if (!cell.isNumber() && cell.text.empty()) continue;
        if (!cell.isNumber()) return false;
        anyNumber = true;
    }
    return anyNumber;
}

}  // namespace OstrelCore
