#pragma once
// The record of his messages: order-messages.log lists the topic and message id of every
// message of the person that came through his app. Any process that can write the board can
// put a message in his name there, so order verification trusts only messages named here.
//
// One line per message, each ended by a line feed: a compact JSON object with sorted keys,
//   {"at":"<stamp>","msg":"<message id>","n":<line number from 1>,"prev":"<hash>","topic":"<topic id>"}
// where "prev" is the lower-case hex SHA-256 of the previous line's bytes (without its line
// feed), or 64 zeros on the first line. A line edited, removed or inserted breaks the chain and
// the whole record reads as damaged. The record only grows.
#include "platform/Json.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ApprovalCore {

namespace OrderApproval {
inline constexpr const char* messageLogFileName = "order-messages.log";
inline constexpr const char* messageLogDamaged = "the record of his messages is damaged";
inline constexpr const char* messageLogUnwritable = "could not write the record of his messages";
inline constexpr const char* messageLogUncreatable = "could not create the record of his messages";
}  // namespace OrderApproval

struct OrderMessageLog {
    struct Entry {
        std::string topic;
        std::string msg;
        bool operator==(const Entry&) const = default;
    };

    static constexpr const char* genesis = "0000000000000000000000000000000000000000000000000000000000000000";

    std::vector<Entry> entries;
    std::string tip = genesis;  // hash of the last line, or genesis when there is none

    // The record, or absent when the text is damaged. An empty text is an empty record; the last
    // line may lack its line feed (see ApprovalFiles::appendOrderMessage for how such a line is
    // ended before the next is added).
    static std::optional<OrderMessageLog> parse(std::string_view text);

    // The line that would follow this record, without its line feed; absent when it cannot be
    // encoded.
    std::optional<std::string> line(const std::string& topic, const std::string& msg, const std::string& at) const;

    // The position of the first entry with this message id in this topic.
    std::optional<std::size_t> position(const std::string& msg, const std::string& topicId) const;

    // Whether an entry after `position` is another message in the same topic; entries that repeat
    // the message at `position` do not count.
    bool hasLater(std::size_t position, const std::string& topicId) const;

    bool operator==(const OrderMessageLog&) const = default;
};

}  // namespace ApprovalCore
