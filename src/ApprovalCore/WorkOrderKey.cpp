#include "ApprovalCore/WorkOrderKey.h"

#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/SignedApproval.h"
#include "platform/SecureKey.h"

namespace ApprovalCore {
namespace {

// Signs with a key held in this process's memory.
class InMemorySigner : public ApprovalSigner {
public:
    explicit InMemorySigner(const platform::P256PrivateKey& key) : key_(key) {}
    platform::Bytes publicKeyX963() const override { return key_.publicKeyX963(); }
    platform::Bytes signature(const platform::Bytes& data) override { return key_.sign(data); }

private:
    const platform::P256PrivateKey& key_;
};

}  // namespace

WorkOrderKey::WorkOrderKey(OrderSessionRecord record, std::shared_ptr<const platform::P256PrivateKey> key,
                           platform::TimePoint expiresAt)
    : record_(std::move(record)), key_(std::move(key)), expiresAt_(expiresAt) {}

std::shared_ptr<WorkOrderKey> WorkOrderKey::begin(const std::string& sessionId, platform::TimePoint startedAt,
                                                  ApprovalSigner& work) {
    // Any process of the user could otherwise read the key out of this one's memory.
    try {
        platform::makeProcessNonDumpable();
    } catch (const platform::SecureKeyError& error) {
        throw ApprovalError::secureEnclave("Could not create the Work mode message key: " + std::string(error.what()));
    }
    auto key = std::make_shared<const platform::P256PrivateKey>(platform::P256PrivateKey::generate());
    OrderSessionRecord record = OrderSessionRecord::endorse(key->publicKeyX963(), sessionId, startedAt, work);
    const platform::TimePoint expiresAt = SignedApproval::date(record.expiresAt).value_or(startedAt);
    return std::shared_ptr<WorkOrderKey>(new WorkOrderKey(std::move(record), std::move(key), expiresAt));
}

std::shared_ptr<const platform::P256PrivateKey> WorkOrderKey::currentKey() const {
    const std::lock_guard guard(lock_);
    return key_;
}

bool WorkOrderKey::isDestroyed() const { return currentKey() == nullptr; }

std::optional<OrderSignature> WorkOrderKey::sign(const std::string& topicId, const std::string& messageId,
                                                 const std::string& text, const std::string& at, MessageOrigin origin,
                                                 platform::TimePoint now) const {
    if (!qualifies(origin) || now >= expiresAt_ || text.empty()) return std::nullopt;
    const auto key = currentKey();
    if (!key) return std::nullopt;
    try {
        InMemorySigner signer(*key);
        return OrderApproval::sign(topicId, messageId, text, at, origin, signer);
    } catch (const std::exception&) {
        return std::nullopt;  // the message is then stored without a signature
    }
}

std::optional<OrderSessionEnd> WorkOrderKey::signEnd(platform::TimePoint now) const {
    const auto key = currentKey();
    if (!key) return std::nullopt;
    try {
        const std::string signerDeviceId = SignedApproval::deviceId(key->publicKeyX963());
        const std::string at = SignedApproval::stamp(now);
        const auto payload = OrderSessionEnd::payload(record_.sessionId, at, signerDeviceId);
        if (!payload) return std::nullopt;
        return OrderSessionEnd{record_.sessionId, at, signerDeviceId, platform::base64Encode(key->sign(*payload))};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void WorkOrderKey::destroy() {
    std::shared_ptr<const platform::P256PrivateKey> released;
    {
        const std::lock_guard guard(lock_);
        released.swap(key_);
    }
    // `released` goes here, outside the lock; the key's memory is cleared when the last signature
    // that still holds it finishes.
}

}  // namespace ApprovalCore
