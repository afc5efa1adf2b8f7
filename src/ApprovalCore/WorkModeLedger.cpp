#include "ApprovalCore/WorkModeLedger.h"

#include "ApprovalCore/SignedApproval.h"

#include <cmath>

namespace ApprovalCore {

using platform::Json;

namespace {

// How far ahead of now a device's clock may be.
constexpr double clockSkew = 5;

std::optional<std::int64_t> wholeNumber(const Json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && std::floor(number) == number && std::abs(number) < 9.2e18) {
            return static_cast<std::int64_t>(number);
        }
    }
    return std::nullopt;
}

std::optional<std::map<std::string, std::string>> textMap(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    std::map<std::string, std::string> map;
    for (const auto& [key, element] : value.items()) {
        if (!element.is_string()) return std::nullopt;
        map[key] = element.get<std::string>();
    }
    return map;
}

std::optional<std::map<std::string, std::vector<std::int64_t>>> numberListMap(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    std::map<std::string, std::vector<std::int64_t>> map;
    for (const auto& [key, element] : value.items()) {
        if (!element.is_array()) return std::nullopt;
        std::vector<std::int64_t> list;
        for (const auto& number : element) {
            auto whole = wholeNumber(number);
            if (!whole) return std::nullopt;
            list.push_back(*whole);
        }
        map[key] = std::move(list);
    }
    return map;
}

std::map<std::string, std::string> textMapMember(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return {};
    return textMap(*it).value_or(std::map<std::string, std::string>{});
}

}  // namespace

Json WorkModeLedger::Device::toJson() const {
    Json out = {{"ended", Json(ended)}, {"seen", Json(seen)}};
    if (latestSession) out["latestSession"] = *latestSession;
    if (latestIssuedAt) out["latestIssuedAt"] = *latestIssuedAt;
    if (latestState) out["latestState"] = *latestState;
    if (latestReason) out["latestReason"] = *latestReason;
    if (deviceName) out["deviceName"] = *deviceName;
    return out;
}

std::optional<WorkModeLedger::Device> WorkModeLedger::Device::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    Device device;
    device.latestSession = json::optionalString(json, "latestSession", ok);
    device.latestIssuedAt = json::optionalString(json, "latestIssuedAt", ok);
    device.latestState = json::optionalString(json, "latestState", ok);
    device.latestReason = json::optionalString(json, "latestReason", ok);
    device.deviceName = json::optionalString(json, "deviceName", ok);
    if (!ok) return std::nullopt;
    auto ended = json.find("ended");
    auto seen = json.find("seen");
    if (ended == json.end() || seen == json.end()) return std::nullopt;
    auto endedMap = textMap(*ended);
    auto seenMap = numberListMap(*seen);
    if (!endedMap || !seenMap) return std::nullopt;
    device.ended = std::move(*endedMap);
    device.seen = std::move(*seenMap);
    return device;
}

std::string WorkModeLedger::signatureKey(const ApprovalSignature& signature) {
    return "sig|" + signature.deviceId + "|" + signature.signedAt;
}

std::string WorkModeLedger::requestKey(const std::string& deviceId, const std::string& requestId,
                                       const std::string& nonce) {
    return "req|" + deviceId + "|" + requestId + "|" + nonce;
}

bool WorkModeLedger::isBurned(const ApprovalSignature& signature) const {
    return burned.count(signatureKey(signature)) > 0;
}

bool WorkModeLedger::isBurned(const ApprovalSignature& signature, const std::string& requestId,
                              const std::string& nonce) const {
    return isBurned(signature) || burned.count(requestKey(signature.deviceId, requestId, nonce)) > 0;
}

bool WorkModeLedger::wasAccepted(const std::string& deviceId, const std::string& requestId,
                                 const std::string& nonce) const {
    const std::string key = requestKey(deviceId, requestId, nonce);
    return accepted.count(key) > 0 && burned.count(key) == 0;
}

std::optional<std::string> WorkModeLedger::acceptedSessionId(const std::string& deviceId, const std::string& requestId,
                                                             const std::string& nonce) const {
    auto it = acceptedSession.find(requestKey(deviceId, requestId, nonce));
    if (it == acceptedSession.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> WorkModeLedger::sessionNotLive(const std::string& deviceId,
                                                          const std::optional<std::string>& sessionId,
                                                          platform::TimePoint now, double within) const {
    if (!sessionId) return "no Work mode session is on record for it";
    auto it = devices.find(deviceId);
    if (it == devices.end()) return "no Work mode session is on record for that device";
    const Device& device = it->second;
    if (device.ended.count(*sessionId) > 0) return "that Work mode session ended";
    if (device.latestSession != sessionId) return "a newer Work mode session replaced it";
    if (device.latestState != "active") {
        return "Work mode is " + device.latestState.value_or("off") + " on that device";
    }
    if (device.latestIssuedAt) {
        if (auto issued = SignedApproval::date(*device.latestIssuedAt)) {
            const double age = platform::secondsBetween(*issued, now);
            if (age >= -clockSkew && age <= within) return std::nullopt;
        }
    }
    return "Work mode hasn’t been seen active on that device in the last " +
           std::to_string(static_cast<long long>(std::trunc(within))) + " s";
}

Json WorkModeLedger::toJson() const {
    Json deviceObjects = Json::object();
    for (const auto& [id, device] : devices) deviceObjects[id] = device.toJson();
    Json out = {{"v", v},
                {"devices", deviceObjects},
                {"burned", Json(burned)},
                {"accepted", Json(accepted)},
                {"acceptedSession", Json(acceptedSession)}};
    if (logHead) out["logHead"] = *logHead;
    return out;
}

std::optional<WorkModeLedger> WorkModeLedger::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    WorkModeLedger ledger;
    if (auto it = json.find("v"); it != json.end()) ledger.v = wholeNumber(*it).value_or(3);
    // The devices are read as a whole: one malformed entry empties the map, not the ledger.
    if (auto it = json.find("devices"); it != json.end() && it->is_object()) {
        std::map<std::string, Device> devices;
        bool ok = true;
        for (const auto& [id, entry] : it->items()) {
            auto device = Device::fromJson(entry);
            if (!device) {
                ok = false;
                break;
            }
            devices[id] = std::move(*device);
        }
        if (ok) ledger.devices = std::move(devices);
    }
    ledger.burned = textMapMember(json, "burned");
    ledger.accepted = textMapMember(json, "accepted");
    ledger.acceptedSession = textMapMember(json, "acceptedSession");
    ledger.logHead = json::lenientString(json, "logHead");
    return ledger;
}

bool WorkModeLedger::isWhole(const Json& json) {
    if (!json.is_object()) return false;
    for (const char* key : {"burned", "accepted", "acceptedSession"}) {
        if (auto it = json.find(key); it != json.end() && !textMap(*it)) return false;
    }
    if (auto it = json.find("devices"); it != json.end()) {
        if (!it->is_object()) return false;
        for (const auto& [id, entry] : it->items()) {
            if (!Device::fromJson(entry)) return false;
        }
    }
    return true;
}

}  // namespace ApprovalCore
