#pragma once
// Amounts of money as widget cards write them: the same on every device, whatever its locale.
#include <cstdint>
#include <string>

namespace OstrelCore::WidgetMoney {

// Sign, currency mark ("$", "€", "£", else the code and a space), whole units grouped with ","
// and exactly two decimals: 1234.5 in EUR gives €1,234.50. An amount that is not finite or
// whose cents do not fit 64 bits gives the en dash.
std::string format(double amount, const std::string& currency);

// The amount in whole cents, halves away from zero, as totals add them up: 0.125 gives 13.
// Amounts beyond the 64-bit range stay at its ends; an amount that is not finite gives 0.
std::int64_t cents(double amount);
// Adds cents, staying at the ends of the 64-bit range rather than wrapping around.
std::int64_t addCents(std::int64_t a, std::int64_t b);

// "$", "€" or "£" for USD, EUR and GBP; any other code followed by one space.
std::string mark(const std::string& currency);

}  // namespace OstrelCore::WidgetMoney
