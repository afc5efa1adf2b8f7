#include "OstrelCore/WidgetOps.h"

#include "OstrelCore/WidgetMoney.h"
#include "OstrelCore/WidgetSigning.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

namespace OstrelCore {

namespace {

using Found = WidgetOps::Found;

// A tap's target split into the part of the card it names. "Empty" covers an absent target.
struct Target {
    std::string text;
    bool empty() const { return text.empty(); }
    // The element id behind the prefix, when the target begins with it.
    std::optional<std::string> id(std::string_view prefix) const {
        if (!platform::startsWith(text, prefix)) return std::nullopt;
        return text.substr(prefix.size());
    }
};

std::optional<JSONValue> member(const std::optional<JSONValue>& value, const std::string& key) {
    return value ? (*value)[key] : std::nullopt;
}

std::optional<std::string> textIn(const std::optional<JSONValue>& value, const std::string& key) {
    const auto found = member(value, key);
    return found ? found->str() : std::nullopt;
}

// A note the person typed, trimmed; absent when nothing is left.
std::optional<std::string> trimmedNote(const std::optional<JSONValue>& value) {
    const auto note = textIn(value, "note");
    if (!note) return std::nullopt;
    auto trimmed = platform::trimWhitespaceAndNewlines(*note);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

Found posted(std::string label, std::string text) {
    Found found;
    found.label = std::move(label);
    found.text = std::move(text);
    return found;
}

std::string quoted(const std::string& text) { return "“" + text + "”"; }

// The first element of a payload list whose id equals the tapped id, or none.
template <class T>
const T* withId(const std::vector<T>& list, const std::string& id) {
    const auto found = std::find_if(list.begin(), list.end(), [&](const T& entry) { return entry.id == id; });
    return found == list.end() ? nullptr : &*found;
}

std::optional<Found> decision(const ChatWidget::Decision& body, const Target& target, const std::string& action) {
    const std::string question = WidgetOps::quoteSuffix(body.question);
    if (const auto id = target.id("answer:"); id && action == "pick") {
        if (const auto* answer = withId(body.answers, *id)) return posted(answer->label, answer->label + question);
    }
    if (target.empty() && action == "later" && body.later) {
        auto found = posted("Decide later", "Decide later" + question);
        if (body.laterAt) found.wake = WidgetWakeRequest{*body.laterAt, body.later};
        return found;
    }
    if (target.empty() && action == "change") return posted("Change my answer", "Change my answer" + question);
    return std::nullopt;
}

std::optional<Found> options(const ChatWidget& widget, const ChatWidget::Options& body, const Target& target,
                             const std::string& action) {
    const std::string title = WidgetOps::quoteSuffix(widget.title);
    if (const auto id = target.id("option:"); id && action == "pick") {
        if (const auto* option = withId(body.options, *id)) {
            return posted("Pick " + option->label, "Picked " + option->label + title);
        }
    }
    if (target.empty() && action == "change") return posted("Ask for changes", "Ask for changes" + title);
    if (target.empty() && action == "undo") return posted("Undo", "Undo the pick" + title);
    return std::nullopt;
}

std::optional<Found> compare(const ChatWidget& widget, const ChatWidget::Compare& body, const Target& target,
                             const std::string& action) {
    const std::string title = WidgetOps::quoteSuffix(widget.title);
    if (const auto id = target.id("item:"); id && action == "use" && body.mode == "side") {
        if (const auto* item = withId(body.items, *id)) return posted("Use " + item->label, "Use " + item->label + title);
    }
    if (target.empty()) {
        if (const auto* entry = withId(body.actions, action)) return posted(entry->label, entry->label + title);
    }
    return std::nullopt;
}

std::optional<Found> batch(const ChatWidget& widget, const ChatWidget::Batch& body, const Target& target,
                           const std::string& action, const std::optional<JSONValue>& value) {
    if (!target.empty()) return std::nullopt;
    const std::string title = WidgetOps::quoteSuffix(widget.title);
    if (action == "cancel") return posted("Cancel", "Cancel what is not sent yet" + title);
    if (action != "approve" || !value || !value->isObject()) return std::nullopt;

    const auto rows = (*value)["rows"];
    if (!rows) return std::nullopt;
    const auto elements = rows->items();
    std::vector<std::string> ids;
    for (const auto& element : elements) {
        if (auto id = element.str()) ids.push_back(std::move(*id));
    }
    if (ids.empty() || ids.size() != elements.size()) return std::nullopt;
    if (std::set<std::string>(ids.begin(), ids.end()).size() != ids.size()) return std::nullopt;

    for (const auto& id : ids) {
        const auto* row = withId(body.rows, id);
        if (!row || !row->isReady()) return std::nullopt;
    }
    const auto sent = (*value)["total"];
    const auto sentTotal = sent ? sent->dbl() : std::nullopt;
    const double total = body.total(ids);
    if (!sentTotal || !std::isfinite(total) || std::fabs(*sentTotal - total) > 0.005) return std::nullopt;

    const std::string count = std::to_string(ids.size());
    const std::string label = body.label(static_cast<std::int64_t>(ids.size()));
    auto found = posted(label, label + " · " + WidgetMoney::format(total, body.currency) + " · " + count + " of " +
                                   std::to_string(body.rows.size()) + " rows" + title);
    found.signs = WidgetSigning::batchAction(widget, ids);
    return found;
}

std::optional<Found> openItems(const ChatWidget& widget, const ChatWidget::OpenItems& body, const Target& target,
                               const std::string& action) {
    const std::string title = WidgetOps::quoteSuffix(widget.title);
    if (target.empty() && action == "close" && body.close) {
        auto found = posted("Close topic", "Close topic" + title);
        found.closes = true;
        if (body.reopenAt) found.wake = WidgetWakeRequest{*body.reopenAt, body.reopenOn.value_or("")};
        return found;
    }
    if (target.empty() && action == "keep" && body.close) return posted("Keep open", "Keep open" + title);
    if (target.empty() && action == "reopen") return posted("Reopen", "Reopen" + title);
    const auto id = target.id("item:");
    if (!id || (action != "open" && action != "done")) return std::nullopt;
    // Only the person's own items can be tapped.
    for (const auto& item : body.yours) {
        if (item.id != *id) continue;
        if (action == "open") {
            const std::string label = item.action.value_or("Open");
            return posted(label, label + " · " + item.what);
        }
        return posted("Done", "Done · " + item.what);
    }
    return std::nullopt;
}

std::optional<Found> email(const ChatWidget::Email& body, const Target& target, const std::string& action,
                           const std::optional<JSONValue>& value) {
    if (!target.empty()) return std::nullopt;
    const std::string subject = WidgetOps::quoteSuffix(body.subject);
    if (action == "unlock" && body.gmailLocked()) return posted("Open Gmail for 10 min", "Open Gmail for 10 min" + subject);
    if (action == "gmail_draft") return posted("Create Gmail draft", "Create Gmail draft" + subject);
    if (action == "sent") return posted("I sent it", "I sent it" + subject);
    if (action == "edit") {
        if (const auto note = trimmedNote(value)) {
            return posted("Edit", "Change the email" + subject + ": " + platform::prefixCharacters(*note, 300));
        }
    }
    return std::nullopt;
}

std::optional<Found> link(const ChatWidget& widget, const Target& target, const std::string& action,
                          const std::optional<JSONValue>& value) {
    if (!target.empty()) return std::nullopt;
    const std::string title = WidgetOps::quoteSuffix(widget.title);
    std::optional<std::string> device;
    if (const auto named = textIn(value, "device")) {
        if (*named == "mac") device = "Mac";
        if (*named == "ios") device = "iPhone";
    }
    if (action == "open") return posted("Open", "Opened" + (device ? " on my " + *device : "") + title);
    if (action == "works") return posted("Works", "Works" + title);
    if (action == "send_to" && device) {
        auto found = posted("Send to my " + *device, "Send to my " + *device + title);
        found.quiet = true;
        return found;
    }
    if (action == "off") {
        const auto note = textIn(value, "note");
        return posted("Something is off",
                      "Something is off" + title + (note ? ": " + platform::prefixCharacters(*note, 200) : ""));
    }
    return std::nullopt;
}

std::optional<Found> tryit(const ChatWidget& widget, const ChatWidget::TryIt& body, const Target& target,
                           const std::string& action, const std::optional<JSONValue>& value) {
    const std::string title = WidgetOps::quoteSuffix(widget.title);
    if (target.empty() && action == "close" && body.closesTopic) {
        auto found = posted("Close topic", "Close topic" + title);
        found.closes = true;
        return found;
    }
    if (target.empty() && action == "keep" && body.closesTopic) return posted("Keep open", "Keep open" + title);
    const auto id = target.id("step:");
    if (!id || (action != "ok" && action != "broken")) return std::nullopt;

    const auto* step = withId(body.steps, *id);
    if (!step) return std::nullopt;
    if (const auto sent = member(value, "round"); sent && sent->dbl()) {
        // A round beyond 64 bits cannot match any step.
        const auto whole = sent->integer();
        if (!whole || *whole != step->round) return std::nullopt;
    }
    const std::string where = " · step " + std::to_string(step - body.steps.data() + 1) + ": " + quoted(step->text);
    if (action == "ok") return posted("Works", "Works" + where);
    const auto note = textIn(value, "note");
    return posted("Broken", "Broken" + where + (note ? " — " + platform::prefixCharacters(*note, 200) : ""));
}

std::optional<Found> agents(const ChatWidget& widget, const ChatWidget::Agents& body, const Target& target,
                            const std::string& action) {
    const auto id = target.id("agent:");
    if (!id || action != "stop") return std::nullopt;
    // Agents may share an id; any running one of them can be stopped.
    for (const auto& agent : body.agents) {
        if (agent.id == *id && agent.isRunning()) {
            return posted("Stop", "Stop the " + agent.role + " agent" + WidgetOps::quoteSuffix(widget.title));
        }
    }
    return std::nullopt;
}

std::optional<Found> withdrawal(const Target& target, const std::string& action,
                                const std::optional<std::string>& displayName) {
    if (!target.empty() || action != "withdraw") return std::nullopt;
    auto found = posted("Undo", "Undo my last tap" + WidgetOps::quoteSuffix(displayName));
    found.withdraw = true;
    return found;
}

struct Exemption {
    std::string_view type;  // empty: any type
    std::string_view prefix;  // empty: an empty target
    std::string_view action;
};

constexpr Exemption exemptions[] = {
    {"", "", "withdraw"},
    {"batch", "", "cancel"},
    {"agents", "agent:", "stop"},
    {"tryit", "step:", "ok"},
    {"tryit", "step:", "broken"},
    {"tryit", "", "keep"},
    {"open_items", "item:", "done"},
    {"open_items", "item:", "open"},
    {"open_items", "", "keep"},
    {"open_items", "", "reopen"},
    {"topic_status", "", "refresh"},
    {"topic_status", "item:", "open"},
    {"release", "", "stop"},
    {"release", "", "sign_again"},
    {"release", "step:", "retry"},
    {"inbox", "row:", "open"},
    {"inbox", "row:", "change"},
    {"inbox", "row:", "skip"},
    {"inbox", "row:", "todo"},
    {"inbox", "", "unlock"},
    {"email", "", "unlock"},
};

}  // namespace

namespace WidgetOps {

std::string quoteSuffix(const std::optional<std::string>& text) {
    if (!text || text->empty()) return "";
    return " · " + quoted(*text);
}

bool revExempt(const std::string& type, const std::optional<std::string>& target, const std::string& action) {
    const std::string tapped = target.value_or("");
    return std::any_of(std::begin(exemptions), std::end(exemptions), [&](const Exemption& row) {
        if (!row.type.empty() && row.type != type) return false;
        if (row.action != action) return false;
        return row.prefix.empty() ? tapped.empty() : platform::startsWith(tapped, row.prefix);
    });
}

std::optional<Found> resolve(const ChatWidget& widget, const std::optional<std::string>& target,
                             const std::string& action, const std::optional<JSONValue>& value) {
    const Target tapped{target.value_or("")};
    if (auto found = withdrawal(tapped, action, widget.displayName())) return found;
    return std::visit(
        [&](const auto& body) -> std::optional<Found> {
            using Body = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<Body, ChatWidget::Decision>) {
                return decision(body, tapped, action);
            } else if constexpr (std::is_same_v<Body, ChatWidget::Options>) {
                return options(widget, body, tapped, action);
            } else if constexpr (std::is_same_v<Body, ChatWidget::Compare>) {
                return compare(widget, body, tapped, action);
            } else if constexpr (std::is_same_v<Body, ChatWidget::Batch>) {
                return batch(widget, body, tapped, action, value);
            } else if constexpr (std::is_same_v<Body, ChatWidget::OpenItems>) {
                return openItems(widget, body, tapped, action);
            } else if constexpr (std::is_same_v<Body, ChatWidget::Email>) {
                return email(body, tapped, action, value);
            } else if constexpr (std::is_same_v<Body, ChatWidget::Link>) {
                return link(widget, tapped, action, value);
            } else if constexpr (std::is_same_v<Body, ChatWidget::TryIt>) {
                return tryit(widget, body, tapped, action, value);
            } else {
                return agents(widget, body, tapped, action);
            }
        },
        widget.body);
}

}  // namespace WidgetOps

namespace {

std::optional<Found> topicStatus(const WidgetV2& widget, const WidgetV2::TopicStatus& status, const Target& target,
                                 const std::string& action) {
    const std::string title = WidgetOps::quoteSuffix(widget.title);
    if (target.empty() && action == "refresh") return posted("Ask Claude for an update", "Ask Claude for an update" + title);
    if (target.empty() && action == "close" && status.left.empty()) {
        auto found = posted("Close topic", "Close topic" + title);
        found.closes = true;
        return found;
    }
    if (const auto id = target.id("item:"); id && action == "open") {
        for (const auto& item : status.left) {
            if (item.id == *id && item.isHis() && item.action) return posted(*item.action, *item.action + " · " + item.what);
        }
    }
    return std::nullopt;
}

std::optional<Found> release(const WidgetV2& widget, const WidgetV2::Release& release, const Target& target,
                             const std::string& action) {
    const std::string name = widget.title ? *widget.title + " " + release.version : release.version;
    if (target.empty() && action == "stop" &&
        std::any_of(release.steps.begin(), release.steps.end(), [](const auto& step) { return !step.isOver(); })) {
        return posted("Stop the release", "Stop the release · " + quoted(name));
    }
    if (target.empty() && action == "sign_again" && release.waitsForSignature()) {
        return posted("Ask to sign again", "Ask to sign again · " + quoted(name));
    }
    if (const auto id = target.id("step:"); id && action == "retry") {
        for (std::size_t i = 0; i < release.steps.size(); ++i) {
            const auto& step = release.steps[i];
            if (step.id != *id || step.state != "failed") continue;
            return posted("Retry from " + step.name,
                          "Retry from step " + std::to_string(i + 1) + ": " + quoted(step.name) + " · " + quoted(name));
        }
    }
    return std::nullopt;
}

std::optional<Found> scorecard(const WidgetV2& widget, const WidgetV2::Scorecard& card, const Target& target,
                               const std::string& action) {
    if (!target.empty() || action != "connect" || !card.connect) return std::nullopt;
    const std::string named = widget.title ? *widget.title : "Scorecard · " + card.period;
    return posted(card.connect->label, card.connect->label + WidgetOps::quoteSuffix(named));
}

std::optional<Found> inbox(const WidgetV2& widget, const WidgetV2::Inbox& inbox, const Target& target,
                           const std::string& action, const std::optional<JSONValue>& value) {
    const std::string title = widget.title ? *widget.title : "Inbox · " + std::to_string(inbox.rows.size()) + " new";
    if (target.empty() && action == "unlock" && inbox.gmailLocked()) {
        return posted("Open Gmail for 10 min", "Open Gmail for 10 min · " + quoted(title));
    }
    if (target.empty() && action == "all") {
        std::vector<std::string> open;
        for (const auto& row : inbox.openReplies()) open.push_back(row.id);
        std::vector<std::string> named;
        bool readable = true;
        if (const auto rows = member(value, "rows")) {
            for (const auto& element : rows->items()) {
                if (auto id = element.str()) {
                    named.push_back(std::move(*id));
                } else {
                    readable = false;
                }
            }
        }
        const std::set<std::string> namedSet(named.begin(), named.end());
        if (readable && named.size() == open.size() && namedSet.size() == named.size() &&
            namedSet == std::set<std::string>(open.begin(), open.end())) {
            const std::string count = std::to_string(inbox.rows.size());
            std::string send;
            if (!open.empty()) send = " · send " + std::to_string(open.size()) + (open.size() == 1 ? " reply" : " replies");
            auto found = posted("Do all " + count, "Do all " + count + send + " · " + quoted(title));
            if (!open.empty()) {
                auto signs = WidgetSigning::inboxAction(widget, open);
                if (!signs.signable()) return std::nullopt;
                found.signs = std::move(signs.text);
            }
            return found;
        }
    }
    const auto id = target.id("row:");
    if (!id) return std::nullopt;
    const auto row = std::find_if(inbox.rows.begin(), inbox.rows.end(), [&](const auto& r) { return r.id == *id; });
    if (row == inbox.rows.end()) return std::nullopt;
    const std::string rowName =
        "row " + std::to_string(row - inbox.rows.begin() + 1) + " of " + quoted(title);
    if (action == "send" && row->isOpenReply()) {
        auto signs = WidgetSigning::inboxAction(widget, {row->id});
        if (!signs.signable()) return std::nullopt;
        auto found = posted("Send draft", "Send the reply · " + rowName);
        found.signs = std::move(signs.text);
        return found;
    }
    if (action == "open") return posted("Open", "Open · " + rowName);
    if (action == "skip") return posted("Skip", "Skip · " + rowName);
    if (action == "todo") return posted("Make it a to-do", "Make it a to-do · " + rowName);
    if (action == "change") {
        if (const auto note = trimmedNote(value)) {
            return posted("Change", "Change " + rowName + ": " + platform::prefixCharacters(*note, 300));
        }
    }
    return std::nullopt;
}

}  // namespace

namespace WidgetV2Ops {

std::optional<Found> resolve(const WidgetV2& widget, const std::optional<std::string>& target,
                             const std::string& action, const std::optional<JSONValue>& value) {
    const Target tapped{target.value_or("")};
    if (auto found = withdrawal(tapped, action, widget.displayName())) return found;
    return std::visit(
        [&](const auto& body) -> std::optional<Found> {
            using Body = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<Body, WidgetV2::TopicStatus>) {
                return topicStatus(widget, body, tapped, action);
            } else if constexpr (std::is_same_v<Body, WidgetV2::Release>) {
                return release(widget, body, tapped, action);
            } else if constexpr (std::is_same_v<Body, WidgetV2::Scorecard>) {
                return scorecard(widget, body, tapped, action);
            } else {
                return inbox(widget, body, tapped, action, value);
            }
        },
        widget.body);
}

}  // namespace WidgetV2Ops

}  // namespace OstrelCore
