// The checks the widget rules and message views make on one block: is it a card that asks the
// person, which answers may be typed, does it approve money by signature, what text stands for it.
#include "OstrelCore/BlockItem.h"
#include "OstrelCore/BlockText.h"
#include "platform/Text.h"

#include <algorithm>

namespace OstrelCore {

bool BlockItem::asksHim() const {
    if (const auto* table = block.as<OverviewBlock::Table>()) {
        return std::any_of(table->rows.begin(), table->rows.end(), [](const auto& row) { return !row.actions.empty(); });
    }
    if (const auto* widget = block.as<ChatWidget>()) return widget->asksHim();
    return v2 && v2->asksHim();
}

std::vector<std::string> BlockItem::answerLabels() const {
    std::vector<std::string> labels;
    const auto* widget = block.as<ChatWidget>();
    if (!widget) return labels;
    if (const auto* decision = widget->as<ChatWidget::Decision>()) {
        for (const auto& answer : decision->answers) labels.push_back(answer.label);
        // Putting a decision off is always possible, whether or not the card names its own label.
        labels.emplace_back("Decide later");
        if (decision->later) labels.push_back(*decision->later);
    } else if (const auto* options = widget->as<ChatWidget::Options>()) {
        for (const auto& option : options->options) labels.push_back(option.label);
    } else if (const auto* compare = widget->as<ChatWidget::Compare>()) {
        for (const auto& action : compare->actions) labels.push_back(action.label);
        for (const auto& item : compare->items) labels.push_back(item.label);
    }
    return labels;
}

bool BlockItem::signsMoneyRows() const {
    const auto* table = block.as<OverviewBlock::Table>();
    return table && std::any_of(table->rows.begin(), table->rows.end(), [](const auto& row) { return row.isMoney(); });
}

std::string BlockItem::accessibilityText() const {
    if (envelope.alt && !envelope.alt->empty()) return *envelope.alt;
    const std::string text = envelope.fallback && !envelope.fallback->empty() ? *envelope.fallback : BlockText::text(*this);
    for (const auto& piece : platform::splitAtLineFeeds(text)) {
        if (piece.empty()) continue;
        std::string line;
        for (std::size_t i = 0; i < piece.size(); ++i) {
            if (piece.compare(i, 2, "**") == 0) {
                ++i;
            } else {
                line += piece[i];
            }
        }
        return line;
    }
    return "";
}

}  // namespace OstrelCore
