#pragma once
// The goal tree in board.json is written by people and by Claude, so every record of it is
// read by one set of lenient rules: a bad or missing value never loses more than itself. This
// file holds those rules, the equality every fleet record shares, and the small records that
// goals, sub-goals and workstreams have in common. Nothing here is ever written back to JSON.
#include "OstrelCore/BlockItem.h"
#include "OstrelCore/GoalNumbers.h"
#include "platform/Json.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace OstrelCore {

// Fleet records compare field by field: texts by Unicode canonical equivalence (a precomposed
// "é" equals "e" with a combining accent), numbers by value, lists element by element.
namespace FleetEqual {

bool sameText(const std::string& a, const std::string& b);

inline bool same(const std::string& a, const std::string& b) { return sameText(a, b); }
template <class T>
bool same(const T& a, const T& b);
template <class T>
bool same(const std::optional<T>& a, const std::optional<T>& b);
template <class T>
bool same(const std::vector<T>& a, const std::vector<T>& b);
template <class... A>
bool same(const std::tuple<A...>& a, const std::tuple<A...>& b);

template <class T>
bool same(const T& a, const T& b) {
    return a == b;
}
template <class T>
bool same(const std::optional<T>& a, const std::optional<T>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || same(*a, *b);
}
template <class T>
bool same(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same(a[i], b[i])) return false;
    }
    return true;
}
template <class... A>
bool same(const std::tuple<A...>& a, const std::tuple<A...>& b) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (same(std::get<I>(a), std::get<I>(b)) && ...);
    }(std::index_sequence_for<A...>{});
}

}  // namespace FleetEqual

// A key of a fleet record's JSON object; made from any text, it has no integer form.
struct FKey {
    std::string stringValue;

    FKey(std::string text) : stringValue(std::move(text)) {}  // NOLINT: any text is a key
    FKey(const char* text) : stringValue(text) {}             // NOLINT
};

// One list element: the record when the element reads as one, else nothing (never a failure).
template <class T>
struct FLossy {
    std::optional<T> value;

    static FLossy read(const platform::Json& json) { return FLossy{T::fromJson(json)}; }
};

// The most blocks a goal's, sub-goal's or workstream's detail keeps.
namespace FleetDetail {
inline constexpr std::size_t maxBlocks = 8;
}

// The fleet's reading rules over one JSON object; a value that is not an object reads as an
// object without keys. A key of the wrong JSON type reads like a missing key.
class FleetKeys {
public:
    explicit FleetKeys(const platform::Json& object) : object_(object) {}

    // A string of at least one character, as stored (not trimmed).
    std::optional<std::string> str(const FKey& key) const;
    // Any string, the empty one included.
    std::optional<std::string> plainString(const FKey& key) const;
    // A finite number.
    std::optional<double> number(const FKey& key) const;
    // A number without a fractional part that fits a signed 64-bit integer (2.5 is refused).
    std::optional<std::int64_t> whole(const FKey& key) const;
    // Only JSON true and false count; anything else is false.
    bool flag(const FKey& key) const;
    // Every element a string (empty ones kept), or an empty list.
    std::vector<std::string> texts(const FKey& key) const;
    // The elements that read as T, in order; empty when the value is not an array.
    template <class T>
    std::vector<T> list(const FKey& key) const {
        std::vector<T> records;
        const platform::Json* value = member(key);
        if (!value || !value->is_array()) return records;
        for (const auto& element : *value) {
            if (auto lossy = FLossy<T>::read(element); lossy.value) records.push_back(std::move(*lossy.value));
        }
        return records;
    }
    // A nested record, absent when it does not read.
    template <class T>
    std::optional<T> nested(const FKey& key) const {
        const platform::Json* value = member(key);
        return value ? T::fromJson(*value) : std::nullopt;
    }
    // The blocks under "detail": the first eight that read, each table numbered by its
    // position among them.
    std::vector<BlockItem> detail() const;
    // "down" exactly gives down; any other text, or none, up.
    FleetDirection direction(const FKey& key) const;

    const platform::Json* member(const FKey& key) const;

private:
    const platform::Json& object_;
};

// One value on one day, stored as the array ["2025-03-07", 412.5].
struct FleetPoint {
    std::string day;
    double value = 0;

    // Absent unless the value is an array whose first two elements are a string and a number.
    static std::optional<FleetPoint> fromJson(const platform::Json& json);
    auto fields() const { return std::tie(day, value); }
    bool operator==(const FleetPoint& other) const { return FleetEqual::same(fields(), other.fields()); }
};

// Points ordered by day text, stably: points of the same day keep their stored order.
void sortByDay(std::vector<FleetPoint>& series);

// The numeric goal of a role or sub-goal.
struct FleetGoal {
    std::string metric = "Goal";
    std::optional<std::string> unit;
    double target = 0;
    std::optional<double> baseline;
    std::optional<std::string> startDay;
    std::optional<std::string> byDay;
    FleetDirection direction = FleetDirection::up;
    std::vector<FleetPoint> plan;  // stored order, not sorted

