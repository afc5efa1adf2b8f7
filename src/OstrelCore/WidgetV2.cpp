#include "OstrelCore/WidgetV2.h"

#include <algorithm>

namespace OstrelCore {

namespace {

using JSONMember::integerAt;
using JSONMember::itemsAt;
using JSONMember::numberAt;
using JSONMember::textAt;

// A missing or unreadable flag is off.
bool flagAt(const JSONValue& json, const std::string& key) { return JSONMember::flagAt(json, key).value_or(false); }

// Reads each object entry of a list with `read`; entries that are not objects or that lack a
// required key are skipped.
template <class T, class Read>
std::vector<T> entries(const JSONValue& json, const std::string& key, Read read) {
    std::vector<T> list;
    for (const auto& entry : itemsAt(json, key)) {
        if (!entry.isObject()) continue;
        if (auto value = read(entry)) list.push_back(std::move(*value));
    }
    return list;
}

WidgetV2::TopicStatus readTopicStatus(const JSONValue& json) {
    WidgetV2::TopicStatus status;
    status.left = entries<WidgetV2::StatusItem>(json, "left", [](const JSONValue& entry) {
        std::optional<WidgetV2::StatusItem> item;
        auto id = textAt(entry, "id");
        auto what = textAt(entry, "what");
        auto owner = textAt(entry, "owner");
        if (!id || !what || !owner) return item;
        item = WidgetV2::StatusItem{*id, *what, *owner, flagAt(entry, "after"), textAt(entry, "action"),
                                    textAt(entry, "url"), textAt(entry, "state")};
        return item;
    });
    for (const auto& entry : itemsAt(json, "done")) {
        if (auto text = entry.str()) {
            status.done.push_back(*text);
        } else if (entry.isObject()) {
            if (auto what = textAt(entry, "what")) status.done.push_back(*what);
        }
    }
    status.next = textAt(json, "next");
    status.blocked = textAt(json, "blocked");
    return status;
}

WidgetV2::Release readRelease(const JSONValue& json) {
    WidgetV2::Release release;
    release.version = textAt(json, "version").value_or("");
    release.steps = entries<WidgetV2::Step>(json, "steps", [](const JSONValue& entry) {
        std::optional<WidgetV2::Step> step;
        auto id = textAt(entry, "id");
        auto name = textAt(entry, "name");
        auto state = textAt(entry, "state");
        if (!id || !name || !state) return step;
        step = WidgetV2::Step{*id, *name, *state, textAt(entry, "detail"), integerAt(entry, "mins"),
                              flagAt(entry, "sign")};
        return step;
    });
    release.channels = entries<WidgetV2::Channel>(json, "channels", [](const JSONValue& entry) {
        std::optional<WidgetV2::Channel> channel;
        auto name = textAt(entry, "name");
        auto state = textAt(entry, "state");
        if (name && state) channel = WidgetV2::Channel{*name, *state};
        return channel;
    });
    release.startedAt = textAt(json, "startedAt");
    release.note = textAt(json, "note");
    return release;
}

WidgetV2::Scorecard readScorecard(const JSONValue& json) {
    WidgetV2::Scorecard card;
    card.period = textAt(json, "period").value_or("");
    card.compare = textAt(json, "compare");
    card.kpis = entries<WidgetV2::Kpi>(json, "kpis", [](const JSONValue& entry) {
        std::optional<WidgetV2::Kpi> kpi;
        auto id = textAt(entry, "id");
        auto label = textAt(entry, "label");
        if (!id || !label) return kpi;
        WidgetV2::Kpi read;
        read.id = *id;
        read.label = *label;
        read.value = numberAt(entry, "value");
        read.unit = textAt(entry, "unit").value_or("count");
        read.currency = textAt(entry, "currency");
        read.delta = numberAt(entry, "delta");
        read.deltaUnit = textAt(entry, "deltaUnit");
        read.direction = textAt(entry, "direction");
        read.target = numberAt(entry, "target");
        for (const auto& point : itemsAt(entry, "series")) {
            if (auto number = point.dbl()) read.series.push_back(*number);
        }
        read.note = textAt(entry, "note");
        read.missing = textAt(entry, "missing");
        kpi = std::move(read);
        return kpi;
    });
    if (const auto connect = json["connect"]; connect && connect->isObject()) {
        auto label = textAt(*connect, "label");
        auto url = textAt(*connect, "url");
        if (label && url) card.connect = WidgetV2::Connect{*label, *url, textAt(*connect, "note")};
    }
    card.note = textAt(json, "note");
    return card;
}

WidgetV2::Inbox readInbox(const JSONValue& json) {
    WidgetV2::Inbox inbox;
    inbox.account = textAt(json, "account");
    inbox.rows = entries<WidgetV2::InboxRow>(json, "rows", [](const JSONValue& entry) {
        std::optional<WidgetV2::InboxRow> row;
        auto id = textAt(entry, "id");
        auto from = textAt(entry, "from");
        auto subject = textAt(entry, "subject");
        auto proposal = textAt(entry, "proposal");
        if (!id || !from || !subject || !proposal) return row;
        WidgetV2::InboxRow read;
        read.id = *id;
        read.from = *from;
        read.at = textAt(entry, "at");
        read.subject = *subject;
        read.proposal = *proposal;
        read.detail = textAt(entry, "detail");
        if (const auto draft = entry["draft"]; draft && draft->isObject()) {
            auto to = textAt(*draft, "to");
            auto draftSubject = textAt(*draft, "subject");
            auto body = textAt(*draft, "body");
            if (to && draftSubject && body) read.draft = WidgetV2::Draft{*to, *draftSubject, *body};
        }
        read.state = textAt(entry, "state");
        row = std::move(read);
        return row;
    });
    inbox.gmail = textAt(json, "gmail");
    return inbox;
}

std::optional<std::string> topicStatusProblem(const WidgetV2::TopicStatus& status) {
    if (status.left.empty()) {
        if (!status.done.empty()) return std::nullopt;
        return "topic status is empty";
    }
    if (status.left.size() > 8) return "topic status has more than 8 items left";
    for (const auto& item : status.left) {
        if (item.owner != "you" && item.owner != "claude") return "an item has no owner";
    }
    return std::nullopt;
}

std::optional<std::string> releaseProblem(const WidgetV2::Release& release) {
    if (release.version.empty()) return "release needs a version";
    if (release.steps.size() < 2 || release.steps.size() > 10) return "release needs 2–10 steps";
    for (const auto& step : release.steps) {
        if (!WidgetV2::releaseStates().contains(step.state)) return "a step has an unknown state";
    }
    return std::nullopt;
}

std::optional<std::string> scorecardProblem(const WidgetV2::Scorecard& card) {
    if (card.period.empty()) return "scorecard needs a period";
    if (card.kpis.empty() || card.kpis.size() > 4) return "scorecard needs 1–4 numbers";
    for (const auto& kpi : card.kpis) {
        if (!kpi.value && !kpi.missing) return "a number has no value";
    }
    return std::nullopt;
}

std::optional<std::string> inboxProblem(const WidgetV2::Inbox& inbox) {
    if (inbox.rows.empty() || inbox.rows.size() > 8) return "inbox needs 1–8 rows";
    for (const auto& row : inbox.rows) {
        if (row.proposal != "reply" && row.proposal != "todo" && row.proposal != "skip") {
            return "a row has an unknown proposal";
        }
    }
    for (const auto& row : inbox.rows) {
        if (row.proposal == "reply" && !row.draft) return "a reply has no draft";
    }
    return std::nullopt;
}

}  // namespace

std::optional<WidgetV2Kind> widgetV2KindFromString(std::string_view text) {
    if (text == "topic_status") return WidgetV2Kind::TopicStatus;
    if (text == "release") return WidgetV2Kind::Release;
    if (text == "scorecard") return WidgetV2Kind::Scorecard;
    if (text == "inbox") return WidgetV2Kind::Inbox;
    return std::nullopt;
}

std::string toString(WidgetV2Kind kind) {
    switch (kind) {
    case WidgetV2Kind::TopicStatus: return "topic_status";
    case WidgetV2Kind::Release: return "release";
    case WidgetV2Kind::Scorecard: return "scorecard";
    case WidgetV2Kind::Inbox: return "inbox";
    }
    return "topic_status";
}

int WidgetV2::TopicStatus::yours() const {
    return static_cast<int>(std::count_if(left.begin(), left.end(), [](const auto& item) { return item.isHis(); }));
}

int WidgetV2::Release::doneCount() const {
    return static_cast<int>(
        std::count_if(steps.begin(), steps.end(), [](const auto& step) { return step.state == "done"; }));
}

std::vector<WidgetV2::Step> WidgetV2::Release::signedSteps() const {
    std::vector<Step> list;
    std::copy_if(steps.begin(), steps.end(), std::back_inserter(list), [](const auto& step) { return step.sign; });
    return list;
}

bool WidgetV2::Release::waitsForSignature() const {
    return std::any_of(steps.begin(), steps.end(),
                       [](const auto& step) { return step.sign && step.state == "waiting"; });
}

bool WidgetV2::InboxRow::isOpenReply() const {
    return proposal == "reply" && (!state || (*state != "sent" && *state != "sending"));
}

std::vector<WidgetV2::InboxRow> WidgetV2::Inbox::openReplies() const {
    std::vector<InboxRow> list;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(list), [](const auto& row) { return row.isOpenReply(); });
    return list;
}

