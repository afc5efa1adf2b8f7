#pragma once
// Amounts of money as widget cards write them: the same on every device, whatever its locale.
#include <string>

namespace OstrelCore::WidgetMoney {

// Sign, currency mark ("$", "€", "£", else the code and a space), whole units grouped with ","
// and exactly two decimals: 1234.5 in EUR gives €1,234.50. An amount that is not finite or
// whose cents do not fit 64 bits gives the en dash.
std::string format(double amount, const std::string& currency);

// "$", "€" or "£" for USD, EUR and GBP; any other code followed by one space.
std::string mark(const std::string& currency);

}  // namespace OstrelCore::WidgetMoney
