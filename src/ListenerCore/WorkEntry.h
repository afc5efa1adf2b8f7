#pragma once
// One work report for one topic: what a Claude session says it is doing there, optionally with
// progress, and the texts and times the screens derive from it.
#include "platform/Json.h"
#include "platform/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ListenerCore {

struct WorkEntry {
    // The line an automatic report carries while Claude compacts its context, and what is shown for it.
    static constexpr std::string_view compactingLine = "restarting context\u2026";
    static constexpr std::string_view compactingText = "Restarting context\u2026";
    static constexpr double quietAfter = 300;  // seconds a run line may be silent before it says so

    std::string topicId;
    // The reporting session; "auto" for automatic reports, "run-"/"cmd-" for run lines,
    // "codex…" for work by Codex.
    std::string who;
    std::string line;  // trimmed, never empty when read from the file
    std::optional<std::int64_t> done = std::nullopt;   // present only together with `total`
    std::optional<std::int64_t> total = std::nullopt;  // at least 1 when present
    std::optional<double> pct = std::nullopt;          // 0…100; absent when `done`/`total` are present
    std::optional<std::string> since = std::nullopt;   // when the work began
    std::string updatedAt;                             // the last report; may fail to read as a time
    std::optional<double> ttlMin = std::nullopt;       // minutes the report stays fresh; <= 0 means the default
    std::optional<std::string> progressAt = std::nullopt;  // the last progress of a run line

    std::optional<platform::TimePoint> updatedDate() const;
    std::optional<platform::TimePoint> sinceDate() const;
    // Progress in 0…1, from done/total first, else from the percentage.
    std::optional<double> fraction() const;
    // "3/8", or the rounded percentage such as "34%".
    std::optional<std::string> progressText() const;
    bool isCompacting() const;
    // The line and the progress, joined by " · "; the restart text while compacting.
    std::string detail() const;
    bool isRunLine() const;
    // How long a run line has been without progress, once that is five minutes or more:
    // "last update 7 min ago", "last update 1 h 05 ago".
    std::optional<std::string> quietNote(platform::TimePoint now) const;
    // Older than its time to live, or without a readable update time.
    bool isStale(platform::TimePoint now) const;

    // The form in which entries travel to other devices ("line", not the file's "doing").
    platform::Json toJson() const;
    // Absent when a required member is missing or mistyped, or an optional one is mistyped.
    static std::optional<WorkEntry> fromJson(const platform::Json& json);

    bool operator==(const WorkEntry&) const = default;
};

}  // namespace ListenerCore
