#include "OstrelCore/ChatWidget.h"

#include "OstrelCore/WidgetMoney.h"
#include "OstrelCore/WidgetValues.h"
#include "platform/Text.h"

#include <algorithm>

namespace OstrelCore {

namespace {

struct KindText {
    WidgetKind kind;
    std::string_view text;
};

constexpr KindText kindTexts[] = {
    {WidgetKind::Decision, "decision"}, {WidgetKind::Options, "options"},      {WidgetKind::Compare, "compare"},
    {WidgetKind::Batch, "batch"},       {WidgetKind::OpenItems, "open_items"}, {WidgetKind::Email, "email"},
    {WidgetKind::Link, "link"},         {WidgetKind::Tryit, "tryit"},          {WidgetKind::Agents, "agents"},
};

// The reading rules: every one answers absent (or empty) for a value of the wrong JSON type, so
// one bad member never costs the whole card.
using JSONMember::flagAt;
using JSONMember::itemsAt;
using JSONMember::numberAt;
using JSONMember::textAt;
using JSONMember::integerAt;

std::optional<JSONValue> objectAt(const JSONValue& json, const std::string& key) {
    auto member = json[key];
    if (member && member->isObject()) return member;
    return std::nullopt;
}

std::vector<std::string> textsAt(const JSONValue& json, const std::string& key) {
    std::vector<std::string> texts;
    for (const auto& entry : itemsAt(json, key)) {
        if (auto text = entry.str()) texts.push_back(std::move(*text));
    }
    return texts;
}

// Reads each entry of a list with `read`; an entry that lacks a required field (which includes
// every entry that is not an object) is dropped and the others keep their order.
template <class T, class Read>
std::vector<T> entries(const JSONValue& json, const std::string& key, Read read) {
    std::vector<T> list;
    for (const auto& entry : itemsAt(json, key)) {
        if (auto value = read(entry)) list.push_back(std::move(*value));
    }
    return list;
}

ChatWidget::Decision readDecision(const JSONValue& json) {
    ChatWidget::Decision decision;
    decision.question = textAt(json, "question").value_or("");
    decision.why = textAt(json, "why");
    decision.defaultId = textAt(json, "default").value_or("");
    decision.answers = entries<ChatWidget::Answer>(json, "answers", [](const JSONValue& entry) {
        std::optional<ChatWidget::Answer> answer;
        auto id = textAt(entry, "id");
        auto label = textAt(entry, "label");
        if (id && label) answer = ChatWidget::Answer{*id, *label, textAt(entry, "does").value_or("")};
        return answer;
    });
    decision.later = textAt(json, "later");
    if (const auto later = objectAt(json, "later")) {
        decision.later = textAt(*later, "label");
        decision.laterAt = textAt(*later, "at");
    }
    return decision;
}

ChatWidget::Options readOptions(const JSONValue& json) {
    ChatWidget::Options options;
    options.recommended = textAt(json, "recommended").value_or("");
    options.options = entries<ChatWidget::Option>(json, "options", [](const JSONValue& entry) {
        std::optional<ChatWidget::Option> option;
        auto id = textAt(entry, "id");
        auto label = textAt(entry, "label");
        if (id && label) {
            option = ChatWidget::Option{*id, *label, textAt(entry, "note"), textAt(entry, "image"), textAt(entry, "score")};
        }
        return option;
    });
    return options;
}

ChatWidget::Compare readCompare(const JSONValue& json) {
    ChatWidget::Compare compare;
    compare.items = entries<ChatWidget::CompareItem>(json, "items", [](const JSONValue& entry) {
        std::optional<ChatWidget::CompareItem> item;
        auto id = textAt(entry, "id");
        auto label = textAt(entry, "label");
        auto image = textAt(entry, "image");
        if (id && label && image) item = ChatWidget::CompareItem{*id, *label, *image};
        return item;
    });
    compare.actions = entries<ChatWidget::ActionLabel>(json, "actions", [](const JSONValue& entry) {
        std::optional<ChatWidget::ActionLabel> action;
        auto id = textAt(entry, "id");
        auto label = textAt(entry, "label");
        if (id && label) action = ChatWidget::ActionLabel{*id, *label};
        return action;
    });
    compare.recommended = textAt(json, "recommended");
    compare.choose = flagAt(json, "choose");
    // Settled last: two images slide over each other unless the person is to pick one.
    compare.mode = textAt(json, "mode").value_or(compare.items.size() == 2 && compare.choose != true ? "wipe" : "side");
    return compare;
}

ChatWidget::Batch readBatch(const JSONValue& json) {
    ChatWidget::Batch batch;
    batch.currency = textAt(json, "currency").value_or("USD");
    batch.rows = entries<ChatWidget::Row>(json, "rows", [](const JSONValue& entry) {
        std::optional<ChatWidget::Row> row;
        auto id = textAt(entry, "id");
        auto who = textAt(entry, "who");
        auto amount = numberAt(entry, "amount");
        if (!id || !who || !amount) return row;
        row = ChatWidget::Row{*id,
                              *who,
                              textAt(entry, "what"),
                              *amount,
                              flagAt(entry, "on").value_or(true),
                              textAt(entry, "why"),
                              textAt(entry, "state"),
                              textAt(entry, "reason")};
        return row;
    });
    if (const auto approve = objectAt(json, "approve")) {
        if (auto label = textAt(*approve, "label")) batch.approveLabel = *label;
    }
    return batch;
}

std::vector<ChatWidget::Item> readItems(const JSONValue& json, const std::string& key) {
    return entries<ChatWidget::Item>(json, key, [](const JSONValue& entry) {
        std::optional<ChatWidget::Item> item;
        auto what = textAt(entry, "what");
        if (what) {
            item = ChatWidget::Item{textAt(entry, "id"),     *what, textAt(entry, "who"), textAt(entry, "detail"),
                                    textAt(entry, "eta"), textAt(entry, "action")};
        }
        return item;
    });
}

ChatWidget::OpenItems readOpenItems(const JSONValue& json) {
    ChatWidget::OpenItems open;
    open.yours = readItems(json, "yours");
    open.waiting = readItems(json, "waiting");
    open.done = readItems(json, "done");
    // Only an object offers the close, even an empty one: it is where the reopen terms live.
    if (const auto close = objectAt(json, "close")) {
        open.close = true;
        open.reopenOn = textAt(*close, "reopen_on");
        open.reopenAt = textAt(*close, "reopen_at");
    }
    return open;
}

ChatWidget::Email readEmail(const JSONValue& json) {
    ChatWidget::Email email;
    email.to = textsAt(json, "to");
    email.replyIn = textAt(json, "replyIn");
    email.subject = textAt(json, "subject").value_or("");
    email.body = textAt(json, "body").value_or("");
    email.attach = textsAt(json, "attach");
    email.gmail = textAt(json, "gmail");
    return email;
}

ChatWidget::Link readLink(const JSONValue& json) {
    ChatWidget::Link link;
    link.url = textAt(json, "url").value_or("");
    link.kind = textAt(json, "kind").value_or("page");
    link.worksOn = textsAt(json, "works_on");
    link.step = textAt(json, "step");
    return link;
}

ChatWidget::TryIt readTryIt(const JSONValue& json) {
    ChatWidget::TryIt tryIt;
    tryIt.steps = entries<ChatWidget::Step>(json, "steps", [](const JSONValue& entry) {
        std::optional<ChatWidget::Step> step;
        auto id = textAt(entry, "id");
        auto text = textAt(entry, "text");
        if (id && text) {
            step = ChatWidget::Step{*id, *text, textAt(entry, "link"), integerAt(entry, "round").value_or(0),
                                    flagAt(entry, "fixed").value_or(false)};
        }
        return step;
    });
    tryIt.closesTopic = textAt(json, "on_all_ok") == "close_topic";
    return tryIt;
}

ChatWidget::Agents readAgents(const JSONValue& json) {
    ChatWidget::Agents agents;
    agents.agents = entries<ChatWidget::Agent>(json, "agents", [](const JSONValue& entry) {
        std::optional<ChatWidget::Agent> agent;
        auto id = textAt(entry, "id");
        auto role = textAt(entry, "role");
        auto state = textAt(entry, "state");
        if (!id || !role || !state) return agent;
        agent = ChatWidget::Agent{*id, *role, *state, integerAt(entry, "mins"), textAt(entry, "note"), {}, textAt(entry, "link")};
        agent->scores = entries<ChatWidget::Score>(entry, "scores", [](const JSONValue& scoreEntry) {
            std::optional<ChatWidget::Score> score;
            auto label = textAt(scoreEntry, "label");
            auto value = numberAt(scoreEntry, "value");
            if (label && value) score = ChatWidget::Score{*label, *value};
            return score;
        });
        return agent;
    });
    agents.note = textAt(json, "note");
    agents.live = flagAt(json, "live").value_or(false);
    agents.startedAt = textAt(json, "startedAt");
    return agents;
}

ChatWidget::Body readBody(WidgetKind kind, const JSONValue& json) {
    switch (kind) {
        case WidgetKind::Decision: return readDecision(json);
        case WidgetKind::Options: return readOptions(json);
        case WidgetKind::Compare: return readCompare(json);
        case WidgetKind::Batch: return readBatch(json);
        case WidgetKind::OpenItems: return readOpenItems(json);
        case WidgetKind::Email: return readEmail(json);
        case WidgetKind::Link: return readLink(json);
        case WidgetKind::Tryit: return readTryIt(json);
        case WidgetKind::Agents: return readAgents(json);
    }
    return ChatWidget::Decision{};
}

// Ids are compared as a person reads them: an accent written precomposed or as a combining
// mark is the same id.
bool sameText(const std::string& a, const std::string& b) { return a == b || platform::nfc(a) == platform::nfc(b); }

bool between(std::size_t count, std::size_t low, std::size_t high) { return count >= low && count <= high; }

bool isAttachmentRef(const std::string& text) { return WidgetAttachmentRef::index(text).has_value(); }

// The first broken rule of a kind that reports one problem at a time; none when all hold.
std::optional<std::string> firstProblem(const ChatWidget& widget) {
    if (const auto* options = widget.as<ChatWidget::Options>()) {
        if (!between(options->options.size(), 2, 4)) return "options needs 2–4 options";
        const bool recommended = std::any_of(options->options.begin(), options->options.end(),
                                             [&](const auto& option) { return sameText(option.id, options->recommended); });
        if (!recommended) return "options needs a recommendation";
    } else if (const auto* compare = widget.as<ChatWidget::Compare>()) {
        if (!between(compare->items.size(), 2, 4)) return "compare needs 2–4 images";
        const bool references = std::all_of(compare->items.begin(), compare->items.end(),
                                            [](const auto& item) { return isAttachmentRef(item.image); });
        if (!references) return "compare images are att:N references";
        if (compare->mode == "wipe" && compare->items.size() != 2) return "wipe compares two images";
    } else if (const auto* batch = widget.as<ChatWidget::Batch>()) {
        if (!between(batch->rows.size(), 1, 12)) return "batch needs 1–12 rows";
        if (std::none_of(batch->rows.begin(), batch->rows.end(), [](const auto& row) { return row.isReady(); })) {
            return "batch has no row that is ready";
        }
    } else if (const auto* open = widget.as<ChatWidget::OpenItems>()) {
        if (open->yours.empty() && open->waiting.empty() && open->done.empty()) return "open items is empty";
    } else if (const auto* email = widget.as<ChatWidget::Email>()) {
        if (email->to.empty() || email->subject.empty() || email->body.empty()) return "email needs to, subject and body";
    } else if (const auto* link = widget.as<ChatWidget::Link>()) {
        if (!widget.title || widget.title->empty() || !WidgetLinks::url(link->url)) {
            return "link needs a title and an http(s) url";
        }
    } else if (const auto* tryIt = widget.as<ChatWidget::TryIt>()) {
        if (!between(tryIt->steps.size(), 2, 8)) return "try-it needs 2–8 steps";
    } else if (const auto* agents = widget.as<ChatWidget::Agents>()) {
        if (!between(agents->agents.size(), 1, 6)) return "agents needs 1–6 agents";
        static const std::set<std::string> states{"running", "waiting", "done", "failed", "stopped"};
        const bool known = std::all_of(agents->agents.begin(), agents->agents.end(),
                                       [](const auto& agent) { return states.count(agent.state) > 0; });
        if (!known) return "an agent has an unknown state";
    }
    return std::nullopt;
}

}  // namespace

std::optional<WidgetKind> widgetKindFromString(std::string_view text) {
    for (const auto& entry : kindTexts) {
        if (entry.text == text) return entry.kind;
    }
    return std::nullopt;
}

std::string toString(WidgetKind kind) {
    for (const auto& entry : kindTexts) {
        if (entry.kind == kind) return std::string(entry.text);
    }
    return "decision";
}

std::optional<ChatWidget> ChatWidget::fromJson(const JSONValue& json) {
    if (!json.isObject() || json.json().empty()) return std::nullopt;
    const auto type = textAt(json, "type");
    if (!type) return std::nullopt;
    const auto kind = widgetKindFromString(*type);
    if (!kind) return std::nullopt;
    const auto id = textAt(json, "id");
    if (!id) return std::nullopt;

    ChatWidget widget;
    widget.kind = *kind;
    widget.id = *id;
    widget.title = textAt(json, "title");
    widget.revision = integerAt(json, "revision").value_or(0);
    widget.body = readBody(*kind, json);
    widget.alt = textAt(json, "alt");
    widget.empty = textAt(json, "empty");
    widget.updatedAt = textAt(json, "updatedAt");
    widget.raw = json;
    return widget;
}

std::vector<std::string> ChatWidget::problems() const {
    if (const auto* decision = as<Decision>()) {
        std::vector<std::string> problems;
        if (decision->question.empty()) problems.emplace_back("decision needs a question");
        if (!between(decision->answers.size(), 2, 4)) problems.emplace_back("decision needs 2–4 answers");
        const bool recommended = std::any_of(decision->answers.begin(), decision->answers.end(),
                                             [&](const auto& answer) { return sameText(answer.id, decision->defaultId); });
        if (!recommended) problems.emplace_back("decision needs a recommended answer");
        return problems;
    }
    if (auto problem = firstProblem(*this)) return {std::move(*problem)};
    return {};
}

std::optional<std::string> ChatWidget::displayName() const {
    if (title) return title;
    if (const auto* decision = as<Decision>()) return decision->question;
    if (const auto* email = as<Email>()) return email->subject;
    return std::nullopt;
}

bool ChatWidget::offersClose() const {
    if (const auto* tryIt = as<TryIt>()) return tryIt->closesTopic;
    if (const auto* open = as<OpenItems>()) return open->close;
    return false;
}

bool ChatWidget::asksHim() const {
    if (const auto* compare = as<Compare>()) return !compare->actions.empty() || compare->offersChoice();
    if (const auto* open = as<OpenItems>()) return !open->yours.empty();
    return !as<Agents>();
}

std::set<std::int64_t> ChatWidget::drawnAttachmentIndexes() const {
    std::set<std::int64_t> drawn;
    const auto add = [&drawn](const std::optional<std::string>& reference) {
        if (const auto index = WidgetAttachmentRef::index(reference)) drawn.insert(*index);
    };
    if (const auto* email = as<Email>()) {
        for (const auto& reference : email->attach) add(reference);
    } else if (const auto* compare = as<Compare>()) {
        for (const auto& item : compare->items) add(item.image);
    } else if (const auto* options = as<Options>()) {
        for (const auto& option : options->options) add(option.image);
    }
    return drawn;
}

bool ChatWidget::Compare::offersChoice() const {
    if (mode != "side") return false;
    return choose ? *choose : recommended.has_value();
}

double ChatWidget::Batch::total(const std::vector<std::string>& ids) const {
    std::set<std::string> selected;
    for (const auto& id : ids) selected.insert(platform::nfc(id));
    std::vector<std::optional<double>> amounts;
    for (const auto& row : rows) {
        if (selected.count(platform::nfc(row.id))) amounts.push_back(row.amount);
    }
    return WidgetMoney::total(amounts);
}

std::string ChatWidget::Batch::label(std::int64_t n) const {
    static constexpr std::string_view placeholder = "{n}";
    const std::string count = std::to_string(n);
    std::string text;
    std::size_t from = 0;
    for (auto found = approveLabel.find(placeholder); found != std::string::npos; found = approveLabel.find(placeholder, from)) {
        text += approveLabel.substr(from, found - from) + count;
        from = found + placeholder.size();
    }
    return text + approveLabel.substr(from);
}

}  // namespace OstrelCore
