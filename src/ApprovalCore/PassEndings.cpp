// Ending passes quietly: the ending is written to revoked.json under the store's lock, and
// nothing else (no audit entry, no line).
#include "ApprovalCore/PassStore.h"
#include "ApprovalCore/SettingsRuleWriter.h"
#include "ApprovalCore/SignedApproval.h"
#include "platform/Log.h"

#include <algorithm>

namespace ApprovalCore {

bool PassStore::revoke(const std::string& id, const std::string& why, platform::TimePoint now) const {
    const auto& reasons = endReasons();
    if (!RemoteRuleWriter::isPlainId(id) || std::find(reasons.begin(), reasons.end(), why) == reasons.end()) return false;
    try {
        return withLock([&] {
            // A damaged list is never replaced by a shorter one; its passes stay off meanwhile.
            auto ends = endings();
            if (!ends) {
                platform::log::warning("approvals", "revoked.json is damaged: pass " + id +
                                                        " stays off, but its ending was not written");
                return false;
            }
            for (const auto& end : *ends) {
                if (end.id == id) return false;
            }
            if (!isPlainFile(recordURL(id))) return false;
            ends->push_back({id, SignedApproval::stamp(now), why});
            ensureDirs();
            writeEnds(*ends);
            return true;
        });
    } catch (const std::exception& error) {
        platform::log::warning("approvals", "could not end pass " + id + ": " + error.what());
        return false;
    }
}

std::vector<std::string> PassStore::endForDoneTopics(const std::set<std::string>& doneTopics,
                                                     platform::TimePoint now) const {
    std::vector<std::string> ended;
    for (const auto& record : unended(now)) {
        if (doneTopics.count(record.topic) && revoke(record.id, "done", now)) ended.push_back(record.id);
    }
    return ended;
}

std::vector<std::string> PassStore::sweep(platform::TimePoint now) const {
    std::set<std::string> ended;
    for (const auto& end : readEnds()) ended.insert(end.id);
    std::vector<std::string> result;
    for (const auto& record : records()) {
        if (ended.count(record.id)) continue;
        const auto until = RemotePassText::date(record.until);
        if ((!until || !(*until > now)) && revoke(record.id, "time", now)) result.push_back(record.id);
    }
    return result;
}

}  // namespace ApprovalCore
