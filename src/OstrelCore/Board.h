#pragma once
// The typed, read-only view of board.json: its root fields, decoded leniently so that any
// board file gives a usable value, the refresh state shown while a refresh runs, and queries
// over all topics. Never encoded: writers change the raw root through BoardFile, so keys this
// view does not know survive every write.
#include "OstrelCore/BoardBatch.h"
#include "OstrelCore/BoardCalendar.h"
#include "OstrelCore/BoardConnectors.h"
#include "OstrelCore/BoardSection.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace OstrelCore {

struct Board {
    struct RefreshState {
        enum class Kind { pending, waitingForSession, idle, justDone };
        Kind kind = Kind::idle;
        std::optional<platform::TimePoint> since;  // for pending and waitingForSession

        bool isRunning() const { return kind == Kind::pending; }
        bool operator==(const RefreshState&) const = default;
    };

    static constexpr double patience = 900;  // seconds before a request counts as unanswered
    static constexpr double doneBeat = 6;    // seconds a finished refresh shows as just done
    // The section of the diagnostics probe's hidden topic, which no view shows.
    static constexpr std::string_view diagnosticsSection = "quellit-diagnostics";

    std::string title = "Pending";
    std::optional<std::string> updatedAt;
    std::vector<BoardSection> sections;
    std::int64_t schemaVersion = 3;
    std::optional<std::string> timeZone;  // stored as "timezone"
    std::vector<BoardBatch> batches;
    std::optional<std::string> refreshRequestedAt;
    std::optional<std::string> refreshedAt;
    std::optional<std::string> updatedBy;
    // Records that other models own are carried as the objects they are stored as.
    std::optional<platform::Json> fleet;
    std::optional<platform::Json> goalsMove;
    std::optional<BoardConnectors> connectors;
    std::optional<platform::Json> orderApproval;
    std::optional<platform::Json> goalNotes;

    // Absent only when the value is not a JSON object.
    static std::optional<Board> fromJson(const platform::Json& json);
    static std::optional<Board> decode(const platform::Json& raw) { return fromJson(raw); }
    static std::optional<Board> fromText(std::string_view text);

    RefreshState refreshState(platform::TimePoint now) const;
    BoardCalendar calendar() const { return BoardCalendar::inZone(timeZone); }
    std::vector<const BoardItem*> allItems() const;
    const BoardItem* item(const std::string& id) const;
    const BoardSection* section(const std::string& topicId) const;
    int resolvedTodayCount(platform::TimePoint now) const;
    // (done today, left for the person)
    std::pair<int, int> dayProgress(platform::TimePoint now) const;

    bool operator==(const Board&) const = default;
};

}  // namespace OstrelCore
