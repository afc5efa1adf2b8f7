#pragma once
// The heartbeat file that every process watching the board leaves in the watchers folder, and
// the time reader that every listener file reader shares.
#include "platform/Json.h"
#include "platform/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace OstrelCore {

// One beat file: "pid" (number, or text of decimal digits) is required; every other key is
// optional and a value of the wrong type leaves only that field empty. Writers put compact JSON
// with sorted keys and stamps with milliseconds, replaced atomically.
struct WatcherBeat {
    int32_t pid = 0;                                   // the process that writes the beat
    std::optional<platform::TimePoint> startedAt;      // when the session or process started
    std::optional<platform::TimePoint> beatAt;         // when the beat was last refreshed
    std::optional<std::string> cwd;                    // the session's working folder
    std::optional<platform::TimePoint> exitedAt;       // present once the session has ended
    int64_t handedCount = 0;                           // elements of the "handed" list
    std::optional<int32_t> sessionPid;                 // the Claude process doing the work, when not `pid`
    std::optional<std::string> scope;                  // "builder" marks the builder's session

    // The exit time when there is one, else the last beat.
    std::optional<platform::TimePoint> endedAt() const { return exitedAt ? exitedAt : beatAt; }

    // The beat of a file's bytes; absent unless they are one JSON object with a usable "pid".
    static std::optional<WatcherBeat> read(std::string_view bytes);

    // A time from a JSON value: non-empty internet date-time text with or without fractional
    // seconds, "Z" or a numeric offset. Anything else (numbers, null, other text) is no time.
    static std::optional<platform::TimePoint> date(const platform::Json& value);

    bool operator==(const WatcherBeat&) const = default;
};

}  // namespace OstrelCore