std::optional<WidgetV2> WidgetV2::fromJson(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    const auto type = textAt(json, "type");
    if (!type) return std::nullopt;
    const auto kind = widgetV2KindFromString(*type);
    if (!kind) return std::nullopt;
    const auto id = textAt(json, "id");
    if (!id) return std::nullopt;

    WidgetV2 widget;
    widget.kind = *kind;
    widget.id = *id;
    widget.title = textAt(json, "title");
    widget.revision = integerAt(json, "revision").value_or(0);
    widget.updatedAt = textAt(json, "updatedAt");
    widget.alt = textAt(json, "alt");
    widget.empty = textAt(json, "empty");
    switch (*kind) {
    case WidgetV2Kind::TopicStatus: widget.body = readTopicStatus(json); break;
    case WidgetV2Kind::Release: widget.body = readRelease(json); break;
    case WidgetV2Kind::Scorecard: widget.body = readScorecard(json); break;
    case WidgetV2Kind::Inbox: widget.body = readInbox(json); break;
    }
    return widget;
}

std::vector<std::string> WidgetV2::problems() const {
    const auto problem = std::visit(
        [](const auto& payload) -> std::optional<std::string> {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, TopicStatus>) return topicStatusProblem(payload);
            if constexpr (std::is_same_v<T, Release>) return releaseProblem(payload);
            if constexpr (std::is_same_v<T, Scorecard>) return scorecardProblem(payload);
            if constexpr (std::is_same_v<T, Inbox>) return inboxProblem(payload);
        },
        body);
    if (!problem) return {};
    return {*problem};
}

bool WidgetV2::asksHim() const {
    return std::visit(
        [](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, TopicStatus>) return payload.yours() > 0;
            if constexpr (std::is_same_v<T, Release>) {
                return std::any_of(payload.steps.begin(), payload.steps.end(),
                                   [](const auto& step) { return step.state == "waiting"; });
            }
            if constexpr (std::is_same_v<T, Scorecard>) return payload.connect.has_value();
            if constexpr (std::is_same_v<T, Inbox>) {
                return std::any_of(payload.rows.begin(), payload.rows.end(),
                                   [](const auto& row) { return !row.state.has_value(); });
            }
        },
        body);
}

std::optional<std::string> WidgetV2::displayName() const {
    if (title) return title;
    if (const auto* release = std::get_if<Release>(&body)) return release->version;
    return std::nullopt;
}

bool WidgetV2::offersClose() const {
    const auto* status = std::get_if<TopicStatus>(&body);
    return status && status->left.empty();
}

const std::set<std::string>& WidgetV2::releaseStates() {
    static const std::set<std::string> states{"pending", "running", "waiting", "done", "failed", "skipped"};
    return states;
}

}  // namespace OstrelCore
