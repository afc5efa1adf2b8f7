#include "OstrelCore/MissionList.h"

#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace OstrelCore {

std::optional<std::string> MissionListFigure::figureText() const {
    if (number && goal) return *number + " / " + *goal;
    return number;
}

std::string MissionListRow::line() const { return fact.empty() ? label : label + " · " + fact; }

namespace MissionList {
namespace {

bool behindOrAtRisk(const std::string& label) { return label == "Behind plan" || label == "At risk"; }

Points sortedByX(Points points) {
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
    return points;
}

// A metric's target without a leading "goal " or "target " (any letter case).
std::string withoutGoalWord(const std::string& target) {
    const std::string lower = platform::lowercased(target);
    for (const std::string_view word : {"goal ", "target "}) {
        if (!platform::startsWith(lower, word)) continue;
        const auto characters = platform::characters(target);
        std::string rest;
        for (std::size_t i = word.size(); i < characters.size(); ++i) rest += characters[i];
        return rest;
    }
    return target;
}

std::string questionsFact(const MissionCard& card) {
    const auto n = card.questions.size();
    return std::to_string(n) + (n == 1 ? " quick question" : " quick questions");
}

std::string grouped(const std::string& digits) {
    std::string text;
    const std::size_t length = digits.size();
    for (std::size_t i = 0; i < length; ++i) {
        if (i > 0 && (length - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

}  // namespace

MissionListRow row(const Mission& mission, const MissionStatusLine& status, bool hisTurn,
                   const std::optional<MissionCard>& openCard) {
    const std::vector<OverviewBlock> blocks = mission.overview ? mission.overview->renderableBlocks() : std::vector<OverviewBlock>{};
    MissionListRow result{status.label, status.tone, "", figure(mission, blocks, hisTurn, openCard)};
    switch (mission.state) {
    case MissionState::draft:
        result.fact = openCard && openCard->kind == "questions" ? questionsFact(*openCard) : "not running";
        return result;
    case MissionState::proposed: result.fact = "Plan ready to approve"; return result;
    case MissionState::setting_up:
    case MissionState::paused:
    case MissionState::finished: result.fact = status.meta; return result;
    case MissionState::running: break;
    }
    if (mission.status == MissionStatus::behind || mission.status == MissionStatus::at_risk) {
        if (const auto gap = planGap(blocks)) {
            result.fact = *gap + (behindOrAtRisk(status.label) ? " short" : " behind plan");
            return result;
        }
        if (!behindOrAtRisk(status.label)) {
            result.fact = "behind plan";
            return result;
        }
    }
    result.fact = mission.statusText ? firstSentence(*mission.statusText) : std::string();
    return result;
}

MissionListFigure figure(const Mission& mission, const std::vector<OverviewBlock>& blocks, bool,
                         const std::optional<MissionCard>& openCard) {
    const OverviewBlock::Metric* metric = nullptr;
    const OverviewBlock::Line* line = nullptr;
    std::optional<OverviewSeries> actual;
    const OverviewBlock::Progress* progress = nullptr;
    const void* lead = nullptr;
    for (const auto& block : blocks) {
        if (const auto* m = block.as<OverviewBlock::Metric>(); m && !metric) {
            metric = m;
        } else if (const auto* l = block.as<OverviewBlock::Line>(); l && !line) {
            actual = actualSeries(*l);
            if (actual) line = l;
        } else if (const auto* p = block.as<OverviewBlock::Progress>(); p && !progress) {
            progress = p;
        }
        if (!lead) lead = metric ? static_cast<const void*>(metric) : line ? static_cast<const void*>(line) : progress;
    }
    const auto ring = [](const OverviewBlock::Progress& p) {
        MissionListFigure result;
        result.visual = MissionListFigure::Ring{std::clamp(p.value / p.total, 0.0, 1.0)};
        result.number = format(p.value);
        result.goal = format(p.total);
        return result;
    };
    if (progress && lead == progress && progress->total > 0) return ring(*progress);

    MissionListFigure result;
    if (line) {
        const auto points = sortedByX(actual->points);
        result.number = metric ? metric->value : format(points.back()[1]);
        if (line->target && std::isfinite(line->target->y)) {
            result.goal = format(line->target->y);
        } else if (metric && metric->target) {
            result.goal = withoutGoalWord(*metric->target);
        } else if (const auto plan = planSeries(*line); plan && !plan->points.empty()) {
            result.goal = format(sortedByX(plan->points).back()[1]);
        }
        result.visual = spark(*line);
        return result;
    }
    if (metric) {
        result.number = metric->value;
        if (metric->target) result.goal = withoutGoalWord(*metric->target);
        return result;
    }
    if (progress && progress->total > 0) return ring(*progress);
    if (mission.state == MissionState::proposed) {
        result.keyText = "Review plan ›";
        result.keyIsAction = true;
    } else if (mission.state == MissionState::draft && openCard && openCard->kind == "questions") {
        result.keyText = "Answer ›";
        result.keyIsAction = true;
    }
    return result;
}

std::optional<OverviewSeries> actualSeries(const OverviewBlock::Line& line) {
    auto found = std::find_if(line.series.begin(), line.series.end(),
                              [](const auto& series) { return series.role == std::optional<std::string>("actual"); });
    if (found == line.series.end()) {
        found = std::find_if(line.series.begin(), line.series.end(), [](const auto& series) {
            return series.role != std::optional<std::string>("plan") && series.style != std::optional<std::string>("dashed");
        });
    }
    if (found == line.series.end() || found->points.empty()) return std::nullopt;
    return *found;
}

std::optional<OverviewSeries> planSeries(const OverviewBlock::Line& line) {
    const auto found = std::find_if(line.series.begin(), line.series.end(), [](const auto& series) {
        return series.role == std::optional<std::string>("plan") || series.style == std::optional<std::string>("dashed");
    });
    if (found == line.series.end()) return std::nullopt;
    return *found;
}

MissionListFigure::Visual spark(const OverviewBlock::Line& line) {
    const auto actual = actualSeries(line);
    if (!actual) return MissionListFigure::None{};
    Points points = sortedByX(actual->points);
    const double lastX = points.back()[0];
    const bool byDay = !line.xLabel || platform::contains(platform::lowercased(*line.xLabel), "day");
    if (byDay) {
        std::erase_if(points, [&](const auto& point) { return !(point[0] >= lastX - (sparkDays - 1)); });
    } else if (points.size() > static_cast<std::size_t>(sparkDays)) {
        points.erase(points.begin(), points.end() - sparkDays);
    }
    if (points.size() < 2) return MissionListFigure::None{};
    const double x0 = points.front()[0];
    const double x1 = points.back()[0];

    Points plan;
    if (const auto series = planSeries(line); series && series->points.size() >= 2) {
        const Points sorted = sortedByX(series->points);
        if (x0 >= sorted.front()[0] && x1 <= sorted.back()[0]) {
            plan.push_back({x0, interpolate(sorted, x0)});
            for (const auto& point : sorted)
                if (point[0] > x0 && point[0] < x1) plan.push_back(point);
            plan.push_back({x1, interpolate(sorted, x1)});
        }
    }

    double minY = std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();
    for (const Points* list : {&points, &plan})
        for (const auto& point : *list) minY = std::min(minY, point[1]), maxY = std::max(maxY, point[1]);
    const auto scaled = [&](const Points& list) {
        std::vector<MissionListFigure::Point> result;
        for (const auto& point : list) {
            const double x = x1 > x0 ? (point[0] - x0) / (x1 - x0) : 0;
            double y = maxY > minY ? (point[1] - minY) / (maxY - minY) : 0.5;
            if (line.invertY) y = 1 - y;
            result.push_back({x, y});
        }
        return result;
    };
    return MissionListFigure::Spark{scaled(points), scaled(plan)};
}

double interpolate(const Points& points, double x) {
    if (points.empty()) return std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!(x <= points[i][0])) continue;
        if (i == 0 || x == points[i][0]) return points[i][1];
        const auto& [x0, y0] = points[i - 1];
        const auto& [x1, y1] = points[i];
        return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
    }
    return points.back()[1];
}

std::optional<std::string> planGap(const std::vector<OverviewBlock>& blocks) {
    for (const auto& block : blocks) {
        const auto* line = block.as<OverviewBlock::Line>();
        if (!line) continue;
        const auto actual = actualSeries(*line);
        const auto plan = planSeries(*line);
        if (!actual || !plan || plan->points.size() < 2) continue;
        auto last = actual->points.front();
        for (const auto& point : actual->points)
            if (point[0] > last[0]) last = point;
        const Points sorted = sortedByX(plan->points);
        if (last[0] < sorted.front()[0] || last[0] > sorted.back()[0]) continue;
        const double planY = interpolate(sorted, last[0]);
        const double gap = line->invertY ? last[1] - planY : planY - last[1];
        if (!(gap > 0) || !std::isfinite(gap)) return std::nullopt;
        return format(gap) + (line->unit ? " " + *line->unit : std::string());
    }
    return std::nullopt;
}

std::string format(double value) {
    if (!std::isfinite(value)) return "—";
    double rounded = std::abs(value) >= 100 ? std::round(value) : std::round(value * 10) / 10;
    if (rounded == 0) rounded = 0;  // no "-0"
    const bool whole = rounded == std::trunc(rounded);
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, whole ? "%.0f" : "%.1f", rounded);
    std::string text = buffer;
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.erase(0, 1);
    const auto point = text.find('.');
    const std::string integer = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? std::string() : text.substr(point);
    return (negative ? "-" : "") + grouped(integer) + fraction;
}

std::string firstSentence(std::string_view text) {
    const auto scalars = platform::scalars(text);
    std::u32string first;
    std::size_t start = 0;
    while (start <= scalars.size()) {
        std::size_t end = start;
        while (end < scalars.size() && !platform::isLineBreak(scalars[end])) ++end;
        if (end > start) {
            first = scalars.substr(start, end - start);
            break;
        }
        if (end == scalars.size()) break;
        start = end + 1;
    }
    std::string line = platform::trimHorizontalWhitespace(platform::utf8(first));
    if (const auto stop = line.find(". "); stop != std::string::npos) line.erase(stop);
    while (!line.empty() && line.back() == '.') line.pop_back();
    return line;
}

}  // namespace MissionList

}  // namespace OstrelCore
