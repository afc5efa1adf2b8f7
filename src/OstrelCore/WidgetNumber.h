#pragma once
// Scorecard numbers as short text: a compact value with its unit or currency, the signed change,
// and whether the change and the target are good news.
#include "OstrelCore/WidgetV2.h"

#include <optional>
#include <string>

namespace OstrelCore::WidgetNumber {

// At most one decimal, halves away from zero; whole values without a point.
std::string dec1(double x);
// 1234 gives 1.2K; below 1000 the block number text.
std::string compact(double x);
// Never empty: no value (or a value that is not finite) gives the en dash.
std::string format(std::optional<double> value, const std::string& unit, const std::optional<std::string>& currency);
// The full money amount when `format` shows it compactly, else the empty text.
std::string exact(std::optional<double> value, const std::string& unit, const std::optional<std::string>& currency);
// The signed change, or the empty text when the number has none.
std::string delta(const WidgetV2::Kpi& kpi);
std::optional<bool> good(const WidgetV2::Kpi& kpi);
std::optional<bool> targetMet(const WidgetV2::Kpi& kpi);

}  // namespace OstrelCore::WidgetNumber
