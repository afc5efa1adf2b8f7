#include "OstrelCore/EnrollRequests.h"

#include "ApprovalCore/RecordFile.h"
#include "ApprovalCore/SignedApproval.h"
#include "OstrelCore/AtomicFile.h"
#include "OstrelCore/FileLock.h"
#include "platform/Log.h"
#include "platform/PrivateFile.h"

#include <algorithm>

namespace OstrelCore::EnrollRequests {

namespace fs = std::filesystem;
using platform::Json;

namespace {

// Whether the request arrived less than an hour before now; an unreadable stamp is long past.
bool isRecent(const EnrollRequest& request, platform::TimePoint now) {
    const auto received = ApprovalCore::SignedApproval::date(request.receivedAt);
    return received && platform::secondsBetween(*received, now) < maxAge;
}

}  // namespace

fs::path url(const fs::path& dir) { return ApprovalCore::EnrollmentConfirm::url(dir); }

std::vector<EnrollRequest> read(const fs::path& dir) { return ApprovalCore::EnrollmentConfirm::readAll(dir); }

bool add(const ApprovalCore::ApproverEnrollment& enrollment, const std::string& code,
         const std::optional<std::string>& from, const fs::path& dir, platform::TimePoint now) {
    if (!ApprovalCore::SignedApproval::checkEnrollment(enrollment, code, now)) return false;

    try {
        AtomicFile::createPrivateFolders(dir);
    } catch (const std::exception&) {
        // The lock or the write below fails and answers for it.
    }

    const fs::path path = url(dir);
    const auto written = FileLock::with(path, lockWait, [&]() -> bool {
        try {
            auto requests = ApprovalCore::RecordFile::listForRewrite<EnrollRequest>(path, now);
            std::erase_if(requests, [&](const EnrollRequest& entry) {
                return entry.deviceId == enrollment.deviceId || !isRecent(entry, now);
            });

            EnrollRequest request;
            request.deviceId = enrollment.deviceId;
            request.code = ApprovalCore::SignedApproval::normalizeCode(code);
            request.enrollment = enrollment;
            request.receivedAt = ApprovalCore::SignedApproval::stamp(now);
            request.from = from;
            requests.push_back(std::move(request));
            if (requests.size() > keep) requests.erase(requests.begin(), requests.end() - keep);

            Json array = Json::array();
            for (const auto& entry : requests) array.push_back(entry.toJson());
            platform::writeFileAtomically(path, platform::writeJson(array));
            return true;
        } catch (const std::exception& error) {
            platform::log::warning("enrollment", std::string("could not store the enrollment request of ") +
                                                     enrollment.deviceId + ": " + error.what());
            return false;
        }
    });
    return written.value_or(false);
}

}  // namespace OstrelCore::EnrollRequests
