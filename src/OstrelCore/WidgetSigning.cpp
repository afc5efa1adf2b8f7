#include "OstrelCore/WidgetSigning.h"

#include "OstrelCore/WidgetMoney.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace OstrelCore::WidgetSigning {

namespace {

bool named(const std::vector<std::string>& rows, const std::string& id) {
    return std::find(rows.begin(), rows.end(), id) != rows.end();
}

std::string joinLines(const std::vector<std::string>& lines, const std::string& separator) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += separator;
        joined += lines[i];
    }
    return joined;
}

// Every run of white space (line breaks included) becomes one space; none is left at the ends.
std::string collapseWhitespace(const std::string& text) {
    std::u32string out;
    bool pendingSpace = false;
    for (const char32_t c : platform::scalars(text)) {
        if (platform::isWhitespaceOrNewline(c)) {
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out.push_back(U' ');
        pendingSpace = false;
        out.push_back(c);
    }
    return platform::utf8(out);
}

double moneyValue(const std::optional<std::int64_t>& total) {
    return total ? static_cast<double>(*total) / 100.0 : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

std::optional<std::int64_t> cents(const std::vector<std::optional<double>>& amounts) {
    std::int64_t sum = 0;
    for (const auto& amount : amounts) {
        if (!amount) continue;
        const double scaled = std::round(*amount * 100);
        if (!std::isfinite(scaled) || std::fabs(scaled) >= 9223372036854775808.0) return std::nullopt;
        if (__builtin_add_overflow(sum, static_cast<std::int64_t>(scaled), &sum)) return std::nullopt;
    }
    return sum;
}

std::string tableAction(const OverviewBlock::Table& table, const std::vector<std::string>& rows,
                        const std::string& label) {
    const std::string currency = table.currency.value_or("USD");
    std::vector<const OverviewRow*> selected;
    std::vector<std::optional<double>> amounts;
    for (const auto& row : table.rows) {
        if (row.isMoney() && named(rows, *row.id)) {
            selected.push_back(&row);
            amounts.push_back(row.amount);
        }
    }
    std::string first = label + " " + std::to_string(selected.size()) + " · " +
                        WidgetMoney::format(moneyValue(cents(amounts)), currency) + " total";
    if (table.title) first += " (" + *table.title + ")";
    first += ":";

    std::vector<std::string> lines{first};
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const OverviewRow& row = *selected[i];
        const std::string money = WidgetMoney::format(*row.amount, currency);
        std::vector<std::string> parts{money};
        for (const auto& cell : row.cells) {
            const std::string kept = collapseWhitespace(cell);
            if (kept.empty() || kept == "—" || kept == "–" || kept == "-" || kept == money) continue;
            parts.push_back(kept);
        }
        lines.push_back(std::to_string(i + 1) + ". " + joinLines(parts, " · "));
    }
    return joinLines(lines, "\n");
}

std::string batchAction(const ChatWidget& widget, const std::vector<std::string>& rows) {
    const auto batch = widget.batch();
    if (!batch) return "";
    std::vector<const ChatWidget::Batch::Row*> selected;
    std::vector<std::string> ids;
    for (const auto& row : batch->rows) {
        if (!named(rows, row.id)) continue;
        selected.push_back(&row);
        ids.push_back(row.id);
    }
    std::string first = batch->label(static_cast<std::int64_t>(selected.size())) + " · " +
                        WidgetMoney::format(batch->total(ids), batch->currency) + " total";
    if (widget.title) first += " (" + *widget.title + ")";
    first += ":";
    std::vector<std::string> lines{first};
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const auto& row = *selected[i];
        std::string line = std::to_string(i + 1) + ". " + row.who;
        if (row.what) line += " · " + *row.what;
        line += " · " + WidgetMoney::format(row.amount, batch->currency);
        lines.push_back(line);
    }
    return joinLines(lines, "\n");
}

std::string releaseAction(const WidgetV2& widget) {
    const auto* release = std::get_if<WidgetV2::Release>(&widget.body);
    if (!release) return "";
    std::string first = "Release " + release->version;
    if (widget.title) first += " (" + *widget.title + ")";
    first += ":";
    std::vector<std::string> lines{first};
    std::size_t number = 0;
    for (const auto& step : release->steps) {
        if (!step.sign) continue;
        std::string line = std::to_string(++number) + ". " + step.name;
        if (step.detail) line += " · " + *step.detail;
        lines.push_back(line);
    }
    return joinLines(lines, "\n");
}

std::string inboxAction(const WidgetV2& widget, const std::vector<std::string>& rows) {
    const auto* inbox = std::get_if<WidgetV2::Inbox>(&widget.body);
    if (!inbox) return "";
    std::vector<const WidgetV2::InboxRow*> selected;
    for (const auto& row : inbox->rows) {
        if (row.draft && named(rows, row.id)) selected.push_back(&row);
    }
    std::string first = "Send " + std::to_string(selected.size()) + (selected.size() == 1 ? " email" : " emails");
    if (inbox->account) first += " from " + *inbox->account;
    if (widget.title) first += " (" + *widget.title + ")";
    first += ":";
    std::vector<std::string> blocks{first};
    const std::string account = inbox->account.value_or("");
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const auto& draft = *selected[i]->draft;
        blocks.push_back(std::to_string(i + 1) + ".\n" + emailText(account, draft.to, draft.subject, draft.body));
    }
    return joinLines(blocks, "\n\n");
}

std::string emailText(const std::string& from, const std::string& to, const std::string& subject,
                      const std::string& body) {
    return "From: " + from + "\nTo: " + to + "\nSubject: " + subject + "\n\n" +
           platform::trimWhitespaceAndNewlines(body);
}

}  // namespace OstrelCore::WidgetSigning
