// Which of a message's attachments its widgets draw themselves, so the message does not list
// them a second time.
#include "OstrelCore/BlockItem.h"
#include "OstrelCore/ChatWidget.h"

namespace OstrelCore {

std::set<std::int64_t> ChatWidget::hiddenAttachmentIndexes(const std::vector<BlockItem>& blocks) {
    std::set<std::int64_t> hidden;
    for (const auto& item : blocks) {
        const auto* widget = item.block.as<ChatWidget>();
        // A widget that is not drawn shows nothing, so the message must still list its files.
        if (!widget || !item.isRenderable()) continue;
        hidden.merge(widget->drawnAttachmentIndexes());
    }
    return hidden;
}

}  // namespace OstrelCore
