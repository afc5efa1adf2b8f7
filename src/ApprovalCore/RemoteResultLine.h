#pragma once
// How the outcome of a rule or script request is told in its topic: the full message with the
// end of the script's output fenced, the one-line summary of the thread, the fixed sender of
// those messages, the reference a message carries to the audit line it reports, and the test
// that tells a genuine result message from a lookalike.
#include "ApprovalCore/RuleCard.h"
#include "platform/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ApprovalCore {

// The audit line a result message reports: the request's id and the line's result and stamp,
// exactly as written in the log. Stored with a board message under "remoteRef".
struct RemoteLineRef {
    std::string id;
    std::string result;
    std::string at;

    platform::Json toJson() const;
    // All three keys must be strings; other keys are ignored.
    static std::optional<RemoteLineRef> fromJson(const platform::Json& json);

    bool operator==(const RemoteLineRef&) const = default;
};

namespace RemoteResultLine {

inline constexpr std::string_view sender = "quellit";  // board sender id of Quellit's own results
inline constexpr std::string_view name = "Quellit";
inline constexpr std::size_t posted = 3000;  // bytes of output a message keeps (its end)

// The message text; may hold line feeds.
std::string text(const RemoteLogLine& line);
// The one-line summary for the thread. (A trailing underscore because `short` is a keyword.)
std::string short_(const RemoteLogLine& line);
// The log line a message from `from` with reference `ref` reports, searched from the newest;
// absent unless the sender is Quellit's own and the line exists.
std::optional<RemoteLogLine> genuine(const std::string& from, const std::optional<RemoteLineRef>& ref,
                                     const std::vector<RemoteLogLine>& log);
// At most `max` UTF-8 bytes from the end of the text, starting at a whole character.
std::string keepEnd(std::string_view text, std::size_t max);
std::string fenced(std::string_view text);
std::string duration(std::optional<std::int64_t> milliseconds);

}  // namespace RemoteResultLine

}  // namespace ApprovalCore
