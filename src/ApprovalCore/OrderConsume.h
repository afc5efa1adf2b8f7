#pragma once
// The book of used orders, orders-used.json in the configuration folder: one entry for every
// typed order that approved an action. An order is spent when this book holds its message id
// and the book of used approvals holds "order:" + that id; either alone already refuses a
// second use. Spending happens in ApprovalFiles::verifyOrderAndConsume.
#include "platform/Json.h"

#include <optional>
#include <string>

namespace ApprovalCore {

namespace OrderApproval {
inline constexpr const char* usedFileName = "orders-used.json";
inline constexpr const char* usedIdPrefix = "order:";
inline constexpr double usedOrderLifetime = 2592000;  // 30 days: entries older than this go at the next write
// Said while either book exists but cannot be read whole; neither is ever replaced then.
inline constexpr const char* usedBooksUnreadable =
    "the book of used orders can't be read, so no message approves anything until it is repaired; ask with "
    "request_approval instead";
}  // namespace OrderApproval

// One entry of orders-used.json.
struct UsedOrder {
    std::string messageId;
    std::string topicId;
    std::string deviceId;  // the key that signed the order
    std::string text;      // the order's text as the board held it; empty when it was not found again
    std::string textHash;
    std::string action;
    std::string actionHash;
    std::string echoId;
    std::string usedAt;  // approval stamp with fractional seconds

    platform::Json toJson() const;
    // Every key is a required text.
    static std::optional<UsedOrder> fromJson(const platform::Json& json);

    bool operator==(const UsedOrder&) const = default;
};

}  // namespace ApprovalCore
