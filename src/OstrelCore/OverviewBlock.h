#pragma once
// The structured content Claude writes into a message's blocks or a mission's overview: key
// figures, charts, tables the person acts on, progress, lists, funnels, texts, callouts and
// first-generation widgets. Reading never refuses an object for a bad member; what makes a
// block unfit to be shown is said only by `problems`.
#include "OstrelCore/ChatWidget.h"
#include "OstrelCore/MissionTone.h"
#include "OstrelCore/WidgetV2.h"
#include "platform/Json.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace OstrelCore {

// The records nested in blocks read on their own. Series, progress steps, rows and row actions
// never fail for a member; markers, targets, bars, list items, funnel steps and callout actions
// fail whole on a missing or mistyped member (a tone that is not one of the five included), and
// a block then drops them from their list. Any of them fails on a value that is not an object.
struct OverviewSeries {
    std::string name;
    std::vector<std::array<double, 2>> points;  // [x, y], both finite
    std::optional<std::string> role;
    std::optional<std::string> style;
    static std::optional<OverviewSeries> fromJson(const platform::Json& json);
    bool operator==(const OverviewSeries&) const = default;
};

struct OverviewMarker {
    double x = 0;
    std::string label;
    static std::optional<OverviewMarker> fromJson(const platform::Json& json);
    bool operator==(const OverviewMarker&) const = default;
};

struct OverviewTarget {
    double y = 0;
    std::optional<std::string> label;
    static std::optional<OverviewTarget> fromJson(const platform::Json& json);
    bool operator==(const OverviewTarget&) const = default;
};

struct OverviewBar {
    std::string label;
    double value = 0;
    std::optional<std::string> display;
    std::optional<MissionTone> tone;
    std::optional<bool> open;
    static std::optional<OverviewBar> fromJson(const platform::Json& json);
    bool operator==(const OverviewBar&) const = default;
};

struct OverviewProgressStep {
    std::string name;
    std::string state = "pending";
    std::optional<std::string> detail;
    static std::optional<OverviewProgressStep> fromJson(const platform::Json& json);
    bool operator==(const OverviewProgressStep&) const = default;
};

struct OverviewRowAction {
    std::string label;
    std::string style = "secondary";
    std::optional<std::string> op;  // the operation name, such as "approve"
    static std::optional<OverviewRowAction> fromJson(const platform::Json& json);
    bool operator==(const OverviewRowAction&) const = default;
};

struct OverviewRow {
    std::vector<std::string> cells;
    std::optional<MissionTone> tone;
    std::optional<std::string> id;
    std::optional<std::string> detail;
    std::optional<OverviewRowAction> action;
    std::vector<OverviewRowAction> actions;
    bool checkFirst = false;
    std::optional<std::string> state;  // "working", "sent", "refused", "changed", ...
    std::optional<double> amount;
    std::optional<std::string> why;

    // An amount, an id and an action whose op is "approve".
    bool isMoney() const;
    // A money row that still awaits the person's approval.
    bool isReadyMoney() const;
    // The only action, when the row offers one tap.
    std::optional<OverviewRowAction> compactAction() const;
    bool isWorking() const;
    // The first action with that op; with no op (or an empty one) the first action.
    std::optional<OverviewRowAction> actionFor(const std::optional<std::string>& op) const;
    // Whether a status text reads like work in progress ("Claude is typing…").
    static bool statusLooksWorking(std::string_view text);

    static std::optional<OverviewRow> fromJson(const platform::Json& json);
    bool operator==(const OverviewRow&) const = default;
};

struct OverviewListItem {
    std::string text;
    std::optional<std::string> value;
    std::optional<MissionTone> tone;
    static std::optional<OverviewListItem> fromJson(const platform::Json& json);
    bool operator==(const OverviewListItem&) const = default;
};

struct OverviewFunnelStep {
    std::string label;
    double value = 0;
    std::optional<std::string> display;
    static std::optional<OverviewFunnelStep> fromJson(const platform::Json& json);
    bool operator==(const OverviewFunnelStep&) const = default;
};

