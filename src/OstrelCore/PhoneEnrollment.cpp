#include "OstrelCore/PhoneEnrollment.h"

#include "ApprovalCore/SignedApproval.h"

#include <algorithm>

namespace OstrelCore {

std::string ApprovalHost::displayName() const { return name && !name->empty() ? *name : "your Mac"; }

namespace PhoneEnrollment {

Mode mode(bool hasKey, const std::optional<std::string>& keyId, const std::optional<std::string>& sentAt,
          const std::optional<std::vector<std::string>>& approvers, const std::optional<ApprovalHost>& host,
          platform::TimePoint now) {
    if (!hasKey || !keyId) return Mode::setUp();
    const auto lists = [&](const std::vector<std::string>& ids) {
        return std::find(ids.begin(), ids.end(), *keyId) != ids.end();
    };
    if (host ? lists(host->approvers) : approvers && lists(*approvers)) return Mode::ready();
    if (sentAt) {
        if (const auto sent = ApprovalCore::SignedApproval::date(*sentAt)) {
            const double age = platform::secondsBetween(*sent, now);
            if (age >= 0 && age < window) return Mode::waiting(*sent);
        }
    }
    return Mode::setUp();
}

}  // namespace PhoneEnrollment
}  // namespace OstrelCore
