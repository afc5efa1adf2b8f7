#include "OstrelCore/ChatOpenTarget.h"

namespace OstrelCore {

ChatOpenTarget ChatOpenTarget::choose(bool hasUnread, std::optional<std::int64_t> cardIndex,
                                      std::int64_t windowStart, bool goalChat) {
    if (hasUnread) return firstUnread();
    if (goalChat || !cardIndex) return bottom();
    if (*cardIndex < windowStart || *cardIndex - windowStart < 3) return row(windowStart);
    return row(*cardIndex);
}

}  // namespace OstrelCore
