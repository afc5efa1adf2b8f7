#pragma once
// Before a table block is drawn on a card, every column gets a role and the widths the card
// measured are fitted into the width it has: spare width goes to the row's label column (or,
// without one, to a text column), and a table too wide takes width from its widest label and
// text columns first, evenly, never below their minimum. The card measures text; these rules
// only divide numbers (in the card's layout unit).
#include "OstrelCore/OverviewBlock.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore::TableColumns {

// The longest cell, in characters, that still lets a column count as a figure column.
inline constexpr std::size_t figureMaxLength = 16;
// A column count offered to the table card; no rule here uses it.
inline constexpr int cardColumns = 3;

enum class Role {
    index,   // the leading column of short row numbers
    label,   // the first remaining text column: the row's main label
    text,    // any later text column
    figure,  // a right- or centre-aligned column of short values
    slot,    // a column the card adds for a control; never given by roles()
};

// The larger of the number of headers and the most cells in any row.
std::size_t count(const OverviewBlock::Table& table);
// "left", "right" or "center": the stored alignment when it is one of those exactly; by default
// "left" for the first column and "right" for the others.
std::string align(const OverviewBlock::Table& table, std::size_t column);
// Blank, or only a dash ("—", "–", "-") between blanks. Line breaks are not blank.
bool isEmpty(std::string_view cell);
// One role per column, in column order.
std::vector<Role> roles(const OverviewBlock::Table& table);
// Every cell at most figureMaxLength characters; true for no cells.
bool isFigureColumn(const std::vector<std::string>& cells);
// The narrowest width a column may be given: index, figure and slot columns never shrink; a
// label or text column keeps its header and, when it can, its keep width.
double minWidth(Role role, double ideal, double header, double labelKeep, double textKeep);
// One width per column fitted into `available`, or none when the lists disagree in length or
// the table cannot be made narrow enough.
std::optional<std::vector<double>> widths(const std::vector<double>& ideals, const std::vector<double>& mins,
                                          const std::vector<Role>& roles, double available, double gap);

}  // namespace OstrelCore::TableColumns
