#pragma once
// For which topics the panel shows that Claude is typing. A recorded typing start counts until
// the topic's typing ends (normally Claude's reply) or, when nobody clears it, until it expires.
#include "platform/Time.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace ListenerCore::TypingSignal {

inline constexpr double ttl = 180;  // seconds a typing start counts without being refreshed

// Typing is live when it started less than `ttl` seconds before `now` (a start in the future
// counts) and strictly after the moment typing last ended, if it ended.
bool live(std::optional<platform::TimePoint> since, std::optional<platform::TimePoint> endsTypingAt,
          platform::TimePoint now, double ttl);

// The topics, of a map from topic id to typing start, whose typing is live; `endsTypingAt` is
// asked once for every topic of the map.
std::set<std::string> live(const std::map<std::string, platform::TimePoint>& starts,
                           const std::function<std::optional<platform::TimePoint>(const std::string& topicId)>& endsTypingAt,
                           platform::TimePoint now, double ttl);

}  // namespace ListenerCore::TypingSignal
