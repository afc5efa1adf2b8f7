#include "OstrelCore/WidgetSigning.h"

#include "OstrelCore/WidgetMoney.h"
#include "platform/Text.h"

#include <set>

namespace OstrelCore::WidgetSigning {

namespace {

constexpr const char* separator = " · ";

std::string joined(const std::vector<std::string>& parts, const std::string& between) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += between;
        text += parts[i];
    }
    return text;
}

std::string titled(const std::optional<std::string>& title) { return title ? " (" + *title + ")" : ""; }

// A cell on one line: every run of white space or line breaks becomes one space, none at the ends.
std::string oneLine(const std::string& cell) {
    std::u32string line;
    bool gap = false;
    for (char32_t c : platform::scalars(cell)) {
        if (platform::isWhitespaceOrNewline(c)) {
            gap = true;
            continue;
        }
        if (gap && !line.empty()) line += U' ';
        gap = false;
        line += c;
    }
    return platform::utf8(line);
}

// The ids a tap selected, in the form they are compared in: canonically equivalent ids are one id.
std::set<std::string> idSet(const std::vector<std::string>& ids) {
    std::set<std::string> set;
    for (const auto& id : ids) set.insert(platform::nfc(id));
    return set;
}

bool holdsLineBreak(const std::string& text) {
    for (char32_t c : platform::scalars(text)) {
        if (platform::isLineBreak(c)) return true;
    }
    return false;
}

}  // namespace

std::string tableAction(const OverviewBlock::Table& table, const std::vector<std::string>& rows, const std::string& label) {
    const auto wanted = idSet(rows);
    const std::string currency = table.currency.value_or("USD");
    std::vector<const OverviewRow*> selected;
    std::vector<std::optional<double>> amounts;
    for (const auto& row : table.rows) {
        if (!row.isMoney() || !wanted.count(platform::nfc(*row.id))) continue;
        selected.push_back(&row);
        amounts.push_back(row.amount);
    }

    std::vector<std::string> lines{label + " " + std::to_string(selected.size()) + separator +
                                   WidgetMoney::format(WidgetMoney::total(amounts), currency) + " total" +
                                   titled(table.title) + ":"};
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const std::string money = WidgetMoney::format(*selected[i]->amount, currency);
        std::vector<std::string> parts{money};
        for (const auto& cell : selected[i]->cells) {
            const std::string kept = oneLine(cell);
            if (kept.empty() || kept == "—" || kept == "–" || kept == "-" || kept == money) continue;
            parts.push_back(kept);
        }
        lines.push_back(std::to_string(i + 1) + ". " + joined(parts, separator));
    }
    return joined(lines, "\n");
}

std::string batchAction(const ChatWidget& widget, const std::vector<std::string>& rows) {
    const auto* batch = widget.as<ChatWidget::Batch>();
    if (!batch) return "";
    const auto wanted = idSet(rows);
    std::vector<const ChatWidget::Row*> selected;
    std::vector<std::string> ids;
    for (const auto& row : batch->rows) {
        if (!wanted.count(platform::nfc(row.id))) continue;
        selected.push_back(&row);
        ids.push_back(row.id);
    }

    std::vector<std::string> lines{batch->label(static_cast<std::int64_t>(selected.size())) + separator +
                                   WidgetMoney::format(batch->total(ids), batch->currency) + " total" +
                                   titled(widget.title) + ":"};
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const auto& row = *selected[i];
        std::string line = std::to_string(i + 1) + ". " + row.who;
        if (row.what) line += separator + *row.what;
        line += separator + WidgetMoney::format(row.amount, batch->currency);
        lines.push_back(std::move(line));
    }
    return joined(lines, "\n");
}

std::string releaseAction(const WidgetV2& widget) {
    const auto* release = std::get_if<WidgetV2::Release>(&widget.body);
    if (!release) return "";
    std::vector<std::string> lines{"Release " + release->version + titled(widget.title) + ":"};
    std::size_t number = 0;
    for (const auto& step : release->signedSteps()) {
        std::string line = std::to_string(++number) + ". " + step.name;
        if (step.detail) line += separator + *step.detail;
        lines.push_back(std::move(line));
    }
    return joined(lines, "\n");
}

SignableText inboxAction(const WidgetV2& widget, const std::vector<std::string>& rows) {
    const auto* inbox = std::get_if<WidgetV2::Inbox>(&widget.body);
    if (!inbox) return {};
    const auto wanted = idSet(rows);
    std::vector<const WidgetV2::InboxRow*> selected;
    for (const auto& row : inbox->rows) {
        if (wanted.count(platform::nfc(row.id)) && row.draft) selected.push_back(&row);
    }

    std::vector<std::string> blocks{"Send " + std::to_string(selected.size()) + (selected.size() == 1 ? " email" : " emails") +
                                    (inbox->account ? " from " + *inbox->account : "") + titled(widget.title) + ":"};
    const std::string from = inbox->account.value_or("");
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const auto& draft = *selected[i]->draft;
        auto email = emailText(from, draft.to, draft.subject, draft.body);
        if (!email.signable()) return email;
        blocks.push_back(std::to_string(i + 1) + ".\n" + email.text);
    }
    return {joined(blocks, "\n\n"), std::nullopt};
}

SignableText emailText(const std::string& from, const std::string& to, const std::string& subject, const std::string& body) {
    // A line break in a header would let a second header hide in the text the person reads.
    if (holdsLineBreak(to) || holdsLineBreak(subject)) return {"", lineBreakInHeader};
    return {joined({"From: " + from, "To: " + to, "Subject: " + subject, "", platform::trimWhitespaceAndNewlines(body)}, "\n"),
            std::nullopt};
}

}  // namespace OstrelCore::WidgetSigning
