#pragma once
// "Your message is the approval": the switch under which a typed message may stand as the
// person's approval of one exact action. It has two copies that must agree: the local copy
// order-approval.json in the configuration folder, and the synced copy under "orderApproval" in
// board.json, which travels with the board to the phone. Turning it on needs a fresh proof (a
// message key an enrolled device endorsed with a touch in the last ten minutes), and each such
// key turns it on once.
#include "ApprovalCore/Approver.h"
#include "ApprovalCore/OrderKeys.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ApprovalCore {

namespace OrderApproval {

inline constexpr const char* settingFileName = "order-approval.json";
inline constexpr const char* boardKey = "orderApproval";
inline constexpr double switchOnProofWindow = 600;  // seconds
inline constexpr double clockSkew = 120;            // seconds
inline constexpr std::size_t maxSpentSwitchKeys = 200;

// True only when the value is an object whose "on" is the JSON boolean true.
bool isOn(const std::optional<platform::Json>& value);
// The whole number under "version", from 1 to 1,000,000,000,000; anything else is absent.
std::optional<std::int64_t> version(const std::optional<platform::Json>& value);
// Both copies on, both versions present and equal.
bool switchOn(const std::optional<platform::Json>& local, const std::optional<platform::Json>& synced);

struct OrderSwitchChange;

// The setting a device's request to turn the switch on or off leads to, or the refusal.
// `current` is the board's "orderApproval" value; `baseVersion` the version the device saw.
OrderSwitchChange nextSwitch(const std::optional<platform::Json>& current, bool on,
                             std::optional<std::int64_t> baseVersion, const std::optional<OrderKeyRecord>& key,
                             const std::vector<std::string>& spentKeys, const std::vector<ApproverRecord>& parents,
                             const std::optional<std::string>& by, platform::TimePoint now);

}  // namespace OrderApproval

struct OrderApprovalSetting {
    bool on = false;
    std::optional<std::int64_t> version;
    std::optional<std::string> changedAt;  // approval stamp with fractional seconds
    std::optional<std::string> by;
    std::optional<OrderKeyRecord> key;                  // the key that turned it on; only in the local copy
    std::optional<std::vector<std::string>> spentKeys;  // oldest first; only in the local copy

    // The file form of order-approval.json: "on" always, the other fields only when set.
    platform::Json toJson() const;
    // The board form: "on" and, when set, "version", "changedAt" and "by"; never the key or
    // the spent list, which stay on this computer.
    platform::Json boardJson() const;
    // Reads either copy leniently, field by field; absent only when the value is not an object.
    static std::optional<OrderApprovalSetting> fromJson(const std::optional<platform::Json>& value);

    // What a settings screen shows, missing versions counting as 0.
    static bool shown(const std::optional<OrderApprovalSetting>& local,
                      const std::optional<OrderApprovalSetting>& synced);

    bool operator==(const OrderApprovalSetting&) const = default;
};

// Exactly one of the two is present.
struct OrderApproval::OrderSwitchChange {
    std::optional<OrderApprovalSetting> setting;
    std::optional<std::string> refused;
};

}  // namespace ApprovalCore
