#pragma once
// This computer's side of enrolling another device as an approver: the requests that wait in
// enroll-requests.json, their confirmation after the person proves presence, declining them,
// removing an enrolled device, and housekeeping notes about the approver list.
#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/Approver.h"
#include "ApprovalCore/ApproverEnrollment.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ApprovalCore {

// One request of enroll-requests.json: a device's signed enrollment and the code it came with.
struct EnrollmentRequest {
    std::string deviceId;
    std::string code;
    ApproverEnrollment enrollment;
    std::string receivedAt;
    std::optional<std::string> from;  // where the request came from; nothing here reads it

    // The enrollment's name, or "Device " and the first 6 characters of the device id.
    std::string name() const;
    // The fingerprint of the enrollment's key, or "malformed key".
    std::string fingerprint() const;
    // The normalised code, shown as "ABCD-EFGH" when it is 8 characters long.
    std::string displayCode() const;
    // True when receivedAt does not read or lies more than 600 seconds before now.
    bool isStale(platform::TimePoint now) const;

    platform::Json toJson() const;
    // "deviceId", "code", "enrollment" and "receivedAt" are required, "from" is optional;
    // unknown keys are ignored.
    static std::optional<EnrollmentRequest> fromJson(const platform::Json& json);

    bool operator==(const EnrollmentRequest&) const = default;
};

namespace EnrollmentConfirm {

inline constexpr const char* fileName = "enroll-requests.json";
std::filesystem::path url(const std::filesystem::path& supportDir);

// Receives the reason to show in the prompt and tells whether the person proved presence.
using Authenticate = std::function<bool(const std::string& reason)>;

struct Outcome {
    enum class Kind { added, refused };
    Kind kind;
    std::optional<ApproverRecord> record;  // added: the record written to approvers.json
    std::string message;                   // refused: the sentence for the person

    static Outcome added(ApproverRecord record) { return {Kind::added, std::move(record), {}}; }
    static Outcome refused(std::string message) { return {Kind::refused, std::nullopt, std::move(message)}; }
    bool operator==(const Outcome&) const = default;
};

struct RemoveOutcome {
    enum class Kind { removed, lastDevice, refused };
    Kind kind;
    std::optional<ApproverRecord> record;  // removed, lastDevice: the record as it was found
    std::string message;                   // refused: the sentence for the person

    static RemoveOutcome removed(ApproverRecord record) { return {Kind::removed, std::move(record), {}}; }
    static RemoveOutcome lastDevice(ApproverRecord record) { return {Kind::lastDevice, std::move(record), {}}; }
    static RemoveOutcome refused(std::string message) { return {Kind::refused, std::nullopt, std::move(message)}; }
    bool operator==(const RemoveOutcome&) const = default;
};

// An approver record that has a newer record of the same name.
struct OlderKey {
    std::string deviceId;
    std::string name;
    std::string addedAt;
    std::string newerId;  // the newest record of that name
    bool operator==(const OlderKey&) const = default;
};

// An enrollment in approvers-pending.json that waited too long.
struct StalePending {
    std::string deviceId;
    std::string name;
    std::string requestedAt;
    bool operator==(const StalePending&) const = default;
};

using Note = std::variant<OlderKey, StalePending>;

// The form that orders the notes: olderKey(deviceId: "…", name: "…", addedAt: "…", newerId: "…")
// or stalePending(deviceId: "…", name: "…", requestedAt: "…"), with backslashes and double
// quotes inside values escaped by a backslash.
std::string text(const Note& note);

// The whole file; empty when it is missing or does not decode as a whole.
std::vector<EnrollmentRequest> readAll(const std::filesystem::path& supportDir);

// The requests the person may confirm now, newest first: received at most 600 seconds ago,
// of a device not yet enrolled, whose key proof checks with its code.
std::vector<EnrollmentRequest> waiting(const ApprovalFiles& files, platform::TimePoint now);

// Adds the request's device to approvers.json once the person authenticates, then takes the
// request out and clears that device's pending enrollments.
Outcome confirm(const EnrollmentRequest& request, const ApprovalFiles& files, const Authenticate& authenticate,
                platform::TimePoint now);

// Takes every entry of the request's device id and stamp out of enroll-requests.json.
void decline(const EnrollmentRequest& request, const std::filesystem::path& supportDir);

enum class AllowLast { no, yes };
RemoveOutcome remove(const std::string& deviceId, const ApprovalFiles& files, AllowLast allowLast,
                     const Authenticate& authenticate);

// The fingerprint of the record's key, or "malformed key".
std::string fingerprint(const ApproverRecord& record);

std::vector<Note> hygiene(const std::vector<ApproverRecord>& approvers, const std::vector<ApproverEnrollment>& pending,
                          platform::TimePoint now);

}  // namespace EnrollmentConfirm

}  // namespace ApprovalCore
