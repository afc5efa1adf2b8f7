#include "ApprovalCore/WorkModeEnable.h"

#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/SignedApproval.h"
#include "ApprovalCore/SignedApprovalRequest.h"
#include "ApprovalCore/WorkMode.h"
#include "ApprovalCore/WorkModeKey.h"
#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <sstream>

namespace ApprovalCore {

using platform::Json;

namespace {

// The key's bytes when they are a P-256 key whose device id is `deviceId`.
bool keyIs(const platform::Bytes& publicKeyX963, const std::string& deviceId) {
    return SignedApproval::deviceId(publicKeyX963) == deviceId && platform::isP256PublicKey(publicKeyX963);
}

bool signatureHolds(const platform::Bytes& publicKeyX963, const std::optional<platform::Bytes>& text,
                    const std::string& signature) {
    if (!text) return false;
    const auto der = platform::base64Decode(signature);
    return der && platform::verifyP256(publicKeyX963, *text, *der);
}

std::optional<platform::Bytes> signedText(std::vector<std::string> fields, const char* tag, const char* closing) {
    if (!WorkMode::fieldsOK(fields)) return std::nullopt;
    fields.insert(fields.begin(), tag);
    if (closing) fields.push_back(closing);
    return platform::bytesOf(WorkMode::joinFields(fields));
}

}  // namespace

// --- switch-on ---

std::optional<platform::Bytes> WorkModeEnable::payload(const std::string& deviceId, const std::string& at,
                                                       const std::string& expiresAt) {
    return signedText({deviceId, at, expiresAt}, WorkMode::enableTag, "on");
}

WorkModeEnable WorkModeEnable::on(ApprovalSigner& signer, platform::TimePoint now, double lifetime) {
    WorkModeEnable record;
    record.deviceId = SignedApproval::deviceId(signer.publicKeyX963());
    record.at = SignedApproval::stamp(now);
    double clamped = std::isnan(lifetime) ? 60 : std::min(lifetime, WorkMode::enableLifetime);
    clamped = std::max(clamped, 60.0);
    record.expiresAt = SignedApproval::stamp(platform::addSeconds(now, clamped));
    const auto text = payload(record.deviceId, record.at, *record.expiresAt);
    if (!text) throw ApprovalError::refused("bad Work mode switch");
    record.signature = platform::base64Encode(signer.signature(*text));
    return record;
}

bool WorkModeEnable::isOn(const platform::Bytes& publicKeyX963, const std::optional<WorkModeRevocation>& revocation,
                          platform::TimePoint now) const {
    if (v != 2 || !enabled) return false;
    if (!keyIs(publicKeyX963, deviceId)) return false;
    if (!expiresAt) return false;
    if (!signatureHolds(publicKeyX963, payload(deviceId, at, *expiresAt), signature)) return false;
    const auto start = SignedApproval::date(at);
    const auto end = SignedApproval::date(*expiresAt);
    if (!start || !end) return false;
    // One second more than the longest lifetime absorbs the stamps' millisecond precision.
    if (platform::secondsBetween(*start, *end) > WorkMode::enableLifetime + 1) return false;
    if (platform::secondsBetween(now, *start) > WorkMode::clockSkew) return false;
    if (!(now < *end)) return false;
    if (!revocation || !revocation->isValid(publicKeyX963)) return true;
    const auto revokedAt = SignedApproval::date(revocation->at);
    if (!revokedAt) return true;
    // A revocation older than this switch-on was made before it and does not end it.
    return *revokedAt < *start;
}

Json WorkModeEnable::toJson() const {
    Json json = {{"v", v}, {"enabled", enabled}, {"deviceId", deviceId}, {"at", at}, {"signature", signature}};
    if (expiresAt) json["expiresAt"] = *expiresAt;
    return json;
}

std::optional<WorkModeEnable> WorkModeEnable::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    WorkModeEnable record;
    record.v = json::requiredInt(json, "v", ok).value_or(0);
    const auto enabled = platform::boolMember(json, "enabled");
    if (!enabled) ok = false;
    record.enabled = enabled.value_or(false);
    record.deviceId = json::requiredString(json, "deviceId", ok).value_or("");
    record.at = json::requiredString(json, "at", ok).value_or("");
    record.expiresAt = json::optionalString(json, "expiresAt", ok);
    record.signature = json::requiredString(json, "signature", ok).value_or("");
    if (!ok) return std::nullopt;
    return record;
}

// --- switch-off ---

std::optional<platform::Bytes> WorkModeRevocation::payload(const std::string& deviceId, const std::string& at) {
    return signedText({deviceId, at}, WorkMode::revokeTag, "off");
}

WorkModeRevocation WorkModeRevocation::make(ApprovalSigner& signer, platform::TimePoint now) {
    WorkModeRevocation record;
    record.deviceId = SignedApproval::deviceId(signer.publicKeyX963());
    record.at = SignedApproval::stamp(now);
    const auto text = payload(record.deviceId, record.at);
    if (!text) throw ApprovalError::refused("bad Work mode revocation");
    record.signature = platform::base64Encode(signer.signature(*text));
    return record;
}

bool WorkModeRevocation::isValid(const platform::Bytes& publicKeyX963) const {
    return v == 1 && keyIs(publicKeyX963, deviceId) && signatureHolds(publicKeyX963, payload(deviceId, at), signature);
}

