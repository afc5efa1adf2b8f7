#include "OstrelCore/BlockText.h"

#include "OstrelCore/BlockItem.h"
#include "OstrelCore/WidgetV2Text.h"
#include "platform/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace OstrelCore {

namespace {

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += "\n";
        text += lines[i];
    }
    return text;
}

// Pipes would break a Markdown table; runs of white space and line breaks become one space.
std::string cell(std::string_view raw) {
    std::u32string pieces;
    std::u32string current;
    for (char32_t c : platform::scalars(raw)) {
        if (c == U'|') c = U'/';
        if (platform::isWhitespaceOrNewline(c)) {
            if (!current.empty()) {
                if (!pieces.empty()) pieces += U' ';
                pieces += current;
                current.clear();
            }
        } else {
            current += c;
        }
    }
    if (!current.empty()) {
        if (!pieces.empty()) pieces += U' ';
        pieces += current;
    }
    return platform::utf8(pieces);
}

std::string orList(const std::vector<std::string>& words) {
    if (words.empty()) return "";
    if (words.size() == 1) return words.front();
    std::string text;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (i > 0) text += ", ";
        text += words[i];
    }
    return text + " or " + words.back();
}

std::string tableBody(const OverviewBlock::Table& table) {
    std::vector<std::string> lines;
    std::vector<std::string> labels;
    int number = 0;
    for (const auto& row : table.rows) {
        std::string line = std::to_string(++number) + ". ";
        bool first = true;
        for (const auto& raw : row.cells) {
            const auto cleaned = cell(raw);
            if (cleaned.empty()) continue;
            if (!first) line += " · ";
            line += cleaned;
            first = false;
        }
        lines.push_back(line);
        for (const auto& action : row.actions) {
            if (!action.label.empty() && std::find(labels.begin(), labels.end(), action.label) == labels.end()) {
                labels.push_back(action.label);
            }
        }
    }
    std::string body = joinLines(lines);
    if (!labels.empty()) body += "\n\nReply with the row number and " + orList(labels) + ".";
    return body;
}

std::string unitSuffix(const std::optional<std::string>& unit) { return unit ? " " + *unit : ""; }

std::string progressSuffix(const std::string& state) {
    if (state == "running") return " · Running";
    if (state == "done") return " · Done";
    if (state == "failed") return " · Failed";
    return "";
}

std::string body(const BlockItem& item) {
    const auto& block = item.block;
    const auto& alt = item.envelope.alt;
    std::vector<std::string> lines;
    if (const auto* metric = block.as<OverviewBlock::Metric>()) {
        std::string text = metric->value;
        if (metric->label) text += " " + *metric->label;
        if (metric->target) text += " · " + *metric->target;
        if (metric->delta) text += " · " + *metric->delta;
        return text;
    }
    if (const auto* line = block.as<OverviewBlock::Line>()) {
        if (alt) lines.push_back(*alt);
        for (const auto& series : line->series) {
            if (series.points.empty()) {
                lines.push_back("- " + series.name);
                continue;
            }
            const auto& last = series.points.back();
            lines.push_back("- " + series.name + ": " + BlockText::num(last[1]) + unitSuffix(line->unit) + " at " +
                            BlockText::num(last[0]));
        }
        return joinLines(lines);
    }
    if (const auto* bars = block.as<OverviewBlock::Bars>()) {
        if (alt) lines.push_back(*alt);
        for (const auto& bar : bars->bars) {
            lines.push_back("- " + bar.label + ": " +
                            (bar.display ? *bar.display : BlockText::num(bar.value) + unitSuffix(bars->unit)));
        }
        return joinLines(lines);
    }
    if (const auto* table = block.as<OverviewBlock::Table>()) return tableBody(*table);
    if (const auto* progress = block.as<OverviewBlock::Progress>()) {
        lines.push_back(progress->label.value_or("Progress") + ": " +
                        (progress->display ? *progress->display
                                           : BlockText::num(progress->value) + " of " + BlockText::num(progress->total)));
        for (const auto& step : progress->steps) {
            std::string text = "- " + step.name + progressSuffix(step.state);
            if (step.detail) text += " · " + *step.detail;
            lines.push_back(text);
        }
        if (progress->note) lines.push_back(*progress->note);
        return joinLines(lines);
    }
    if (const auto* list = block.as<OverviewBlock::List>()) {
        int count = 0;
        for (const auto& entry : list->items) {
            ++count;
            std::string text = (list->numbered ? std::to_string(count) + "." : std::string("-")) + " " + entry.text;
            if (entry.value) text += " · " + *entry.value;
            lines.push_back(text);
        }
        return joinLines(lines);
    }
    if (const auto* funnel = block.as<OverviewBlock::Funnel>()) {
        for (const auto& step : funnel->steps) {
            lines.push_back("- " + step.label + ": " + (step.display ? *step.display : BlockText::num(step.value)));
        }
        return joinLines(lines);
    }
    if (const auto* text = block.as<OverviewBlock::Text>()) return text->text;
    if (const auto* callout = block.as<OverviewBlock::Callout>()) {
        std::string text = "**" + callout->title + "**";
        if (callout->text) text += "\n" + *callout->text;
        return text;
    }
    return alt.value_or("");
}

}  // namespace

