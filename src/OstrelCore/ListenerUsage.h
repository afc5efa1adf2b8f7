#pragma once
// A device's Claude usage limits as they travel inside its listener presence.
#include "platform/Json.h"
#include "platform/Time.h"

#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

struct ListenerUsage {
    struct Limit {
        double percent = 0;  // share of the limit used; never negative, no upper bound
        platform::TimePoint resetsAt;

        // {"p": percent, "r": stamp}
        platform::Json toJson() const;
        // Absent unless "p" is a finite, non-negative number and "r" a time.
        static std::optional<Limit> fromJson(const platform::Json& value);

        bool operator==(const Limit&) const = default;
    };

    struct ModelLimit {
        std::string name;  // never empty
        Limit limit;

        bool operator==(const ModelLimit&) const = default;
    };

    static constexpr double fresh = 600;  // seconds

    platform::TimePoint capturedAt;  // when the usage was read
    std::optional<Limit> fiveHour;   // the rolling five-hour limit
    std::optional<Limit> sevenDay;   // the rolling seven-day limit
    std::vector<ModelLimit> models;  // per-model limits, in the order read

    // "at" always; "fiveHour", "sevenDay" when present; "models" only when not empty.
    platform::Json toJson() const;
    // Absent unless the value is an object with a time "at" and at least one of the two limits.
    // One element of "models" that is not an object empties the model list; a model without a
    // name or a readable limit is skipped alone.
    static std::optional<ListenerUsage> fromJson(const platform::Json& value);

    // Read less than ten minutes from `now`, either way.
    bool isFresh(platform::TimePoint now) const;

    bool operator==(const ListenerUsage&) const = default;
};

}  // namespace OstrelCore
