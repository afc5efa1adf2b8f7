#include "ApprovalCore/WorkModeLedger.h"

#include "ApprovalCore/SignedApproval.h"
#include "ApprovalCore/WorkMode.h"
#include "ApprovalCore/WorkModeBeat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ApprovalCore {

using platform::Json;

namespace {

using WorkMode::beatTTL;
using WorkMode::clockSkew;
using WorkMode::seenWindow;
// How long ended sessions, burns and acceptances are remembered.
constexpr double keepFor = 86400;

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

// Every text entry of an object; entries of another type are left out.
std::map<std::string, std::string> readableTexts(const Json& value) {
    std::map<std::string, std::string> map;
    if (!value.is_object()) return map;
    for (const auto& [key, element] : value.items()) {
        if (element.is_string()) map[key] = element.get<std::string>();
    }
    return map;
}

// Whether the stamp reads and lies strictly after the cutoff.
bool laterThan(const std::string& stamp, platform::TimePoint cutoff) {
    const auto time = SignedApproval::date(stamp);
    return time && *time > cutoff;
}

void keepLaterThan(std::map<std::string, std::string>& map, platform::TimePoint cutoff) {
    std::erase_if(map, [&](const auto& entry) { return !laterThan(entry.second, cutoff); });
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

bool WorkModeLedger::Device::hasSeen(const std::string& sessionId, std::int64_t seq) const {
    auto it = seen.find(sessionId);
    if (it == seen.end() || it->second.empty()) return false;
    const auto& list = it->second;
    if (std::find(list.begin(), list.end(), seq) != list.end()) return true;
    const std::int64_t largest = *std::max_element(list.begin(), list.end());
    if (largest < std::numeric_limits<std::int64_t>::min() + seenWindow) return false;
    return seq <= largest - seenWindow;
}

void WorkModeLedger::Device::see(const std::string& sessionId, std::int64_t seq) {
    std::vector<std::int64_t>& list = seen[sessionId];
    if (std::find(list.begin(), list.end(), seq) == list.end()) {
        list.push_back(seq);
        std::sort(list.begin(), list.end());
    }
    const auto window = static_cast<std::size_t>(seenWindow);
    if (list.size() > window) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(window));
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

void WorkModeLedger::burn(const ApprovalSignature& signature, platform::TimePoint now) {
    burned.try_emplace(signatureKey(signature), SignedApproval::stamp(now));
}

void WorkModeLedger::burn(const ApprovalSignature& signature, const std::string& requestId, const std::string& nonce,
                          platform::TimePoint now) {
    const std::string key = requestKey(signature.deviceId, requestId, nonce);
    // An accepted request is spent by the end of its session, not here.
    if (accepted.count(key) > 0) return;
    burn(signature, now);
    burned.try_emplace(key, SignedApproval::stamp(now));
}

void WorkModeLedger::endSession(const std::string& deviceId, const std::string& sessionId, platform::TimePoint now) {
    const std::string stamp = SignedApproval::stamp(now);
    devices[deviceId].ended.try_emplace(sessionId, stamp);
    const std::string prefix = "req|" + deviceId + "|";
    for (const auto& [key, session] : acceptedSession) {
        if (session == sessionId && key.rfind(prefix, 0) == 0) burned.try_emplace(key, stamp);
    }
}

bool WorkModeLedger::ingest(const WorkModeBeat& beat, const std::vector<ApproverRecord>& approvers,
                            platform::TimePoint now) {
    if (beat.problem(approvers, now)) return false;
    Device device;
    if (auto it = devices.find(beat.deviceId); it != devices.end()) device = it->second;
    // Nothing comes back from an ended session, and a used number is a replay.
    if (device.ended.count(beat.sessionId) > 0) return false;
    if (device.hasSeen(beat.sessionId, beat.seq)) return false;
    device.see(beat.sessionId, beat.seq);

    std::vector<std::string> toEnd;
    const bool newer = isNewer(beat.issuedAt, device.latestIssuedAt);
    // A newer session of the same device replaces the old one.
    if (newer && device.latestSession && *device.latestSession != beat.sessionId) {
        toEnd.push_back(*device.latestSession);
    }
    if (newer) {
        device.latestSession = beat.sessionId;
        device.latestIssuedAt = beat.issuedAt;
        device.latestState = toString(beat.state);
        device.latestReason = beat.reason;
        if (beat.deviceName) device.deviceName = beat.deviceName;
    }
    // A paused session is over for the ledger: a session that goes on gets a new id.
    if (beat.state != WorkModeBeat::State::active) toEnd.push_back(beat.sessionId);
    devices[beat.deviceId] = std::move(device);
    for (const auto& sessionId : toEnd) endSession(beat.deviceId, sessionId, now);
    prune(now);
    return true;
}

void WorkModeLedger::prune(platform::TimePoint now) {
    const auto cutoff = platform::addSeconds(now, -keepFor);
    for (auto& entry : devices) {
        Device& device = entry.second;
        keepLaterThan(device.ended, cutoff);
        std::erase_if(device.seen, [&](const auto& entry) {
            return device.ended.count(entry.first) == 0 && device.latestSession != entry.first;
        });
    }
    keepLaterThan(burned, cutoff);
    keepLaterThan(accepted, cutoff);
    std::erase_if(acceptedSession, [&](const auto& entry) { return accepted.count(entry.first) == 0; });
}

std::optional<WorkModeLedger::ActiveDevice> WorkModeLedger::activeDevice(platform::TimePoint now) const {
    for (const auto& [id, device] : devices) {
        if (device.latestState != "active" || !device.latestSession) continue;
        if (device.ended.count(*device.latestSession) > 0 || !device.latestIssuedAt) continue;
        const auto issued = SignedApproval::date(*device.latestIssuedAt);
        if (!issued || platform::secondsBetween(*issued, now) > beatTTL) continue;
        return ActiveDevice{id, device.deviceName};
    }
    return std::nullopt;
}

bool WorkModeLedger::isNewer(const std::string& candidate, const std::optional<std::string>& reference) {
    if (!reference) return true;
    const auto referenceTime = SignedApproval::date(*reference);
    if (!referenceTime) return true;
    const auto candidateTime = SignedApproval::date(candidate);
    if (!candidateTime) return false;
    return *candidateTime > *referenceTime;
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
    // A malformed device entry is left out alone: emptying the whole map would hand every
    // other device's used sequence numbers and ended sessions back for replay.
    if (auto it = json.find("devices"); it != json.end() && it->is_object()) {
        for (const auto& [id, entry] : it->items()) {
            if (auto device = Device::fromJson(entry)) ledger.devices[id] = std::move(*device);
        }
    }
    ledger.burned = textMapMember(json, "burned");
    ledger.accepted = textMapMember(json, "accepted");
    ledger.acceptedSession = textMapMember(json, "acceptedSession");
    ledger.logHead = json::lenientString(json, "logHead");
    return ledger;
}

std::optional<WorkModeLedger> WorkModeLedger::salvage(const Json& json) {
    auto ledger = fromJson(json);
    if (!ledger) return std::nullopt;
    ledger->burned = readableTexts(json.value("burned", Json::object()));
    ledger->accepted = readableTexts(json.value("accepted", Json::object()));
    ledger->acceptedSession = readableTexts(json.value("acceptedSession", Json::object()));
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
