#include "ApprovalCore/ApprovalStatus.h"

#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/SignedApproval.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ApprovalCore {

namespace {

constexpr std::array<std::pair<ApprovalState, const char*>, 9> stateNames{{
    {ApprovalState::pending, "pending"},
    {ApprovalState::approved, "approved"},
    {ApprovalState::denied, "denied"},
    {ApprovalState::expired, "expired"},
    {ApprovalState::used, "used"},
    {ApprovalState::notFound, "not-found"},
    {ApprovalState::unsigned_, "unsigned"},
    {ApprovalState::invalid, "invalid"},
    {ApprovalState::needsTouch, "needs-touch"},
}};

const std::string separator = " \u00B7 ";
const std::string usedDetail = "already verified once; ask again to run it again";
const std::string signedByWorkMode = "signed by Work mode (no touch)";
constexpr double touchRecency = 1800;  // a touch verification counts for 30 minutes
constexpr double clockSkew = 120;

// An unreadable expiry counts as expired; an expiry equal to now does not.
bool isExpired(const SignedApprovalRequest& request, platform::TimePoint now) {
    const auto expiresAt = SignedApproval::date(request.expiresAt);
    return !expiresAt || now > *expiresAt;
}

ApprovalStatusReport report(const std::string& id, ApprovalState state, std::optional<std::string> expiresAt,
                            std::string detail) {
    return ApprovalStatusReport{id, state, std::move(expiresAt), std::move(detail)};
}

}  // namespace

std::string toString(ApprovalState state) {
    for (const auto& [value, name] : stateNames) {
        if (value == state) return name;
    }
    return "invalid";
}

std::optional<ApprovalState> approvalStateFromString(const std::string& raw) {
    for (const auto& [value, name] : stateNames) {
        if (raw == name) return value;
    }
    return std::nullopt;
}

std::string ApprovalStatusReport::line() const {
    std::string text = "STATUS " + toString(state) + separator + "request " + id;
    if (expiresAt) text += separator + "expires " + *expiresAt;
    if (detail && !detail->empty()) text += separator + *detail;
    return text;
}

namespace SignedApproval {

ApprovalStatusReport status(const std::string& id, bool found, const std::optional<std::string>& state,
                            const std::optional<SignedApprovalRequest>& request,
                            const std::optional<ApprovalSignature>& signature,
                            const std::vector<ApproverRecord>& approvers, const std::set<std::string>& used,
                            platform::TimePoint now) {
    if (!found) return report(id, ApprovalState::notFound, std::nullopt, "no approval request with that id");
    if (!request) {
        return report(id, ApprovalState::unsigned_, std::nullopt,
                      "asked without an action (card state: " + state.value_or("unknown") + "); nothing to verify");
    }
    const std::string& expiresAt = request->expiresAt;
    if (used.count(request->nonce) > 0) return report(id, ApprovalState::used, expiresAt, usedDetail);
    if (signature) {
        if (signature->decision != "approve") {
            return report(id, ApprovalState::denied, expiresAt, "declined on a device");
        }
        const auto verdict = verify(id, true, state, request, signature, request->action, approvers, {}, now);
        if (const auto* verified = verdict.verifiedValue()) {
            return report(id, ApprovalState::approved, expiresAt,
                          "signed by " + verified->approver.name +
                              "; not used yet. This is not proof: run ostrel-approve verify before acting");
        }
        if (isExpired(*request, now)) {
            return report(id, ApprovalState::expired, expiresAt, "approved but not used before it expired");
        }
        return report(id, ApprovalState::invalid, expiresAt, verdict.reason());
    }
    if (state == "denied") return report(id, ApprovalState::denied, expiresAt, "declined or closed without a signature");
    if (isExpired(*request, now)) return report(id, ApprovalState::expired, expiresAt, "nobody approved it in time");
    return report(id, ApprovalState::pending, expiresAt, "waiting for Touch ID / Face ID");
}

}  // namespace SignedApproval

bool ApprovalFiles::touchOK(const ApprovalStatusReport& report) { return report.state == ApprovalState::used; }

ApprovalStatusReport ApprovalFiles::status(const std::string& id, bool requireTouch, platform::TimePoint now) const {
    const TaskApproval task = taskApproval(id);
    const Signers chosen = signers(task);
    std::set<std::string> usedNonces;
    for (const auto& record : used()) usedNonces.insert(record.nonce);
    ApprovalStatusReport result = SignedApproval::status(id, task.found, task.state, task.request, task.signature,
                                                         chosen.list, usedNonces, now);

    if (!requireTouch) {
        if (chosen.work && result.state == ApprovalState::approved) {
            if (auto problem = workProblem(id, task, false, now)) {
                result.state = ApprovalState::invalid;
                result.detail = *problem;
            } else {
                result.detail = result.detail.value_or("") + separator + signedByWorkMode;
            }
        } else if (chosen.work && result.state == ApprovalState::used) {
            result.detail = result.detail.value_or("") + separator + signedByWorkMode;
        }
        return result;
    }

    if (result.state != ApprovalState::approved && result.state != ApprovalState::used) return result;
    const auto needsTouch = [&](std::string detail) {
        result.state = ApprovalState::needsTouch;
        result.detail = std::move(detail);
        return result;
    };
    if (chosen.work) return needsTouch("signed by Work mode (no touch); this action needs a touch-signed approval");
    if (!task.request || !task.signature) return needsTouch("no signature");

    const SignedApprovalRequest& request = *task.request;
    // Checked as of the request's expiry at the latest, so that a consumed approval can
    // still show that its signature held when it was spent.
    platform::TimePoint checkedAt = now;
    if (auto expiresAt = SignedApproval::date(request.expiresAt)) checkedAt = std::min(*expiresAt, now);
    const auto verdict = SignedApproval::verify(id, true, task.state, task.request, task.signature, request.action,
                                                approvers(), {}, checkedAt);
    if (!verdict.isVerified()) return needsTouch("the stored signature doesn’t verify: " + verdict.line());
    if (result.state == ApprovalState::approved) return result;

    const auto book = used();
    const auto entry = std::find_if(book.rbegin(), book.rend(), [&](const UsedNonce& record) {
        return record.nonce == request.nonce && record.id == id;
    });
    if (entry == book.rend()) return needsTouch("no verification on record");
    if (entry->via) return needsTouch("verified as a Work mode signature");
    const auto usedAt = SignedApproval::date(entry->usedAt);
    if (platform::lowercased(entry->actionHash) != SignedApproval::sha256Hex(request.action) || !usedAt ||
        platform::secondsBetween(*usedAt, now) > touchRecency || platform::secondsBetween(now, *usedAt) > clockSkew) {
        return needsTouch("verified more than 30 minutes ago (or for another text); ask again");
    }
    return result;
}

}  // namespace ApprovalCore
