#pragma once
// The line that announces finished background agents of a topic ("Build finished · 2 still
// working"), shown until Claude has said something after the finish.
#include "ListenerCore/ActivityItem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ListenerCore {

struct OstrelAgentFinish {
    platform::TimePoint at;                          // when the shown agent finished
    std::optional<std::string> name = std::nullopt;  // its plain title; absent when nothing is left of it
    std::int64_t stillWorking = 0;                   // agents not yet finished

    // The finish of a topic's activity rows: the latest agent that ended done or stopped (failed
    // ones are not announced); runs of the main session's persona are not agents here.
    static std::optional<OstrelAgentFinish> of(const std::vector<ActivityItem>& items);
    // An agent title without topic tokens and with single spaces; absent when empty.
    static std::optional<std::string> plainName(std::string_view title);
    // A run of the main session's persona ("talvo-…"), not a background agent.
    static bool isSupervisorRun(const ActivityItem& item);

    std::string label() const;
    std::string detail() const;
    std::string text() const;
    // Within a minute ahead of and an hour after the finish, and only while Claude's last word
    // in the topic came before it.
    bool shows(const std::optional<platform::TimePoint>& lastSaidAt, platform::TimePoint now) const;

    bool operator==(const OstrelAgentFinish&) const = default;
};

}  // namespace ListenerCore