Json WorkModeRevocation::toJson() const {
    return {{"v", v}, {"deviceId", deviceId}, {"at", at}, {"signature", signature}};
}

std::optional<WorkModeRevocation> WorkModeRevocation::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    WorkModeRevocation record;
    record.v = json::requiredInt(json, "v", ok).value_or(0);
    record.deviceId = json::requiredString(json, "deviceId", ok).value_or("");
    record.at = json::requiredString(json, "at", ok).value_or("");
    record.signature = json::requiredString(json, "signature", ok).value_or("");
    if (!ok) return std::nullopt;
    return record;
}

// --- log anchor ---

std::optional<platform::Bytes> WorkModeLogAnchor::payload(const std::string& deviceId, const std::string& sessionId,
                                                          const std::string& startedAt, const std::string& head) {
    return signedText({deviceId, sessionId, startedAt, head}, WorkMode::anchorTag, nullptr);
}

WorkModeLogAnchor WorkModeLogAnchor::make(ApprovalSigner& signer, const std::string& sessionId,
                                          platform::TimePoint startedAt, const std::string& head) {
    WorkModeLogAnchor anchor;
    anchor.deviceId = SignedApproval::deviceId(signer.publicKeyX963());
    anchor.sessionId = sessionId;
    anchor.startedAt = SignedApproval::stamp(startedAt);
    anchor.head = head;
    const auto text = payload(anchor.deviceId, anchor.sessionId, anchor.startedAt, anchor.head);
    if (!text) throw ApprovalError::refused("bad log anchor");
    anchor.signature = platform::base64Encode(signer.signature(*text));
    return anchor;
}

bool WorkModeLogAnchor::isValid(const platform::Bytes& publicKeyX963) const {
    return v == 1 && keyIs(publicKeyX963, deviceId) &&
           signatureHolds(publicKeyX963, payload(deviceId, sessionId, startedAt, head), signature);
}

std::string WorkModeLogAnchor::headOf(const std::filesystem::path& activityLog) {
    const auto text = platform::readFile(activityLog);
    if (!text) return "-";
    std::istringstream lines(*text);
    std::optional<std::string> last;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) last = line;
    }
    return last ? SignedApproval::sha256Hex(*last) : "-";
}

Json WorkModeLogAnchor::toJson() const {
    return {{"v", v},           {"deviceId", deviceId}, {"sessionId", sessionId},
            {"startedAt", startedAt}, {"head", head},         {"signature", signature}};
}

std::optional<WorkModeLogAnchor> WorkModeLogAnchor::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    WorkModeLogAnchor anchor;
    anchor.v = json::requiredInt(json, "v", ok).value_or(0);
    anchor.deviceId = json::requiredString(json, "deviceId", ok).value_or("");
    anchor.sessionId = json::requiredString(json, "sessionId", ok).value_or("");
    anchor.startedAt = json::requiredString(json, "startedAt", ok).value_or("");
    anchor.head = json::requiredString(json, "head", ok).value_or("");
    anchor.signature = json::requiredString(json, "signature", ok).value_or("");
    if (!ok) return std::nullopt;
    return anchor;
}

// --- stored copies ---

namespace WorkModeRecordFiles {

namespace {

constexpr std::size_t recordLimit = 64 * 1024;

template <class Record>
std::optional<Record> readRecord(const std::filesystem::path& url) {
    const auto text = platform::readFile(url, recordLimit);
    if (!text) return std::nullopt;
    const auto json = platform::parseJson(*text);
    if (!json) return std::nullopt;
    return Record::fromJson(*json);
}

}  // namespace

void write(const Json& record, const std::filesystem::path& url) {
    const std::string name = url.filename().string();
    try {
        platform::ensurePrivateDirectory(url.parent_path());
    } catch (const std::exception&) {
        throw ApprovalError::refused("could not write " + name);
    }
    // Removing first and creating exclusively means a link planted at the name is never followed.
    if (::unlink(url.c_str()) != 0 && errno != ENOENT) throw ApprovalError::refused("could not replace " + name);
    if (!platform::writeNewFile(url, platform::writeJson(record))) throw ApprovalError::refused("could not write " + name);
}

std::optional<WorkModeEnable> readEnable(const std::filesystem::path& url) { return readRecord<WorkModeEnable>(url); }

std::optional<WorkModeRevocation> readRevocation(const std::filesystem::path& url) {
    return readRecord<WorkModeRevocation>(url);
}

std::optional<WorkModeLogAnchor> readAnchor(const std::filesystem::path& url) {
    return readRecord<WorkModeLogAnchor>(url);
}

bool isEnabled(const std::filesystem::path& supportDir, platform::TimePoint now) {
    const auto key = LocalWorkKey::read(supportDir / WorkMode::localWorkKeyFileName);
    if (!key) return false;
    const auto publicKey = platform::base64Decode(key->publicKey);
    const auto record = readEnable(supportDir / WorkMode::enableFileName);
    if (!publicKey || !record) return false;
    return record->isOn(*publicKey, readRevocation(supportDir / WorkMode::revokedFileName), now);
}

}  // namespace WorkModeRecordFiles

}  // namespace ApprovalCore
