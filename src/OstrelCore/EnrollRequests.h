#pragma once
// Approver enrollments that arrive through the board and wait, in enroll-requests.json in the
// support folder, for the person to confirm them on this computer. Only the proof of the key is
// checked here; nothing is enrolled. The approval core's confirmation reads and rewrites the
// same file under the same lock.
#include "ApprovalCore/ApproverEnrollment.h"
#include "ApprovalCore/EnrollmentConfirm.h"
#include "platform/Time.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

// One waiting request; the confirmation side reads the same record.
using EnrollRequest = ApprovalCore::EnrollmentRequest;

namespace EnrollRequests {

inline constexpr const char* fileName = ApprovalCore::EnrollmentConfirm::fileName;
inline constexpr std::size_t keep = 10;
// How long a request waits for the person, in seconds; the confirmation side applies it.
inline constexpr double window = 600;
// Requests this old or older are dropped whenever a new one is added, in seconds.
inline constexpr double maxAge = 3600;
// How long add waits for the file's lock, in seconds.
inline constexpr double lockWait = 5;

std::filesystem::path url(const std::filesystem::path& dir);

// Every entry, oldest first; empty when the file is missing or one entry does not read.
std::vector<EnrollRequest> read(const std::filesystem::path& dir);

// Stores the enrollment as the device's only request when it proves its key with the code.
// False when it does not (nothing is read or written), or when the file's lock, the write or
// the replacement fails (the old file then stays whole). A file that does not read is kept
// aside as "<name>.damaged-<stamp>" before it is replaced.
bool add(const ApprovalCore::ApproverEnrollment& enrollment, const std::string& code,
         const std::optional<std::string>& from, const std::filesystem::path& dir, platform::TimePoint now);

}  // namespace EnrollRequests

}  // namespace OstrelCore
