#include "ApprovalCore/OrderSessions.h"

#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/SignedApproval.h"
#include "ApprovalCore/SignedApprovalRequest.h"

#include <algorithm>

namespace ApprovalCore {

using platform::Json;

namespace {

// A session key may have signed up to this long before its start (device clocks differ).
constexpr double kEarlyStart = 120;
// One second more than the longest session, for stamps rounded to the millisecond.
constexpr double kLongestSpan = OrderSessionRecord::maxLifetime + 1;

// The key's bytes, when the text is base64 of a P-256 key whose device id is `deviceId`.
std::optional<platform::Bytes> keyMatching(const std::string& publicKey, const std::string& deviceId) {
    auto key = platform::base64Decode(publicKey);
    if (!key || !platform::isP256PublicKey(*key) || SignedApproval::deviceId(*key) != deviceId) return std::nullopt;
    return key;
}

bool verifies(const platform::Bytes& key, const platform::Bytes& payload, const std::string& signature) {
    const auto der = platform::base64Decode(signature);
    return der && platform::verifyP256(key, payload, *der);
}

std::optional<platform::Bytes> joined(const char* tag, const std::vector<std::string>& fields) {
    if (!OrderApproval::fieldsOK(fields)) return std::nullopt;
    std::string text = tag;
    for (const auto& field : fields) text += "|" + field;
    return platform::bytesOf(text);
}

const ApproverRecord* firstWithId(const std::vector<ApproverRecord>& approvers, const std::string& deviceId) {
    const auto found = std::find_if(approvers.begin(), approvers.end(),
                                    [&](const ApproverRecord& approver) { return approver.deviceId == deviceId; });
    return found == approvers.end() ? nullptr : &*found;
}

}  // namespace

// --- session keys ---

bool OrderSessionKey::isLive(platform::TimePoint now) const {
    return startedAt <= platform::addSeconds(now, kEarlyStart) && now < expiresAt;
}

std::optional<platform::Bytes> OrderSessionRecord::endorsementPayload(const std::string& deviceId,
                                                                      const std::string& publicKey,
                                                                      const std::string& sessionId,
                                                                      const std::string& startedAt,
                                                                      const std::string& expiresAt,
                                                                      const std::string& workDeviceId) {
    return joined(tag, {deviceId, publicKey, sessionId, startedAt, expiresAt, workDeviceId});
}

OrderSessionRecord OrderSessionRecord::endorse(const platform::Bytes& ephemeralPublicKeyX963,
                                               const std::string& sessionId, platform::TimePoint startedAt,
                                               ApprovalSigner& work) {
    OrderSessionRecord record;
    record.deviceId = SignedApproval::deviceId(ephemeralPublicKeyX963);
    record.publicKey = platform::base64Encode(ephemeralPublicKeyX963);
    record.sessionId = sessionId;
    record.workDeviceId = SignedApproval::deviceId(work.publicKeyX963());
    if (record.deviceId == record.workDeviceId) throw ApprovalError::refused(OrderApproval::sessionKeyRefusal);
    record.startedAt = SignedApproval::stamp(startedAt);
    record.expiresAt = SignedApproval::stamp(platform::addSeconds(startedAt, maxLifetime));
    const auto payload = endorsementPayload(record.deviceId, record.publicKey, record.sessionId, record.startedAt,
                                            record.expiresAt, record.workDeviceId);
    if (!payload) throw ApprovalError::refused(OrderApproval::badSessionKeyRefusal);
    record.endorsement = platform::base64Encode(work.signature(*payload));
    return record;
}

std::optional<OrderSessionKey> OrderSessionRecord::key(const std::vector<ApproverRecord>& workApprovers) const {
    if (!keyMatching(publicKey, deviceId)) return std::nullopt;
    // A session key is never itself an enrolled Work-mode key.
    if (firstWithId(workApprovers, deviceId)) return std::nullopt;
    const ApproverRecord* work = firstWithId(workApprovers, workDeviceId);
    if (!work || !work->workParent) return std::nullopt;
    const auto workKey = keyMatching(work->publicKey, work->deviceId);
    if (!workKey) return std::nullopt;
    const auto payload = endorsementPayload(deviceId, publicKey, sessionId, startedAt, expiresAt, workDeviceId);
    if (!payload || !verifies(*workKey, *payload, endorsement)) return std::nullopt;
    const auto start = SignedApproval::date(startedAt);
    const auto expiry = SignedApproval::date(expiresAt);
    if (!start || !expiry || !(*expiry > *start)) return std::nullopt;
    if (platform::secondsBetween(*start, *expiry) > kLongestSpan) return std::nullopt;

    OrderSessionKey key;
    key.approver.deviceId = deviceId;
    key.approver.name = work->name + " message";
    key.approver.publicKey = publicKey;
    key.approver.addedAt = startedAt;
    key.sessionId = sessionId;
    key.startedAt = *start;
    key.expiresAt = *expiry;
    return key;
}

Json OrderSessionRecord::toJson() const {
    return {{"deviceId", deviceId},   {"publicKey", publicKey},       {"sessionId", sessionId},
            {"startedAt", startedAt}, {"expiresAt", expiresAt},       {"workDeviceId", workDeviceId},
            {"endorsement", endorsement}};
}

std::optional<OrderSessionRecord> OrderSessionRecord::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    OrderSessionRecord record;
    record.deviceId = json::requiredString(json, "deviceId", ok).value_or("");
    record.publicKey = json::requiredString(json, "publicKey", ok).value_or("");
    record.sessionId = json::requiredString(json, "sessionId", ok).value_or("");
    record.startedAt = json::requiredString(json, "startedAt", ok).value_or("");
    record.expiresAt = json::requiredString(json, "expiresAt", ok).value_or("");
    record.workDeviceId = json::requiredString(json, "workDeviceId", ok).value_or("");
    record.endorsement = json::requiredString(json, "endorsement", ok).value_or("");
    if (!ok) return std::nullopt;
    return record;
}

