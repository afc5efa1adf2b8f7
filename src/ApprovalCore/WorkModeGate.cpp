#include "ApprovalCore/WorkModeGate.h"

#include "ApprovalCore/SignedApproval.h"
#include "ApprovalCore/WorkMode.h"
#include "ApprovalCore/WorkModeAllow.h"
#include "ApprovalCore/WorkModeHashing.h"

#include <algorithm>
#include <cmath>

namespace ApprovalCore::WorkModeGate {

using platform::Json;

namespace {

// A record stored under the key, when the value is an object that decodes.
template <class Record>
std::optional<Record> objectMember(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return std::nullopt;
    return Record::fromJson(*it);
}

// How much longer than a beat an attestation may ask to live.
constexpr double lifetimeSlack = 0.5;
// How far apart the approval signature and its attestation may be made.
constexpr double signatureToAttestation = 2;

std::string wholeSeconds(double seconds) { return std::to_string(static_cast<long long>(std::trunc(seconds))); }

}  // namespace

std::optional<std::string> Verdict::reason() const {
    if (const auto* refused = std::get_if<Refuse>(&value_)) return refused->reason;
    return std::nullopt;
}

Request Request::from(const Json& tasks, const std::string& id) {
    Request request;
    request.id = id;
    if (!tasks.is_array()) return request;
    const Json* task = nullptr;
    for (const auto& candidate : tasks) {
        if (!candidate.is_object()) continue;
        auto taskId = candidate.find("id");
        if (taskId != candidate.end() && taskId->is_string() && taskId->get<std::string>() == id) {
            task = &candidate;
            break;
        }
    }
    if (!task) return request;
    request.found = true;
    request.title = platform::stringMember(*task, "title");
    auto approvalIt = task->find("approval");
    if (approvalIt == task->end() || !approvalIt->is_object()) return request;
    const Json& approval = *approvalIt;
    request.state = platform::stringMember(approval, "state");
    request.question = platform::stringMember(approval, "question");
    request.details = platform::stringMember(approval, "details");
    auto table = approval.find("table");
    request.table = ApprovalTable::parse(table == approval.end() ? Json() : *table);
    request.hasChoices = approval.contains("choices");
    const auto widget = platform::stringMember(approval, "widget");
    request.hasWidget = widget && !widget->empty();
    request.touchOnly = platform::boolMember(approval, "touchOnly").value_or(false);
    request.signedRequest = objectMember<SignedApprovalRequest>(approval, "signed");
    request.risk = objectMember<WorkModeRisk>(approval, "risk");
    return request;
}

Verdict check(const Request& request, const ApprovalSignature& signature, const WorkModeAttestation& attestation,
              const std::vector<ApproverRecord>& approvers, WorkModeLedger& ledger, platform::TimePoint now,
              bool released, const std::vector<WorkModeAllowRule>& allow, const FileHash& hash,
              const WorkModePolicy& policy, const std::optional<WorkModeRepoContext>& repo) {
    // The request and what Work mode may sign at all.
    if (!released) return Verdict::refuse("Work mode isn’t available in this version.");
    if (!request.found) return Verdict::refuse("the request is gone");
    if (request.state != "pending") {
        return Verdict::refuse("the request is not pending (" + request.state.value_or("unknown") + ")");
    }
    if (!request.signedRequest) return Verdict::refuse("only signed requests can be approved by Work mode");
    const SignedApprovalRequest& signedRequest = *request.signedRequest;
    if (auto reason = WorkModeRisk::shapeReason(signedRequest, request.hasChoices, request.hasWidget,
                                                request.touchOnly)) {
        return Verdict::refuse(*reason);
    }
    if (auto reason = WorkModeRisk::manualReason(
            request.risk, {request.title, request.question, request.details, signedRequest.action, signedRequest.details},
            request.table, allow)) {
        return Verdict::refuse(*reason);
    }
    const FileHash fileHash = hash ? hash : FileHash(WorkMode::fileSHA256);
    if (auto reason = WorkModeAllow::reason(signedRequest.action, allow, fileHash, nullptr, policy, repo, true)) {
        return Verdict::refuse(*reason);
    }

    // The attestation, the key and the approval.
    const auto sessionStart =
        attestation.sessionStartedAt ? SignedApproval::date(*attestation.sessionStartedAt) : std::nullopt;
    if (attestation.v != 2 || !sessionStart) return Verdict::refuse("unknown attestation format");
    if (signature.decision != "approve") return Verdict::refuse("Work mode only approves");
    if (signature.deviceId != attestation.deviceId) {
        return Verdict::refuse("the attestation and the signature name different devices");
    }
    const auto approver = std::find_if(approvers.begin(), approvers.end(), [&](const ApproverRecord& record) {
        return record.deviceId == attestation.deviceId;
    });
    if (approver == approvers.end()) return Verdict::refuse("device " + attestation.deviceId + " is not enrolled");
    const auto key = platform::base64Decode(approver->publicKey);
    if (!key || SignedApproval::sha256Hex(*key).substr(0, 16) != approver->deviceId ||
        !platform::isP256PublicKey(*key)) {
        return Verdict::refuse("the approvers entry for " + attestation.deviceId + " is malformed");
    }
    if (attestation.requestId != request.id || attestation.actionHash != SignedApproval::sha256Hex(signedRequest.action) ||
        attestation.nonce != signedRequest.nonce || attestation.signedAt != signature.signedAt) {
        return Verdict::refuse("the attestation is for another request");
    }
    const auto payload = attestation.payload();
    const auto attestationSignature = platform::base64Decode(attestation.signature);
    if (!payload || !attestationSignature || !platform::verifyP256(*key, *payload, *attestationSignature)) {
        return Verdict::refuse("the attestation’s signature does not match " + approver->name + "’s key");
    }
    const auto verdict = SignedApproval::verify(request.id, true, request.state, signedRequest, signature,
                                                signedRequest.action, approvers, {}, now);
    if (!verdict.isVerified()) return Verdict::refuse("the approval does not verify: " + verdict.line());

    // The clock.
    const auto attestedAt = SignedApproval::date(attestation.attestedAt);
    const auto expiresAt = SignedApproval::date(attestation.expiresAt);
    const auto signedAt = SignedApproval::date(signature.signedAt);
    if (!attestedAt || !expiresAt || !signedAt) return Verdict::refuse("the attestation has unreadable times");
    const double lifetime = platform::secondsBetween(*attestedAt, *expiresAt);
    if (lifetime <= 0 || lifetime > WorkMode::beatTTL + lifetimeSlack) {
        return Verdict::refuse("the attestation asks to live too long");
    }
    if (std::abs(platform::secondsBetween(*signedAt, *attestedAt)) > signatureToAttestation) {
        return Verdict::refuse("the attestation was not made with the signature");
    }
    if (platform::secondsBetween(now, *attestedAt) > WorkMode::clockSkew) {
        return Verdict::refuse("the attestation is dated in the future");
    }
    if (platform::secondsBetween(*expiresAt, now) > WorkMode::clockSkew ||
        platform::secondsBetween(*attestedAt, now) > WorkMode::beatTTL + WorkMode::clockSkew) {
        return Verdict::refuse("the Work mode heartbeat is older than " + wholeSeconds(WorkMode::beatTTL) + " s");
    }
    if (platform::secondsBetween(*attestedAt, *sessionStart) > WorkMode::clockSkew ||
        platform::secondsBetween(*sessionStart, *attestedAt) >= WorkMode::sessionMaxAge) {
        return Verdict::refuse("that Work mode session is older than 3 hours");
    }

    // The session, against what the ledger knows of the device.
    if (attestation.seq < 1) return Verdict::refuse("bad Work mode counter");
    WorkModeLedger::Device device;
    if (auto it = ledger.devices.find(attestation.deviceId); it != ledger.devices.end()) device = it->second;
    if (device.ended.count(attestation.sessionId) > 0) {
        return Verdict::refuse("that Work mode session already ended (" + device.latestReason.value_or("ended") + ")");
    }
    if (device.hasSeen(attestation.sessionId, attestation.seq)) {
        return Verdict::refuse("replayed Work mode attestation (counter " + std::to_string(attestation.seq) + ")");
    }
    const auto latestTime = device.latestIssuedAt ? SignedApproval::date(*device.latestIssuedAt) : std::nullopt;
    // The device reported something after this signature was attested.
    if (latestTime && *latestTime > *attestedAt) {
        if (device.latestSession != attestation.sessionId) {
            return Verdict::refuse("a newer Work mode session replaced this one");
        }
        if (device.latestState != "active") {
            return Verdict::refuse("Work mode was " + device.latestState.value_or("stopped") + " after this signature");
        }
    }

    // Accepted: record it.
    device.see(attestation.sessionId, attestation.seq);
    std::optional<std::string> replaced;
    const bool becomesLatest = !device.latestSession || !latestTime || *latestTime < *attestedAt;
    if (becomesLatest) {
        if (device.latestSession && *device.latestSession != attestation.sessionId) replaced = device.latestSession;
        device.latestSession = attestation.sessionId;
        device.latestIssuedAt = attestation.attestedAt;
        device.latestState = "active";
        device.latestReason = "-";
    }
    ledger.devices[attestation.deviceId] = std::move(device);
    if (replaced) ledger.endSession(attestation.deviceId, *replaced, now);
    const std::string requestKey = WorkModeLedger::requestKey(attestation.deviceId, request.id, signedRequest.nonce);
    ledger.accepted[requestKey] = SignedApproval::stamp(now);
    ledger.acceptedSession[requestKey] = attestation.sessionId;
    return Verdict::accept(attestation.deviceId, attestation.sessionId);
}

}  // namespace ApprovalCore::WorkModeGate
