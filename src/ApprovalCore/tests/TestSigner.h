#pragma once
// An approval signer whose P-256 key lives in the test's memory.
#include "ApprovalCore/Approver.h"
#include "ApprovalCore/SignedApproval.h"
#include "platform/Crypto.h"

#include <optional>
#include <string>

namespace ApprovalCore::testing {

class TestSigner : public ApprovalSigner {
public:
    TestSigner() : key_(platform::P256PrivateKey::generate()) {}

    platform::Bytes publicKeyX963() const override { return key_.publicKeyX963(); }
    platform::Bytes signature(const platform::Bytes& data) override { return key_.sign(data); }

    std::string deviceId() const { return SignedApproval::deviceId(publicKeyX963()); }
    std::string publicKeyBase64() const { return platform::base64Encode(publicKeyX963()); }

    // The approver record this key would have once enrolled.
    ApproverRecord record(const std::string& name, std::optional<ApprovalUnlock> unlock = ApprovalUnlock::userPresence,
                          std::optional<ApprovalBiometry> biometry = ApprovalBiometry::touchID) const {
        ApproverRecord r;
        r.deviceId = deviceId();
        r.name = name;
        r.publicKey = publicKeyBase64();
        r.addedAt = "2025-01-01T00:00:00.000Z";
        r.biometry = biometry;
        r.unlock = unlock;
        return r;
    }

private:
    platform::P256PrivateKey key_;
};

}  // namespace ApprovalCore::testing
