#pragma once
// One topic of a board section: a to-do with its conversation between the person who owns the
// board and Claude. Decoded leniently from board.json and never encoded; the members derived
// from its fields answer whose turn it is, whether it is done and since when, and what Claude
// has seen.
#include "OstrelCore/BoardCalendar.h"
#include "OstrelCore/BoardMessage.h"
#include "OstrelCore/TopicWake.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace OstrelCore {

struct BoardItem {
    std::string id;
    std::string text;
    std::string owner;   // sender id; "claude" by default
    std::string status;  // exactly "done" means finished; "open" by default
    std::optional<std::string> note;
    std::optional<std::string> link;
    std::optional<std::string> detail;
    std::optional<std::string> place;  // stored as "where"
    std::optional<std::string> updatedAt;
    std::optional<std::string> reply;
    std::optional<std::string> repliedAt;
    std::optional<std::string> replyAckAt;
    std::optional<std::string> reopenedAt;
    std::optional<std::string> checkedBy;
    std::optional<std::string> checkedAt;
    std::optional<std::string> settledAt;
    std::optional<std::string> reviewAt;
    std::vector<BoardMessage> thread;  // set only by decoding and showing()
    std::optional<std::string> turnRaw;  // stored as "turn"
    std::optional<std::string> turnAt;
    std::optional<std::string> createdBy;
    std::optional<std::vector<std::string>> dependsOn;
    std::optional<std::string> resolvedAt;
    std::optional<std::string> promotedTo;
    std::optional<std::vector<std::string>> bullets;
    std::optional<std::string> priority;
    std::optional<std::string> project;
    std::optional<std::string> today;
    std::optional<std::string> parent;
    std::optional<std::int64_t> pinned;  // 1 first
    std::optional<std::string> viewedAt;
    std::optional<platform::Json> mission;  // the mission object, read by the missions model
    std::optional<std::string> goal;
    std::optional<TopicWake> wake;
    std::optional<std::string> wokeAt;
    std::optional<std::string> kind;  // "agent-chat" marks an agent's rules chat
    std::optional<std::string> agentId;

    // Absent only when the value is not a JSON object.
    static std::optional<BoardItem> fromJson(const platform::Json& json);
    static std::optional<BoardItem> decode(const platform::Json& raw) { return fromJson(raw); }
    BoardItem showing(std::vector<BoardMessage> messages) const;

    // The one thread every reader sees: the stored messages merged with the older flat fields.
    static std::vector<BoardMessage> threadOf(const BoardItem& item, std::vector<BoardMessage> stored);
    // Whether Claude's side posted within a tenth of a second before to two seconds after the stamp.
    static bool claudeSpokeAtReopen(const std::string& stamp, const std::vector<BoardMessage>& messages);

    bool isDone() const { return status == "done"; }
    std::string turn() const;
    bool isMyTurn() const;
    bool isWithClaude() const;
    bool isMine() const { return owner == "velmo"; }
    bool hasReply() const { return reply && !reply->empty(); }
    bool isMission() const { return mission.has_value(); }
    bool isAgentChat() const { return kind == std::optional<std::string>("agent-chat"); }
    const BoardMessage* lastMessage() const { return thread.empty() ? nullptr : &thread.back(); }
    const BoardMessage* lastFromClaude() const;
    const BoardMessage* lastFromVelmo() const;
    const BoardMessage* lastSaid() const;
    std::optional<platform::TimePoint> typingEndsAt() const;
    std::optional<platform::TimePoint> activityDate() const;
    std::optional<platform::TimePoint> doneDate() const;
    std::optional<platform::TimePoint> lastWorkedAt() const;
    bool seenByClaude(const BoardMessage& message) const;
    // The latest message whose mission card is still open, with that card.
    std::optional<std::pair<std::string, platform::Json>> openMissionCard() const;
    bool resolvedByVelmoToday(const BoardCalendar& calendar, platform::TimePoint now) const;

    bool operator==(const BoardItem&) const = default;
};

}  // namespace OstrelCore
