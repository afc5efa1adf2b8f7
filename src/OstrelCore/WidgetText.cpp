#include "OstrelCore/BlockText.h"
#include "OstrelCore/ChatWidget.h"
#include "OstrelCore/WidgetMoney.h"

#include <charconv>
#include <type_traits>

namespace OstrelCore {

namespace {

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += separator;
        text += parts[i];
    }
    return text;
}

std::string titleLine(const ChatWidget& widget) { return widget.title ? "**" + *widget.title + "**\n" : ""; }

std::string numbered(std::size_t index, const std::string& text) { return std::to_string(index + 1) + ". " + text; }

std::string decisionText(const ChatWidget::Decision& d) {
    std::vector<std::string> lines{"**" + d.question + "**"};
    if (d.why) lines.push_back(*d.why);
    for (const auto& answer : d.answers) {
        lines.push_back("- " + answer.label + (answer.id == d.defaultId ? " (recommended)" : "") + " — " + answer.does);
    }
    return joined(lines, "\n") + "\n\nReply with your choice" + (d.later ? " or \"Decide later\"" : "") + ".";
}

std::string optionsText(const ChatWidget& widget, const ChatWidget::Options& o) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < o.options.size(); ++i) {
        const auto& option = o.options[i];
        std::string line = numbered(i, option.label);
        if (option.id == o.recommended) line += " (recommended)";
        if (option.note) line += " — " + *option.note;
        if (option.score) line += " · score " + *option.score;
        lines.push_back(std::move(line));
    }
    return titleLine(widget) + joined(lines, "\n") + "\n\nReply with the number of your pick.";
}

std::string compareText(const ChatWidget& widget, const ChatWidget::Compare& c) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < c.items.size(); ++i) lines.push_back(numbered(i, c.items[i].label));
    std::string text = titleLine(widget) + joined(lines, "\n") + "\n(images attached to this message)";
    if (!c.actions.empty()) {
        std::vector<std::string> labels;
        for (const auto& action : c.actions) labels.push_back("\"" + action.label + "\"");
        text += "\n\nReply with " + joined(labels, " or ") + ".";
    }
    return text;
}

std::string batchText(const ChatWidget& widget, const ChatWidget::Batch& b) {
    std::vector<std::string> lines;
    std::vector<std::string> onIds;
    for (std::size_t i = 0; i < b.rows.size(); ++i) {
        const auto& row = b.rows[i];
        std::string line = numbered(i, row.who);
        if (row.what) line += " · " + *row.what;
        line += " · " + WidgetMoney::format(row.amount, b.currency);
        if (row.on) {
            onIds.push_back(row.id);
        } else {
            line += " — not included";
            if (row.why) line += ": " + *row.why;
        }
        lines.push_back(std::move(line));
    }
    return titleLine(widget) + joined(lines, "\n") + "\n\nTotal ready: " + WidgetMoney::format(b.total(onIds), b.currency) +
           " (" + std::to_string(onIds.size()) + " of " + std::to_string(b.rows.size()) +
           ").\nReply with the row numbers to approve; a signature follows.";
}

std::string itemSection(const std::string& heading, const std::vector<ChatWidget::Item>& items) {
    if (items.empty()) return "";
    std::vector<std::string> lines;
    for (const auto& item : items) {
        std::string line = "- ";
        if (item.who) line += *item.who + ": ";
        line += item.what;
        if (item.eta) line += " · " + *item.eta;
        if (item.detail) line += " — " + *item.detail;
        lines.push_back(std::move(line));
    }
    return heading + " (" + std::to_string(items.size()) + ")\n" + joined(lines, "\n");
}

std::string openItemsText(const ChatWidget& widget, const ChatWidget::OpenItems& o) {
    std::vector<std::string> parts;
    for (std::string part : {widget.title ? "**" + *widget.title + "**" : std::string(), itemSection("Your turn", o.yours),
                             itemSection("Waiting on others", o.waiting), itemSection("Done", o.done),
                             std::string(o.close ? "Nothing is left for you: reply \"close\" to close the topic." : "")}) {
        if (!part.empty()) parts.push_back(std::move(part));
    }
    return joined(parts, "\n\n");
}

std::string emailText(const ChatWidget& widget, const ChatWidget::Email& e) {
    std::string text = titleLine(widget) + "To: " + joined(e.to, ", ") + "\nSubject: " + e.subject;
    if (e.replyIn) text += "\nIn reply to: " + *e.replyIn;
    text += "\n\n" + e.body;
    if (!e.attach.empty()) text += "\n\nAttach: " + joined(e.attach, ", ");
    return text;
}

std::string linkText(const ChatWidget& widget, const ChatWidget::Link& l) {
    std::string text = titleLine(widget) + l.url;
    if (l.worksOn.size() == 1) text += "\nWorks on: " + std::string(l.worksOn.front() == "mac" ? "Mac" : "iPhone") + " only";
    if (l.step) text += "\nThen: " + *l.step;
    return text;
}

