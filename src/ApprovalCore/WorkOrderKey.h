#pragma once
// The Work-mode session key: a P-256 key that exists only in this process's memory for one
// Work-mode session. This computer's Work-mode key endorses it for the session; it signs the
// messages typed in the panel while the session lasts and the session's end, and is wiped when
// Work mode ends, after which this computer's messages stop approving.
#include "ApprovalCore/Approver.h"
#include "ApprovalCore/OrderApproval.h"
#include "ApprovalCore/OrderSessions.h"
#include "platform/Crypto.h"
#include "platform/Time.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ApprovalCore {

// Shared between the message signer and the board store and used from several threads. The
// record and the expiry never change; the lock guards the key.
class WorkOrderKey {
public:
    // Makes this process non-dumpable, creates the session key in memory and has `work` (this
    // computer's Work-mode key) endorse it. The endorsement's failure passes on and no object is
    // made; a process that cannot be made non-dumpable throws ApprovalError::secureEnclave.
    static std::shared_ptr<WorkOrderKey> begin(const std::string& sessionId, platform::TimePoint startedAt,
                                               ApprovalSigner& work);

    const OrderSessionRecord& record() const { return record_; }
    const std::string& sessionId() const { return record_.sessionId; }
    // The record's expiry, or its start when the expiry does not read (then it signs nothing).
    platform::TimePoint expiresAt() const { return expiresAt_; }
    bool isDestroyed() const;

    // The signature of a message, or absent: for an origin that does not qualify, at or after
    // the expiry, for an empty text, once destroyed, and on any refusal or signing failure.
    std::optional<OrderSignature> sign(const std::string& topicId, const std::string& messageId,
                                       const std::string& text, const std::string& at, MessageOrigin origin,
                                       platform::TimePoint now) const;

    // The session's end signed with the session key, or absent once destroyed or on any
    // failure. The key stays.
    std::optional<OrderSessionEnd> signEnd(platform::TimePoint now) const;

    // Forgets the key for good. A signature that started before may still finish; none that
    // starts after this returns can succeed.
    void destroy();

    WorkOrderKey(const WorkOrderKey&) = delete;
    WorkOrderKey& operator=(const WorkOrderKey&) = delete;

private:
    WorkOrderKey(OrderSessionRecord record, std::shared_ptr<const platform::P256PrivateKey> key,
                 platform::TimePoint expiresAt);
    std::shared_ptr<const platform::P256PrivateKey> currentKey() const;

    const OrderSessionRecord record_;
    mutable std::mutex lock_;
    std::shared_ptr<const platform::P256PrivateKey> key_;  // freeing it clears the private scalar
    const platform::TimePoint expiresAt_;
};

}  // namespace ApprovalCore