// --- session ends ---

std::optional<platform::Bytes> OrderSessionEnd::payload(const std::string& sessionId, const std::string& at,
                                                        const std::string& signerDeviceId) {
    return joined(tag, {sessionId, at, signerDeviceId});
}

OrderSessionEnd OrderSessionEnd::make(const std::string& sessionId, ApprovalSigner& signer, platform::TimePoint now) {
    OrderSessionEnd end;
    end.sessionId = sessionId;
    end.signerDeviceId = SignedApproval::deviceId(signer.publicKeyX963());
    end.at = SignedApproval::stamp(now);
    const auto text = payload(end.sessionId, end.at, end.signerDeviceId);
    if (!text) throw ApprovalError::refused(OrderApproval::badEndRefusal);
    end.signature = platform::base64Encode(signer.signature(*text));
    return end;
}

bool OrderSessionEnd::isValid(const OrderSessionRecord& record, const std::vector<ApproverRecord>& workApprovers) const {
    if (sessionId != record.sessionId) return false;
    if (!record.key(workApprovers)) return false;
    const auto text = payload(sessionId, at, signerDeviceId);
    if (!text) return false;
    std::string signerKey;
    if (signerDeviceId == record.deviceId) {
        signerKey = record.publicKey;
    } else if (signerDeviceId == record.workDeviceId) {
        const ApproverRecord* work = firstWithId(workApprovers, signerDeviceId);
        if (!work) return false;
        signerKey = work->publicKey;
    } else {
        return false;
    }
    const auto key = keyMatching(signerKey, signerDeviceId);
    return key && verifies(*key, *text, signature);
}

Json OrderSessionEnd::toJson() const {
    return {{"sessionId", sessionId}, {"at", at}, {"signerDeviceId", signerDeviceId}, {"signature", signature}};
}

std::optional<OrderSessionEnd> OrderSessionEnd::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    OrderSessionEnd end;
    end.sessionId = json::requiredString(json, "sessionId", ok).value_or("");
    end.at = json::requiredString(json, "at", ok).value_or("");
    end.signerDeviceId = json::requiredString(json, "signerDeviceId", ok).value_or("");
    end.signature = json::requiredString(json, "signature", ok).value_or("");
    if (!ok) return std::nullopt;
    return end;
}

// --- the two files' records ---

void OrderSessionsFile::prune(platform::TimePoint now) {
    const auto endedCutoff = platform::addSeconds(now, -172800);
    std::erase_if(ended, [&](const auto& entry) {
        const auto when = SignedApproval::date(entry.second);
        return when && !(*when > endedCutoff);
    });
    const auto expiryCutoff = platform::addSeconds(now, -86400);
    std::erase_if(sessions, [&](const OrderSessionRecord& record) {
        const auto expiry = SignedApproval::date(record.expiresAt);
        return !expiry || !(*expiry > expiryCutoff);
    });
}

Json OrderSessionsFile::toJson() const {
    Json list = Json::array();
    for (const auto& record : sessions) list.push_back(record.toJson());
    Json marks = Json::object();
    for (const auto& [id, when] : ended) marks[id] = when;
    return {{"sessions", list}, {"ended", marks}};
}

std::optional<OrderSessionsFile> OrderSessionsFile::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto list = json.find("sessions");
    const auto marks = json.find("ended");
    if (list == json.end() || !list->is_array() || marks == json.end() || !marks->is_object()) return std::nullopt;
    OrderSessionsFile file;
    for (const auto& element : *list) {
        auto record = OrderSessionRecord::fromJson(element);
        if (!record) return std::nullopt;
        file.sessions.push_back(std::move(*record));
    }
    for (const auto& [id, when] : marks->items()) {
        if (!when.is_string()) return std::nullopt;
        file.ended[id] = when.get<std::string>();
    }
    return file;
}

Json PendingOrderEnd::toJson() const { return {{"record", record.toJson()}, {"end", end.toJson()}}; }

std::optional<PendingOrderEnd> PendingOrderEnd::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto record = json.find("record");
    const auto end = json.find("end");
    if (record == json.end() || end == json.end()) return std::nullopt;
    auto decodedRecord = OrderSessionRecord::fromJson(*record);
    auto decodedEnd = OrderSessionEnd::fromJson(*end);
    if (!decodedRecord || !decodedEnd) return std::nullopt;
    return PendingOrderEnd{std::move(*decodedRecord), std::move(*decodedEnd)};
}

}  // namespace ApprovalCore