std::string tryItText(const ChatWidget& widget, const ChatWidget::TryIt& t) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < t.steps.size(); ++i) {
        const auto& step = t.steps[i];
        lines.push_back(numbered(i, step.text) + (step.link ? " — " + *step.link : ""));
    }
    return titleLine(widget) + joined(lines, "\n") + "\n\nReply with the numbers that work and the ones that break.";
}

std::string agentsText(const ChatWidget& widget, const ChatWidget::Agents& a) {
    std::vector<std::string> lines;
    for (const auto& agent : a.agents) {
        std::string line = "- " + agent.role + ": " + agent.state;
        if (agent.mins) line += " · " + std::to_string(*agent.mins) + " min";
        if (agent.note) line += " · " + *agent.note;
        if (!agent.scores.empty()) {
            std::vector<std::string> scores;
            for (const auto& score : agent.scores) scores.push_back(score.label + " " + BlockText::num(score.value));
            line += " · " + joined(scores, ", ");
        }
        lines.push_back(std::move(line));
    }
    return titleLine(widget) + joined(lines, "\n");
}

// Whole cents of a row's amount. An amount whose cents do not fit 64 bits (or that is not a
// number) is written as its own shortest text behind a "~", which no cents figure can be.
std::string centsText(double amount) {
    if (const auto cents = WidgetMoney::cents(amount)) return std::to_string(*cents);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, amount);
    return "~" + std::string(buffer, result.ptr);
}

}  // namespace

namespace WidgetText {

std::string text(const ChatWidget& widget) {
    return std::visit(
        [&](const auto& body) -> std::string {
            using T = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<T, ChatWidget::Decision>) return decisionText(body);
            if constexpr (std::is_same_v<T, ChatWidget::Options>) return optionsText(widget, body);
            if constexpr (std::is_same_v<T, ChatWidget::Compare>) return compareText(widget, body);
            if constexpr (std::is_same_v<T, ChatWidget::Batch>) return batchText(widget, body);
            if constexpr (std::is_same_v<T, ChatWidget::OpenItems>) return openItemsText(widget, body);
            if constexpr (std::is_same_v<T, ChatWidget::Email>) return emailText(widget, body);
            if constexpr (std::is_same_v<T, ChatWidget::Link>) return linkText(widget, body);
            if constexpr (std::is_same_v<T, ChatWidget::TryIt>) return tryItText(widget, body);
            if constexpr (std::is_same_v<T, ChatWidget::Agents>) return agentsText(widget, body);
        },
        widget.body);
}

}  // namespace WidgetText

namespace WidgetRev {

std::string string(const ChatWidget& widget) {
    return std::visit(
        [&](const auto& body) -> std::string {
            using T = std::decay_t<decltype(body)>;
            std::vector<std::string> entries;
            if constexpr (std::is_same_v<T, ChatWidget::Decision>) {
                for (const auto& answer : body.answers) entries.push_back(answer.id);
                return joined(entries, ",") + "|" + body.defaultId;
            }
            if constexpr (std::is_same_v<T, ChatWidget::Options>) {
                for (const auto& option : body.options) entries.push_back(option.id);
                return joined(entries, ",");
            }
            if constexpr (std::is_same_v<T, ChatWidget::Compare>) {
                for (const auto& action : body.actions) entries.push_back(action.id);
                std::string text = joined(entries, ",");
                if (body.mode == "side") {
                    std::vector<std::string> items;
                    for (const auto& item : body.items) items.push_back(item.id);
                    text += "|" + joined(items, ",");
                }
                return text;
            }
            if constexpr (std::is_same_v<T, ChatWidget::Batch>) {
                for (const auto& row : body.rows) {
                    entries.push_back(row.id + ":" + centsText(row.amount) + ":" + (row.isReady() ? "1" : "0") + ":" +
                                      row.state.value_or(""));
                }
                return joined(entries, ";");
            }
            if constexpr (std::is_same_v<T, ChatWidget::OpenItems>) {
                for (const auto& item : body.yours) {
                    if (item.id) entries.push_back(*item.id);
                }
                return joined(entries, ",") + (body.close ? "|close" : "");
            }
            if constexpr (std::is_same_v<T, ChatWidget::TryIt>) {
                for (const auto& step : body.steps) entries.push_back(step.id + ":" + std::to_string(step.round));
                return joined(entries, ",") + (body.closesTopic ? "|close" : "");
            }
            if constexpr (std::is_same_v<T, ChatWidget::Agents>) {
                for (const auto& agent : body.agents) {
                    if (agent.isRunning()) entries.push_back(agent.id);
                }
                return joined(entries, ",");
            }
            return "";  // e-mail and link cards take no tap that a content change could outdate
        },
        widget.body);
}

}  // namespace WidgetRev

}  // namespace OstrelCore