    static std::optional<FleetGoal> fromJson(const platform::Json& json);

    // The value the plan expects on a day: along the plan points when two or more of their days
    // read, else along the straight line from the baseline on the start day to the target on the
    // goal day, else the target. A day that does not read gets the target.
    double planOn(std::string_view day) const;
    // How far the goal moves in all (never negative); absent without a baseline and without two
    // readable plan points.
    std::optional<double> span() const;
    // The points to draw as the plan line. The chart places and clips them itself, so its first
    // and last day do not change the result.
    std::vector<FleetPoint> planLine(std::string_view from, std::string_view to) const;
    // What the goal counts: its unit, else its metric in lower case.
    std::string countUnit() const;

    auto fields() const { return std::tie(metric, unit, target, baseline, startDay, byDay, direction, plan); }
    bool operator==(const FleetGoal& other) const { return FleetEqual::same(fields(), other.fields()); }
};

// A dated label on a goal's chart.
struct FleetMarker {
    std::string id = "E";
    std::string day;
    std::optional<std::string> label;

    static std::optional<FleetMarker> fromJson(const platform::Json& json);
    auto fields() const { return std::tie(id, day, label); }
    bool operator==(const FleetMarker& other) const { return FleetEqual::same(fields(), other.fields()); }
};

// A further metric of a goal, sub-goal or workstream chart.
struct FleetMetric {
    std::string id = "Metric";
    std::string name = "Metric";
    std::optional<std::string> unit;
    FleetDirection direction = FleetDirection::up;
    std::vector<FleetPoint> series;  // sorted by day
    std::optional<double> target;
    std::optional<std::string> note;

    static std::optional<FleetMetric> fromJson(const platform::Json& json);

    // Changes up to this size are no change.
    static constexpr double changeThreshold = 0.000001;

    // The last point, absent for an empty series.
    std::optional<FleetPoint> current() const;
    // The last value minus the one before it; absent with fewer than two points.
    std::optional<double> delta() const;
    // Whether the last change goes the better way; absent when there is no change.
    std::optional<bool> deltaIsGood() const;
    // Absent without points or without a target.
    std::optional<bool> meetsTarget() const;
    // A value at the precision the metric's own numbers carry, without its unit (money keeps
    // its prefix): a metric of rates such as 0.031 shows 0.03, one of whole counts whole numbers.
    std::string format(double x) const;
    // A value with the metric's unit.
    std::string display(double x) const;
    // The last change with its sign ("+2", "−0.5", "0"); absent with fewer than two points.
    std::optional<std::string> deltaText() const;

    auto fields() const { return std::tie(id, name, unit, direction, series, target, note); }
    bool operator==(const FleetMetric& other) const { return FleetEqual::same(fields(), other.fields()); }
};

// A small table of a goal or sub-goal: at most 6 columns and 12 rows, every row exactly one
// cell per column.
struct FleetTable {
    struct Cell {
        enum class Kind { text, number };
        Kind kind = Kind::text;
        std::string text;   // for a text cell
        double number = 0;  // for a number cell

        static Cell ofText(std::string text) { return {Kind::text, std::move(text), 0}; }
        static Cell ofNumber(double number) { return {Kind::number, {}, number}; }
        bool isNumber() const { return kind == Kind::number; }
        // A text cell never equals a number cell, whatever they hold.
        bool operator==(const Cell& other) const;
    };

    static constexpr std::size_t maxColumns = 6;
    static constexpr std::size_t maxRows = 12;

    std::optional<std::string> title;
    std::vector<std::string> columns;
    std::vector<std::optional<std::string>> units;  // by position; neither padded nor cut to the columns
    std::vector<std::vector<Cell>> rows;
    std::optional<std::string> note;

    FleetTable() = default;
    FleetTable(std::optional<std::string> title, std::vector<std::string> columns,
               std::vector<std::optional<std::string>> units, std::vector<std::vector<Cell>> rows,
               std::optional<std::string> note);

    static std::optional<FleetTable> fromJson(const platform::Json& json);

    // How a view prints and aligns cells (FleetTable.cpp). Rows and columns count from 0; the
    // caller asks only for cells inside the table, `unit` alone takes any column.
    bool isEmpty() const { return columns.empty() || rows.empty(); }
    std::optional<std::string> unit(std::size_t column) const;
    // A text cell as it is; a number as an amount in the column's unit ("$1.5K", "85%", "1,200").
    std::string text(std::size_t row, std::size_t column) const;
    // At least one cell that is not blank, and every such cell a number.
    bool isNumeric(std::size_t column) const;

    auto fields() const { return std::tie(title, columns, units, rows, note); }
    bool operator==(const FleetTable& other) const { return FleetEqual::same(fields(), other.fields()); }
};

}  // namespace OstrelCore
