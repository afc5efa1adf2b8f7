#pragma once
// Amounts of money as widget cards write them: the same on every device, whatever its locale.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace OstrelCore::WidgetMoney {

// Sign, currency mark ("$", "€", "£", else the code and a space), whole units grouped with ","
// and exactly two decimals: 1234.5 in EUR gives €1,234.50. An amount that is not finite or
// whose cents do not fit 64 bits gives the en dash.
std::string format(double amount, const std::string& currency);

// The amount in whole cents, halves away from zero: 0.125 gives 13. Absent when the amount is
// not finite or its cents do not fit 64 bits.
std::optional<std::int64_t> cents(double amount);

// The amounts added up in whole cents, each rounded first, and given back in units: 0.125 and
// 2.5 give 2.63. A missing amount counts 0. Not a number when an amount or the sum does not fit
// 64 bits of cents, so that a total beyond reach is never shown as some other figure: the text
// built from it is the same every time, and checks against it fail.
double total(const std::vector<std::optional<double>>& amounts);

// "$", "€" or "£" for USD, EUR and GBP; any other code followed by one space.
std::string mark(const std::string& currency);

}  // namespace OstrelCore::WidgetMoney
