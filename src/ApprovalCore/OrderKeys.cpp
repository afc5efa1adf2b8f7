#include "ApprovalCore/OrderKeys.h"

#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/EndorsedKey.h"
#include "ApprovalCore/RecordFile.h"
#include "ApprovalCore/SignedApproval.h"
#include "ApprovalCore/SignedApprovalRequest.h"

#include <algorithm>

namespace ApprovalCore {

using platform::Json;


std::optional<platform::Bytes> OrderKeyRecord::endorsementPayload(const std::string& deviceId,
                                                                  const std::string& publicKey,
                                                                  const std::string& parentDeviceId,
                                                                  const std::string& endorsedAt) {
    if (!OrderApproval::fieldsOK({deviceId, publicKey, parentDeviceId, endorsedAt})) return std::nullopt;
    return platform::bytesOf(std::string(OrderApproval::keyTag) + "|" + deviceId + "|" + publicKey + "|" +
                             parentDeviceId + "|" + endorsedAt);
}

OrderKeyRecord OrderKeyRecord::endorse(const platform::Bytes& orderPublicKeyX963, ApprovalSigner& parent,
                                       platform::TimePoint now) {
    const auto made = EndorsedKey::endorse(orderPublicKeyX963, parent, now, endorsementPayload,
                                           OrderApproval::sameKeyRefusal, OrderApproval::badKeyRefusal);
    OrderKeyRecord record;
    record.deviceId = made.deviceId;
    record.publicKey = made.publicKey;
    record.parentDeviceId = made.parentDeviceId;
    record.endorsedAt = made.endorsedAt;
    record.endorsement = made.endorsement;
    record.addedAt = record.endorsedAt;
    return record;
}

std::optional<ApproverRecord> OrderKeyRecord::approver(const std::vector<ApproverRecord>& parents) const {
    const ApproverRecord* parent = EndorsedKey::endorsingParent(
        {deviceId, publicKey, parentDeviceId, endorsedAt, endorsement}, parents, endorsementPayload);
    // A Work-mode key signs without a touch, so it may not vouch for another key that does not either.
    if (!parent || parent->workParent) return std::nullopt;

    ApproverRecord entry;
    entry.deviceId = deviceId;
    entry.name = parent->name + " \u00B7 message";
    entry.publicKey = publicKey;
    entry.addedAt = addedAt;
    return entry;
}

Json OrderKeyRecord::toJson() const {
    return {{"deviceId", deviceId},         {"publicKey", publicKey},   {"addedAt", addedAt},
            {"parentDeviceId", parentDeviceId}, {"endorsedAt", endorsedAt}, {"endorsement", endorsement}};
}

std::optional<OrderKeyRecord> OrderKeyRecord::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    OrderKeyRecord record;
    record.deviceId = json::requiredString(json, "deviceId", ok).value_or("");
    record.publicKey = json::requiredString(json, "publicKey", ok).value_or("");
    record.addedAt = json::requiredString(json, "addedAt", ok).value_or("");
    record.parentDeviceId = json::requiredString(json, "parentDeviceId", ok).value_or("");
    record.endorsedAt = json::requiredString(json, "endorsedAt", ok).value_or("");
    record.endorsement = json::requiredString(json, "endorsement", ok).value_or("");
    if (!ok) return std::nullopt;
    return record;
}

// --- the order-keys file ---

std::vector<OrderKeyRecord> ApprovalFiles::orderKeyRecords() const {
    return RecordFile::readList<OrderKeyRecord>(orderKeysURL()).value_or(std::vector<OrderKeyRecord>{});
}

bool ApprovalFiles::orderKeysDamaged() const {
    return RecordFile::isPresent(orderKeysURL()) && !RecordFile::readList<OrderKeyRecord>(orderKeysURL());
}

std::vector<ApproverRecord> ApprovalFiles::orderKeys(const std::optional<std::vector<ApproverRecord>>& parents) const {
    const std::vector<ApproverRecord> enrolled = parents ? *parents : approvers();
    std::vector<ApproverRecord> result;
    for (const auto& record : orderKeyRecords()) {
        if (auto approver = record.approver(enrolled)) result.push_back(std::move(*approver));
    }
    return result;
}

void ApprovalFiles::addOrderKey(const OrderKeyRecord& record, platform::TimePoint now) const {
    // Checked before the lock: approvers.json has a writer of its own.
    if (!record.approver(approvers())) throw ApprovalError::refused(OrderApproval::notEndorsedRefusal);
    locked(orderKeysURL(), standardWait, [&] {
        std::vector<OrderKeyRecord> records;
        try {
            records = RecordFile::listForRewrite<OrderKeyRecord>(orderKeysURL(), now);
        } catch (const platform::FileError& error) {
            throw ApprovalError::refused(std::string(OrderApproval::keysFileDamaged) + " (" + error.what() +
                                         "). Nothing was added.");
        }
        std::erase_if(records, [&](const OrderKeyRecord& entry) {
            return entry.deviceId == record.deviceId || entry.parentDeviceId == record.parentDeviceId;
        });
        records.push_back(record);
        writePrivate(records, orderKeysURL());
    });
}

void ApprovalFiles::removeOrderKey(const std::string& deviceId) const {
    locked(orderKeysURL(), standardWait, [&] {
        // A damaged file holds no key that anyone trusts, and it is left as it is for repair.
        auto records = orderKeyRecords();
        const auto removed =
            std::erase_if(records, [&](const OrderKeyRecord& entry) { return entry.deviceId == deviceId; });
        if (removed == 0) return;
        writePrivate(records, orderKeysURL());
    });
}

}  // namespace ApprovalCore