namespace BlockText {

std::string text(const BlockItem& item) {
    if (const auto* widget = item.block.as<ChatWidget>()) return clip(WidgetText::text(*widget), 1200);
    if (item.v2) return clip(WidgetV2Text::text(*item.v2), 1200);
    if (item.status) return clip(item.status->text(), 1200);
    if (item.ruleChange) return clip(item.ruleChange->text(), 1200);

    std::string titleLine;
    if (item.envelope.title && item.envelope.type != "callout") titleLine = "**" + *item.envelope.title + "**\n";
    return clip(titleLine + body(item), 1200);
}

std::string num(double x) {
    if (!std::isfinite(x)) return "";
    const double r = std::trunc(x) == x ? x : std::floor(x * 100 + 0.5) / 100;
    if (std::trunc(r) == r && std::fabs(r) < 1e15) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.0f", r == 0 ? 0.0 : r);
        return buffer;
    }
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, r, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::string clip(std::string_view raw, std::size_t max) {
    const std::string trimmed = platform::trimWhitespaceAndNewlines(raw);
    if (platform::utf16Count(trimmed) <= max) return trimmed;
    std::u32string kept;
    std::size_t units = 0;
    const std::size_t room = max == 0 ? 0 : max - 1;
    for (char32_t c : platform::scalars(trimmed)) {
        const std::size_t width = c > 0xFFFF ? 2 : 1;
        // A pair that the cut would split is left out whole.
        if (units + width > room) break;
        kept += c;
        units += width;
    }
    while (!kept.empty() && platform::isWhitespaceOrNewline(kept.back())) kept.pop_back();
    if (max == 0) return "";
    return platform::utf8(kept) + "…";
}

}  // namespace BlockText

namespace BlockRev {

std::string string(const BlockItem& item) {
    std::string text = item.envelope.type + "|" + (item.envelope.id ? *item.envelope.id : std::to_string(item.index)) + "|";
    if (const auto* table = item.block.as<OverviewBlock::Table>()) {
        for (const auto& row : table->rows) {
            if (!row.id || row.actions.empty()) continue;
            text += *row.id + ":";
            for (std::size_t i = 0; i < row.actions.size(); ++i) {
                if (i > 0) text += ",";
                text += row.actions[i].op.value_or("");
            }
            if (row.amount) text += "@" + BlockText::num(*row.amount);
            text += ";";
        }
    } else if (const auto* widget = item.block.as<ChatWidget>()) {
        text += WidgetRev::string(*widget);
    }
    if (item.v2) text += WidgetV2Rev::string(*item.v2);
    return text;
}

std::string fnv1a(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char byte : text) {
        hash ^= byte;
        hash *= 16777619u;
    }
    char buffer[9];
    std::snprintf(buffer, sizeof buffer, "%08x", hash);
    return buffer;
}

std::string of(const BlockItem& item) { return fnv1a(string(item)); }

}  // namespace BlockRev

}  // namespace OstrelCore
