#include "ListenerCore/TypingSignal.h"

namespace ListenerCore::TypingSignal {

bool live(std::optional<platform::TimePoint> since, std::optional<platform::TimePoint> endsTypingAt,
          platform::TimePoint now, double ttl) {
    if (!since) return false;
    if (!(platform::secondsBetween(*since, now) < ttl)) return false;
    return !endsTypingAt || *since > *endsTypingAt;
}

std::set<std::string> live(const std::map<std::string, platform::TimePoint>& starts,
                           const std::function<std::optional<platform::TimePoint>(const std::string& topicId)>& endsTypingAt,
                           platform::TimePoint now, double ttl) {
    std::set<std::string> typing;
    for (const auto& [topicId, start] : starts) {
        const auto ended = endsTypingAt(topicId);
        if (live(start, ended, now, ttl)) typing.insert(topicId);
    }
    return typing;
}

}  // namespace ListenerCore::TypingSignal
