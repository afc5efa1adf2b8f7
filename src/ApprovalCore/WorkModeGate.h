#pragma once
// The gate where approve actions are applied: it decides whether a signature made by a
// Work-mode key, without the person's touch, may approve its request, and on success records
// the acceptance in the Work-mode ledger, which the verifier later asks.
#include "ApprovalCore/ApprovalTable.h"
#include "ApprovalCore/Approver.h"
#include "ApprovalCore/SignedApprovalRequest.h"
#include "ApprovalCore/WorkModeAttestation.h"
#include "ApprovalCore/WorkModeLedger.h"
#include "ApprovalCore/WorkModePolicy.h"
#include "ApprovalCore/WorkModeRepoContext.h"
#include "ApprovalCore/WorkModeRisk.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ApprovalCore::WorkModeGate {

// What the gate needs of one approval request, as tasks.json holds it.
struct Request {
    std::string id;
    bool found = false;
    std::optional<std::string> state;
    std::optional<SignedApprovalRequest> signedRequest;  // "signed" in tasks.json
    std::optional<WorkModeRisk> risk;
    std::optional<std::string> title;
    std::optional<std::string> question;
    std::optional<std::string> details;
    std::optional<ApprovalTable> table;
    bool hasChoices = false;  // the approval has a "choices" key, whatever its value
    bool hasWidget = false;   // the approval's "widget" is a non-empty text
    bool touchOnly = false;   // the approval's "touchOnly" is the boolean true

    // The request with that id out of the parsed tasks.json array; not found when no task
    // object has that id (or `tasks` is not an array). A "signed" or "risk" value that is not
    // an object or does not decode is absent.
    static Request from(const platform::Json& tasks, const std::string& id);

    bool operator==(const Request&) const = default;
};

class Verdict {
public:
    struct Accept {
        std::string deviceId;
        std::string sessionId;
        bool operator==(const Accept&) const = default;
    };
    struct Refuse {
        std::string reason;
        bool operator==(const Refuse&) const = default;
    };

    static Verdict accept(std::string deviceId, std::string sessionId) {
        return Verdict(Accept{std::move(deviceId), std::move(sessionId)});
    }
    static Verdict refuse(std::string reason) { return Verdict(Refuse{std::move(reason)}); }

    bool accepted() const { return std::holds_alternative<Accept>(value_); }
    const Accept* acceptedValue() const { return std::get_if<Accept>(&value_); }
    // The refusal's reason; absent when accepted.
    std::optional<std::string> reason() const;

    bool operator==(const Verdict&) const = default;

private:
    explicit Verdict(std::variant<Accept, Refuse> value) : value_(std::move(value)) {}
    std::variant<Accept, Refuse> value_;
};

// The SHA-256 hex of a file's bytes by path; an empty function stands for Work mode's own
// file hash.
using FileHash = WorkModeAttestation::FileHash;

// Runs every check in order; the first that fails refuses and leaves `ledger` exactly as it
// was. On acceptance the attestation's sequence number is seen, the attested session may
// become the device's latest (ending the one it replaces), and the request is recorded as
// accepted under that session. `approvers` are the Work-mode approver records. Never throws.
Verdict check(const Request& request, const ApprovalSignature& signature, const WorkModeAttestation& attestation,
              const std::vector<ApproverRecord>& approvers, WorkModeLedger& ledger, platform::TimePoint now,
              bool released, const std::vector<WorkModeAllowRule>& allow, const FileHash& hash,
              const WorkModePolicy& policy, const std::optional<WorkModeRepoContext>& repo);

}  // namespace ApprovalCore::WorkModeGate
