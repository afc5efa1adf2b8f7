#pragma once
// A status block: the parts of a piece of work with their state and latest news, and a closing
// line. Read leniently from a message block; a block without one readable part is refused.
#include "OstrelCore/JSONValue.h"
#include "platform/Time.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

struct StatusBlock {
    enum class State { Working, Yours, Waiting, Done, Failed };
    static constexpr std::array<State, 5> allStates{State::Working, State::Yours, State::Waiting, State::Done,
                                                    State::Failed};

    struct Update {
        std::string text;
        std::optional<platform::TimePoint> at;
        bool operator==(const Update&) const = default;
    };
    struct Part {
        std::string id;
        std::string title;
        State state = State::Working;
        std::string last;
        std::optional<platform::TimePoint> at;
        std::optional<std::string> after;  // "you", or the id of another part
        std::vector<Update> updates;
        bool operator==(const Part&) const = default;
    };
    struct Row {
        Part part;
        bool dependent = false;
        bool operator==(const Row&) const = default;
    };

    static constexpr std::size_t maxParts = 8;
    static constexpr std::size_t maxUpdates = 5;

    // One message of a thread as the replacement rule sees it.
    struct ThreadMessage {
        std::string id;
        std::optional<platform::TimePoint> at;
        bool hasStatus = false;
        bool operator==(const ThreadMessage&) const = default;
    };

    std::vector<Part> parts;
    std::optional<std::string> closing;

    static std::optional<StatusBlock> fromJson(const JSONValue& json);

    // Parts in display order: a part that waits after another sits right below it.
    std::vector<Row> rows() const;
    static bool waits(const Part& part);
    std::optional<std::string> afterLabel(const Part& part) const;
    static bool opens(const Part& part);
    std::string text() const;

    // When each older status message of a thread (messages in thread order) was replaced: at the
    // time of the nearest newer status message that has a time, else at platform::distantPast().
    // The newest status message is never in the map.
    static std::map<std::string, platform::TimePoint> replacedBy(const std::vector<ThreadMessage>& thread);

    bool operator==(const StatusBlock&) const = default;
};

std::optional<StatusBlock::State> statusStateFromString(std::string_view text);
std::string toString(StatusBlock::State state);

}  // namespace OstrelCore
