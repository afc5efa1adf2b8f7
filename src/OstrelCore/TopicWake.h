#pragma once
// A topic put aside until a later time by a tap on one of its widget cards, stored under the
// topic's "wake" key, and the sweep that hands such topics back to the person when the time
// has come. The sweep works on the raw board so that every key it does not name survives.
#include "platform/Json.h"
#include "platform/Time.h"

#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

struct TopicWake {
    std::string at;
    std::optional<std::string> label;
    std::optional<std::string> reason;  // "later" or "reopen"
    std::optional<std::string> block;   // the block whose tap asked for the wake-up
    std::optional<std::string> of;      // the message holding that block, as the tap named it
    std::optional<std::string> msg;     // the person's tap message the wake-up hangs on

    // Strict: absent when the value is not an object, "at" is not a text, or another member is
    // present, not null and not a text.
    static std::optional<TopicWake> fromJson(const platform::Json& json);
    // "at" always, the other members only when present.
    platform::Json toJson() const;
    bool operator==(const TopicWake&) const = default;
};

namespace Wake {

// A wake-up never lies further ahead of the moment it is set than this.
inline constexpr int maxDays = 30;
inline constexpr double maxSeconds = maxDays * 86'400.0;

// The object stored under a topic's "wake": the requested time held between now and now plus
// maxDays (now falls back to the clock when it does not parse, `at` to now), written with
// milliseconds; "label" only when not empty, "of" only when present.
platform::Json entry(const std::string& at, const std::optional<std::string>& label, const std::string& now,
                     const std::string& block, const std::optional<std::string>& of, const std::string& msg,
                     const std::string& reason);

// Whether a topic's wake-up has come: a wake object whose "at" is not a readable time is due at
// once; a "wake" that is not an object never is.
bool isDue(const platform::Json& topic, platform::TimePoint now);

// Whether any topic of the raw board is due.
bool due(const platform::Json& board, platform::TimePoint now);

// Removes every due wake-up and hands back to the person each such topic he has not answered
// since his tap: his turn, reopened when done, stamped with `now` as given. Gives the ids of the
// topics whose wake-up went, in board order; the board is left as it was when `now` does not
// read or no topic with an id was swept.
std::vector<std::string> sweep(platform::Json& board, const std::string& now);

}  // namespace Wake

}  // namespace OstrelCore
