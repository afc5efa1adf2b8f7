#pragma once
// A declined approval request is held for a short undo window before the decline is written,
// and written then only if the request is still the same pending request. This value holds the
// pending declines; it writes nothing and keeps no clock: every operation is given the time.
#include "platform/Time.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

struct DeclineGrace {
    struct Entry {
        std::string id;
        std::optional<std::string> nonce;  // of the request's signed form when declined
        platform::TimePoint deadline;
        bool operator==(const Entry&) const = default;
    };

    // The undo window, in seconds.
    static constexpr double window = 5;

    std::map<std::string, Entry> entries;

    // Holds a decline; one already held keeps its first nonce and deadline, even past the deadline.
    void begin(const std::string& id, const std::optional<std::string>& nonce, platform::TimePoint now);
    // Drops a decline still inside its window; false (and nothing changed) otherwise.
    bool undo(const std::string& id, platform::TimePoint now);
    // Held and before its deadline; at the deadline itself it is no longer held.
    bool isHeld(const std::string& id, platform::TimePoint now) const;
    // Whole seconds left, a part counting as a full one, at least 1; absent unless held.
    std::optional<int> secondsLeft(const std::string& id, platform::TimePoint now) const;
    // Removes and returns the declines whose deadline has come, earliest first.
    std::vector<Entry> due(platform::TimePoint now);
    // Whether a due decline may still be written: the request is pending, with the same nonce
    // (or none on either side).
    static bool mayWrite(const Entry& entry, const std::optional<std::string>& state,
                         const std::optional<std::string>& nonce);

    bool operator==(const DeclineGrace&) const = default;
};

}  // namespace OstrelCore
