#include "OstrelCore/WidgetV2Text.h"

#include "OstrelCore/WidgetNumber.h"
#include "platform/Text.h"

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

std::string topicStatusText(const WidgetV2& widget, const WidgetV2::TopicStatus& status) {
    std::vector<std::string> parts;
    if (widget.title) parts.push_back("**" + *widget.title + "**");
    if (status.left.empty()) {
        parts.push_back("Nothing left");
    } else {
        std::string left = "What's left (" + std::to_string(status.left.size()) + ")";
        for (const auto& item : status.left) {
            left += "\n- " + std::string(item.owner == "you" ? "You" : "Claude") + ": " + item.what;
            if (item.state) left += " (" + *item.state + ")";
        }
        parts.push_back(left);
    }
    if (!status.done.empty()) parts.push_back("Done (" + std::to_string(status.done.size()) + ")");
    if (status.next) parts.push_back("Next: " + *status.next);
    if (status.blocked) parts.push_back("Blocked: " + *status.blocked);
    return joined(parts, "\n");
}

std::string releaseText(const WidgetV2& widget, const WidgetV2::Release& release) {
    std::string text = "**" + (widget.title ? *widget.title + " · " : "") + release.version + "**\n";
    text += std::to_string(release.doneCount()) + " of " + std::to_string(release.steps.size()) + " done";
    int index = 0;
    for (const auto& step : release.steps) {
        std::string state = step.state;
        if (state == "waiting") state = step.sign ? "needs your signature" : "needs your OK";
        text += "\n" + std::to_string(++index) + ". " + step.name + " · " + state;
        if (step.mins) text += " · " + std::to_string(*step.mins) + " min";
        if (step.detail) text += " — " + *step.detail;
    }
    for (const auto& channel : release.channels) text += "\n- " + channel.name + ": " + channel.state;
    if (release.waitsForSignature()) text += "\n\nThe signature request follows in this topic.";
    return text;
}

std::string kpiLine(const WidgetV2::Kpi& kpi) {
    std::string line = "- " + kpi.label + ": ";
    if (kpi.value) {
        line += WidgetNumber::format(kpi.value, kpi.unit, kpi.currency);
    } else {
        line += kpi.missing.value_or("–");
    }
    if (const auto change = WidgetNumber::delta(kpi); !change.empty()) {
        line += " · " + change;
        const bool down = kpi.direction == "down";
        if (kpi.delta && ((*kpi.delta > 0 && down) || (*kpi.delta < 0 && !down))) line += " (worse)";
    }
    if (kpi.target) {
        line += " · target " + WidgetNumber::format(kpi.target, kpi.unit, kpi.currency);
        if (kpi.value && WidgetNumber::targetMet(kpi) == true) line += " (met)";
    }
    return line;
}

std::string scorecardText(const WidgetV2& widget, const WidgetV2::Scorecard& card) {
    std::string text = "**" + widget.title.value_or("Scorecard") + " · " + card.period + "**";
    if (card.compare) text += "\n" + *card.compare;
    for (const auto& kpi : card.kpis) text += "\n" + kpiLine(kpi);
    if (card.connect) text += "\n\n" + card.connect->label + ": " + card.connect->url;
    return text;
}

std::string proposalLabel(const std::string& proposal) {
    if (proposal == "reply") return "Reply";
    if (proposal == "todo") return "To-do";
    if (proposal == "skip") return "Skip";
    return proposal;
}

std::string inboxText(const WidgetV2& widget, const WidgetV2::Inbox& inbox) {
    const std::string title = widget.title ? *widget.title : "Inbox · " + std::to_string(inbox.rows.size()) + " new";
    std::string text = "**" + title + "**";
    int index = 0;
    std::size_t replies = 0;
    for (const auto& row : inbox.rows) {
        text += "\n" + std::to_string(++index) + ". " + row.from;
        if (row.at) text += " · " + *row.at;
        text += " — " + row.subject + " · " + proposalLabel(row.proposal);
        if (row.detail) text += ": " + *row.detail;
        if (row.proposal == "reply") ++replies;
    }
    text += "\n\n";
    if (replies > 0) {
        text += "Reply \"do all\" to send the " + std::to_string(replies) + " " + (replies == 1 ? "reply" : "replies") +
                " (you sign each email in full), or name the rows to change.";
    } else {
        text += "Reply \"do all\", or name the rows to change.";
    }
    return text;
}

std::string draftText(const WidgetV2::Inbox& inbox, const WidgetV2::InboxRow& row) {
    if (!row.draft) return "";
    return "From: " + inbox.account.value_or("") + "\nTo: " + row.draft->to + "\nSubject: " + row.draft->subject +
           "\n\n" + platform::trimWhitespaceAndNewlines(row.draft->body);
}

}  // namespace

namespace WidgetV2Text {

std::string text(const WidgetV2& widget) {
    return std::visit(
        [&](const auto& body) -> std::string {
            using T = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<T, WidgetV2::TopicStatus>) return topicStatusText(widget, body);
            if constexpr (std::is_same_v<T, WidgetV2::Release>) return releaseText(widget, body);
            if constexpr (std::is_same_v<T, WidgetV2::Scorecard>) return scorecardText(widget, body);
            if constexpr (std::is_same_v<T, WidgetV2::Inbox>) return inboxText(widget, body);
        },
        widget.body);
}

}  // namespace WidgetV2Text

namespace WidgetV2Rev {

std::string string(const WidgetV2& widget) {
    return std::visit(
        [&](const auto& body) -> std::string {
            using T = std::decay_t<decltype(body)>;
            std::vector<std::string> entries;
            if constexpr (std::is_same_v<T, WidgetV2::TopicStatus>) {
                if (body.left.empty()) return "|close";
                for (const auto& item : body.left) entries.push_back(item.id + ":" + item.owner + ":" + item.action.value_or(""));
                return joined(entries, ",");
            }
            if constexpr (std::is_same_v<T, WidgetV2::Release>) {
                for (const auto& step : body.steps) entries.push_back(step.id + ":" + step.state + ":" + (step.sign ? "1" : "0"));
                return joined(entries, ",");
            }
            if constexpr (std::is_same_v<T, WidgetV2::Scorecard>) return body.connect ? "connect" : "";
            if constexpr (std::is_same_v<T, WidgetV2::Inbox>) {
                for (const auto& row : body.rows) {
                    entries.push_back(row.id + ":" + row.proposal + ":" + row.state.value_or("") + ":" + draftText(body, row));
                }
                return joined(entries, ";");
            }
        },
        widget.body);
}

}  // namespace WidgetV2Rev

}  // namespace OstrelCore
