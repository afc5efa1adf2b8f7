#include "OstrelCore/DeclineGrace.h"

#include <algorithm>
#include <cmath>

namespace OstrelCore {

void DeclineGrace::begin(const std::string& id, const std::optional<std::string>& nonce, platform::TimePoint now) {
    entries.try_emplace(id, Entry{id, nonce, platform::addSeconds(now, window)});
}

bool DeclineGrace::undo(const std::string& id, platform::TimePoint now) {
    if (!isHeld(id, now)) return false;
    entries.erase(id);
    return true;
}

bool DeclineGrace::isHeld(const std::string& id, platform::TimePoint now) const {
    const auto found = entries.find(id);
    return found != entries.end() && now < found->second.deadline;
}

std::optional<int> DeclineGrace::secondsLeft(const std::string& id, platform::TimePoint now) const {
    if (!isHeld(id, now)) return std::nullopt;
    const double left = platform::secondsBetween(now, entries.at(id).deadline);
    return std::max(1, static_cast<int>(std::ceil(left)));
}

std::vector<DeclineGrace::Entry> DeclineGrace::due(platform::TimePoint now) {
    std::vector<Entry> ready;
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->second.deadline <= now) {
            ready.push_back(std::move(it->second));
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
    std::stable_sort(ready.begin(), ready.end(), [](const Entry& a, const Entry& b) { return a.deadline < b.deadline; });
    return ready;
}

bool DeclineGrace::mayWrite(const Entry& entry, const std::optional<std::string>& state,
                            const std::optional<std::string>& nonce) {
    if (state != "pending") return false;
    if (!entry.nonce || !nonce) return !entry.nonce && !nonce;
    return *entry.nonce == *nonce;
}

}  // namespace OstrelCore
