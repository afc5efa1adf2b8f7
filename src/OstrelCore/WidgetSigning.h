#pragma once
// The exact texts a person signs before a widget action that moves money, sends mail or ships
// a release runs. The card, Claude's approval request and the verifier all build or compare the
// same text, so one character of difference makes a signature cover nothing.
#include "OstrelCore/OverviewBlock.h"
#include "OstrelCore/WidgetV2.h"

#include <optional>
#include <string>
#include <vector>

namespace OstrelCore::WidgetSigning {

// The money rows of the table named in `rows` (a set in effect), in table order: a first line
// with the label, the count, the total in the table's currency (USD when it has none) and the
// title, then one numbered line per row with its amount and its meaningful cells.
std::string tableAction(const OverviewBlock::Table& table, const std::vector<std::string>& rows,
                        const std::string& label);
// The named rows of a batch widget, in batch order, whether switched on or not; empty for any
// other widget.
std::string batchAction(const ChatWidget& widget, const std::vector<std::string>& rows);
// The signed steps of a release card; empty for any other card.
std::string releaseAction(const WidgetV2& widget);
// The drafts of the named inbox rows, one e-mail each; empty for any other card.
std::string inboxAction(const WidgetV2& widget, const std::vector<std::string>& rows);
// One e-mail: From, To and Subject lines, an empty line, then the body trimmed at both ends.
std::string emailText(const std::string& from, const std::string& to, const std::string& subject,
                      const std::string& body);

// Amounts in whole cents, halves away from zero, summed; absent when a value or the sum does not
// fit 64 bits, so that a text is still made the same way every time. A missing amount counts 0.
std::optional<std::int64_t> cents(const std::vector<std::optional<double>>& amounts);

}  // namespace OstrelCore::WidgetSigning