struct OverviewAction {
    std::string label;
    std::string kind;
    std::optional<std::string> messageId;
    std::optional<std::string> choice;
    std::optional<std::string> tab;
    static std::optional<OverviewAction> fromJson(const platform::Json& json);
    bool operator==(const OverviewAction&) const = default;
};

struct OverviewBlock {
    struct Metric {
        std::optional<std::string> title;
        std::string value;
        std::optional<std::string> label;
        std::optional<std::string> target;
        std::optional<std::string> delta;
        std::optional<MissionTone> tone;
        std::optional<std::string> trend;
        std::optional<double> number;
        std::optional<std::string> unit;
        std::optional<std::string> currency;
        std::optional<double> deltaValue;
        std::optional<std::string> deltaUnit;
        std::optional<double> targetValue;
        std::optional<std::string> direction;
        std::optional<std::string> compare;
        // The figure as a scorecard number.
        WidgetV2::Kpi kpi() const;
        bool operator==(const Metric&) const = default;
    };
    struct Line {
        std::optional<std::string> title;
        std::optional<std::string> unit;
        std::vector<OverviewSeries> series;
        std::vector<OverviewMarker> markers;
        std::optional<OverviewTarget> target;
        std::optional<double> xMax;
        std::optional<std::string> xLabel;
        std::optional<double> now;
        std::optional<double> yMin;
        std::optional<double> yMax;
        bool invertY = false;
        bool operator==(const Line&) const = default;
    };
    struct Bars {
        std::optional<std::string> title;
        std::optional<std::string> unit;
        std::optional<double> max;
        std::vector<OverviewBar> bars;
        bool operator==(const Bars&) const = default;
    };
    struct Table {
        std::optional<std::string> title;
        std::vector<std::string> columns;
        std::vector<std::string> align;
        std::vector<OverviewRow> rows;
        std::optional<std::string> currency;
        std::optional<std::string> id;
        std::int64_t index = 0;  // the block's position in its block list, set by the list readers
        // The id, else the position as a decimal integer.
        std::string blockKey() const;
        bool operator==(const Table&) const = default;
    };
    struct Progress {
        std::optional<std::string> title;
        std::optional<std::string> label;
        double value = 0;
        double total = 0;
        std::optional<std::string> display;
        std::optional<MissionTone> tone;
        std::vector<OverviewProgressStep> steps;
        std::optional<std::string> startedAt;
        std::optional<std::string> eta;
        std::optional<std::string> note;
        bool failed() const;
        bool operator==(const Progress&) const = default;
    };
    struct List {
        std::optional<std::string> title;
        bool numbered = false;
        std::vector<OverviewListItem> items;
        bool operator==(const List&) const = default;
    };
    struct Funnel {
        std::optional<std::string> title;
        std::vector<OverviewFunnelStep> steps;
        bool operator==(const Funnel&) const = default;
    };
    struct Text {
        std::optional<std::string> title;
        std::string text;
        bool operator==(const Text&) const = default;
    };
    struct Callout {
        std::string title;
        std::optional<std::string> text;
        MissionTone tone = MissionTone::Info;
        std::vector<OverviewAction> actions;
        bool operator==(const Callout&) const = default;
    };
    // A type that matches nothing, or a widget that did not read; empty when there was no type.
    struct Unknown {
        std::string type;
        bool operator==(const Unknown&) const = default;
    };

    using Content = std::variant<Metric, Line, Bars, Table, Progress, List, Funnel, Text, Callout, ChatWidget, Unknown>;
    Content content = Unknown{};

    // Absent only when the value is not a JSON object.
    static std::optional<OverviewBlock> fromJson(const platform::Json& json);

    // The validation messages in a fixed order; empty when the block may be shown.
    std::vector<std::string> problems() const;
    bool isRenderable() const { return problems().empty(); }

    template <class T>
    const T* as() const {
        return std::get_if<T>(&content);
    }
    template <class T>
    T* as() {
        return std::get_if<T>(&content);
    }

    bool operator==(const OverviewBlock&) const = default;
};

}  // namespace OstrelCore
