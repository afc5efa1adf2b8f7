#include "OstrelCore/FleetRecords.h"

#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace OstrelCore {

using platform::Json;

namespace FleetEqual {

bool sameText(const std::string& a, const std::string& b) {
    if (a == b) return true;
    const auto ascii = [](const std::string& text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    if (ascii(a) && ascii(b)) return false;
    return platform::nfc(a) == platform::nfc(b);
}

}  // namespace FleetEqual

const Json* FleetKeys::member(const FKey& key) const {
    if (!object_.is_object()) return nullptr;
    const auto found = object_.find(key.stringValue);
    return found == object_.end() ? nullptr : &*found;
}

std::optional<std::string> FleetKeys::str(const FKey& key) const {
    auto text = plainString(key);
    if (!text || text->empty()) return std::nullopt;
    return text;
}

std::optional<std::string> FleetKeys::plainString(const FKey& key) const {
    const Json* value = member(key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<double> FleetKeys::number(const FKey& key) const {
    const Json* value = member(key);
    if (!value || !value->is_number()) return std::nullopt;
    const double x = value->get<double>();
    if (!std::isfinite(x)) return std::nullopt;
    return x;
}

std::optional<std::int64_t> FleetKeys::whole(const FKey& key) const {
    const Json* value = member(key);
    if (!value) return std::nullopt;
    if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (!value->is_number_float()) return std::nullopt;
    const double x = value->get<double>();
    // 2^63 itself is one past the largest signed 64-bit value, so the bound is exclusive.
    if (!std::isfinite(x) || std::trunc(x) != x || x < -9223372036854775808.0 || x >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(x);
}

bool FleetKeys::flag(const FKey& key) const {
    const Json* value = member(key);
    return value && value->is_boolean() && value->get<bool>();
}

std::vector<std::string> FleetKeys::texts(const FKey& key) const {
    std::vector<std::string> result;
    const Json* value = member(key);
    if (!value || !value->is_array()) return result;
    for (const auto& element : *value) {
        if (!element.is_string()) return {};
        result.push_back(element.get<std::string>());
    }
    return result;
}

std::vector<BlockItem> FleetKeys::detail() const {
    std::vector<BlockItem> blocks = list<BlockItem>("detail");
    if (blocks.size() > FleetDetail::maxBlocks) blocks.resize(FleetDetail::maxBlocks);
    // Tables are numbered among the kept blocks only; the rest of each block stays as read.
    for (std::size_t position = 0; position < blocks.size(); ++position) {
        if (auto* table = blocks[position].block.as<OverviewBlock::Table>())
            table->index = static_cast<std::int64_t>(position);
    }
    return blocks;
}

FleetDirection FleetKeys::direction(const FKey& key) const {
    return str(key) == std::optional<std::string>("down") ? FleetDirection::down : FleetDirection::up;
}

std::optional<FleetPoint> FleetPoint::fromJson(const Json& json) {
    if (!json.is_array() || json.size() < 2) return std::nullopt;
    if (!json[0].is_string() || !json[1].is_number()) return std::nullopt;
    const double value = json[1].get<double>();
    if (!std::isfinite(value)) return std::nullopt;
    return FleetPoint{json[0].get<std::string>(), value};
}

void sortByDay(std::vector<FleetPoint>& series) {
    std::stable_sort(series.begin(), series.end(),
                     [](const FleetPoint& a, const FleetPoint& b) { return a.day < b.day; });
}

std::optional<FleetGoal> FleetGoal::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const FleetKeys keys(json);
    FleetGoal goal;
    goal.metric = keys.str("metric").value_or("Goal");
    goal.unit = keys.str("unit");
    goal.target = keys.number("target").value_or(0);
    goal.baseline = keys.number("baseline");
    goal.startDay = keys.str("startDay");
    goal.byDay = keys.str("byDay");
    goal.direction = keys.direction("direction");
    goal.plan = keys.list<FleetPoint>("plan");
    return goal;
}

std::optional<FleetMarker> FleetMarker::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const FleetKeys keys(json);
    return FleetMarker{keys.str("id").value_or("E"), keys.str("day").value_or(""), keys.str("label")};
}

std::optional<FleetMetric> FleetMetric::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const FleetKeys keys(json);
    FleetMetric metric;
    metric.name = keys.str("name").value_or(keys.str("label").value_or("Metric"));
    metric.id = keys.str("id").value_or(metric.name);
    metric.unit = keys.str("unit");
    metric.direction = keys.direction("direction");
    metric.series = keys.list<FleetPoint>("series");
    sortByDay(metric.series);
    metric.target = keys.number("target");
    metric.note = keys.str("note");
    return metric;
}

bool FleetTable::Cell::operator==(const Cell& other) const {
    if (kind != other.kind) return false;
    return kind == Kind::number ? number == other.number : FleetEqual::sameText(text, other.text);
}

namespace {

bool isBlank(const std::string& text) { return platform::trimWhitespaceAndNewlines(text).empty(); }

FleetTable::Cell cellOf(const Json& value) {
    if (value.is_string()) {
        const auto text = value.get<std::string>();
        return FleetTable::Cell::ofText(isBlank(text) ? std::string() : text);
    }
    if (value.is_number()) {
        const double number = value.get<double>();
        if (std::isfinite(number)) return FleetTable::Cell::ofNumber(number);
    }
    return FleetTable::Cell::ofText({});
}

}  // namespace

std::optional<FleetTable> FleetTable::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const FleetKeys keys(json);
    FleetTable table;
    table.title = keys.plainString("title");
    table.columns = keys.texts("columns");
    if (table.columns.size() > maxColumns) table.columns.resize(maxColumns);

    if (const Json* units = keys.member("units"); units && units->is_array()) {
        for (std::size_t i = 0; i < units->size() && i < maxColumns; ++i) {
            const Json& unit = (*units)[i];
            if (unit.is_string() && !isBlank(unit.get<std::string>())) table.units.push_back(unit.get<std::string>());
            else table.units.push_back(std::nullopt);
        }
    }

    const Json* rows = keys.member("rows");
    const bool rowsRead = rows && rows->is_array() &&
                          std::all_of(rows->begin(), rows->end(), [](const Json& row) { return row.is_array(); });
    if (rowsRead) {
        const std::size_t count = table.columns.size();
        for (std::size_t r = 0; r < rows->size() && r < maxRows; ++r) {
            const Json& row = (*rows)[r];
            std::vector<Cell> cells;
            for (std::size_t i = 0; i < count; ++i) cells.push_back(i < row.size() ? cellOf(row[i]) : Cell::ofText({}));
            table.rows.push_back(std::move(cells));
        }
    }
    table.note = keys.plainString("note");
    return table;
}

}  // namespace OstrelCore
