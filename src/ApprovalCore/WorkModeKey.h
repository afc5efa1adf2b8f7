#pragma once
// This computer's Work-mode key: its enrollment with the verifier, the check the verifier runs
// before it adds the key, and the record of the key kept in the support folder.
#include "ApprovalCore/Approver.h"
#include "ApprovalCore/ApproverEnrollment.h"
#include "ApprovalCore/SecureEnclaveApprovalSigner.h"
#include "ApprovalCore/WorkApproverRecord.h"
#include "platform/Crypto.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ApprovalCore {

namespace WorkModeKey {

// "ostrel-enroll-work-v1|deviceId|publicKey|<normalised code>". The field rule does not apply:
// the text always exists, and ends with "|" when the code normalises to nothing.
platform::Bytes proofPayload(const std::string& deviceId, const std::string& publicKey, const std::string& code);

// What this computer sends to the verifier to enroll its Work-mode key: the parent endorses the
// key first, then the Work-mode key signs the proof. Errors of either signer pass through.
// The key is recorded with unlock "passphrase", as every key of this computer.
ApproverEnrollment enrollment(const std::string& name, const std::string& code, ApprovalSigner& work,
                              ApprovalSigner& parent, platform::TimePoint now);

// The record to add to approvers-work.json, or absent when any part of the enrollment fails
// (no reason is given: the command words its own refusal).
std::optional<WorkApproverRecord> check(const ApproverEnrollment& enrollment, const std::string& code,
                                        const std::vector<ApproverRecord>& approvers, platform::TimePoint now);

// The list approvers-work.json holds once `added` is enrolled: every earlier record of the same
// key or the same parent is dropped and `added` comes last, so each touch approver has at most
// one Work-mode key.
std::vector<WorkApproverRecord> adding(std::vector<WorkApproverRecord> records, const WorkApproverRecord& added);

}  // namespace WorkModeKey

// The content of workmode-key.json in the support folder: this computer's own Work-mode key,
// sealed under the signing passphrase (keyBlob is base64 of the sealed key, never the key).
struct LocalWorkKey {
    std::string deviceId;
    std::string keyBlob;
    std::string publicKey;
    std::string parentDeviceId;  // this computer's approval key when the Work-mode key was made
    std::string createdAt;

    // The record of a newly made key for this computer's approval key `parentDeviceId`.
    static LocalWorkKey of(const SecureEnclaveApprovalSigner& key, const std::string& parentDeviceId,
                           platform::TimePoint now);
    // Opens the sealed key as a signer that asks for the passphrase with `reason` at each
    // signature. Throws ApprovalError::secureEnclave when the blob does not read.
    SecureEnclaveApprovalSigner signer(const std::string& reason, platform::UserPresence& presence) const;

    // Whether the stored key may be reused: it still belongs to this computer's approval key,
    // and its device id and blob agree with its public key.
    bool isUsable(const std::string& approvalDeviceId) const;

    platform::Json toJson() const;
    // All five keys are required texts.
    static std::optional<LocalWorkKey> fromJson(const platform::Json& json);
    // Reads the file (at most 64 KiB); absent when it is missing or does not decode.
    static std::optional<LocalWorkKey> read(const std::filesystem::path& url);
    // Writes the file privately (0600) through a temporary file; throws ApprovalError::refused
    // with a sentence naming the file when it cannot.
    void write(const std::filesystem::path& url) const;

    bool operator==(const LocalWorkKey&) const = default;
};

}  // namespace ApprovalCore
