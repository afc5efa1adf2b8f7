#pragma once
// The outcome of verifying one approval, and its one-line text.
#include "ApprovalCore/Approver.h"

#include <string>
#include <variant>

namespace ApprovalCore {

class ApprovalVerdict {
public:
    struct Verified {
        std::string id;
        ApproverRecord approver;
        std::string signedAt;
        std::string actionHash;
        std::string nonce;
        bool operator==(const Verified&) const = default;
    };
    struct Rejected {
        std::string reason;
        bool operator==(const Rejected&) const = default;
    };

    static ApprovalVerdict verified(Verified verified) { return ApprovalVerdict(std::move(verified)); }
    static ApprovalVerdict rejected(std::string reason) { return ApprovalVerdict(Rejected{std::move(reason)}); }

    bool isVerified() const { return std::holds_alternative<Verified>(value_); }
    // Present only on a verified verdict.
    const Verified* verifiedValue() const { return std::get_if<Verified>(&value_); }
    // The refusal's sentence; empty on a verified verdict.
    std::string reason() const;
    // "VERIFIED ..." or "NOT VERIFIED: <reason>".
    std::string line() const;

    bool operator==(const ApprovalVerdict&) const = default;

private:
    explicit ApprovalVerdict(std::variant<Verified, Rejected> value) : value_(std::move(value)) {}
    std::variant<Verified, Rejected> value_;
};

}  // namespace ApprovalCore
