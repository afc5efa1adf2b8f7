#pragma once
// Whether Claude listens to the board on a device, answers messages handed to a one-shot run,
// or does not listen, and since when.
#include "platform/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace OstrelCore {

enum class ListenerState { listening, answering, notListening };
std::string toString(ListenerState state);
// Exactly "listening", "answering" or "notListening"; anything else (other capitals included) is absent.
std::optional<ListenerState> listenerStateFromString(std::string_view raw);

struct ListenerStatus {
    ListenerState state = ListenerState::notListening;
    // Listening: when the current chain of sessions began; answering: when the handing session
    // exited; not listening: when a session was last seen.
    std::optional<platform::TimePoint> since;
    std::optional<std::string> cwd;  // working folder of the session described
    int64_t handed = 0;              // answering: messages handed to the run
    bool diskLow = false;            // the support folder's volume is nearly full
    std::optional<std::string> host;  // another device whose listener covers this board

    // The listener banner is wanted while nobody listens or the disk is nearly full.
    bool wantsBanner() const { return state == ListenerState::notListening || diskLow; }

    bool operator==(const ListenerStatus&) const = default;
};

}  // namespace OstrelCore
