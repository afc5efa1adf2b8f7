#include "ApprovalCore/ApprovalVerdict.h"

namespace ApprovalCore {

std::string ApprovalVerdict::reason() const {
    if (const auto* rejected = std::get_if<Rejected>(&value_)) return rejected->reason;
    return {};
}

std::string ApprovalVerdict::line() const {
    const auto* v = verifiedValue();
    if (!v) return "NOT VERIFIED: " + reason();
    // A Work-mode key signs without a touch; the line must never suggest that a person approved it.
    const std::string how = v->approver.workParent ? " (auto-signed while present, no touch)"
                                                   : " with " + v->approver.methodLabel();
    return "VERIFIED " + v->id + " approved by " + v->approver.name + how + " at " + v->signedAt +
           " for sha256:" + v->actionHash;
}

}  // namespace ApprovalCore
