#include "OstrelCore/WidgetState.h"

#include "OstrelCore/WidgetSigning.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

namespace OstrelCore {

namespace {

// The element id behind a target prefix, when the target begins with it.
std::optional<std::string> idAfter(const std::string& target, std::string_view prefix) {
    if (!platform::startsWith(target, prefix)) return std::nullopt;
    return target.substr(prefix.size());
}

std::optional<std::string> textIn(const std::optional<JSONValue>& value, const std::string& key) {
    if (!value) return std::nullopt;
    const auto member = (*value)[key];
    return member ? member->str() : std::nullopt;
}

// The non-blank texts of a list, in order; anything but a list gives none.
std::vector<std::string> textsOf(const JSONValue& list) {
    std::vector<std::string> texts;
    for (const auto& element : list.items()) {
        if (auto text = element.str()) texts.push_back(std::move(*text));
    }
    return texts;
}

// Whether the tap's value has the key at all (a null member counts).
std::optional<JSONValue> memberOf(const std::optional<JSONValue>& value, const std::string& key) {
    if (!value || !value->isObject()) return std::nullopt;
    return (*value)[key];
}

bool tapOn(bool his, const std::optional<BlockOp>& op, const std::string& of, const std::string& block) {
    return his && op && op->surface == "message" && op->of == of && op->block == block;
}

WidgetTap tapOf(const BlockOp& op, const std::optional<std::string>& at) {
    return WidgetTap{op.target.value_or(""), op.action, op.value, at};
}

bool isWithdraw(const WidgetTap& tap) { return tap.action == "withdraw" && tap.target.empty(); }

// A step's result counts unless the tap names a round the step is no longer in. A round beyond
// 64 bits names no round any step can be in.
bool roundHolds(const ChatWidget::TryIt& tryit, const std::string& id, const std::optional<JSONValue>& value) {
    const auto round = memberOf(value, "round");
    if (!round || !round->dbl()) return true;
    const auto whole = round->integer();
    return std::none_of(tryit.steps.begin(), tryit.steps.end(), [&](const ChatWidget::Step& step) {
        return step.id == id && (!whole || step.round != *whole);
    });
}

void apply(WidgetState& s, const ChatWidget::Decision&, const WidgetTap& tap) {
    if (const auto id = idAfter(tap.target, "answer:"); id && tap.action == "pick") {
        s.picked = id;
        s.pickedAt = tap.at;
        s.later = false;
    } else if (tap.action == "later") {
        s.picked.reset();
        s.later = true;
        s.laterAt = tap.at;
    } else if (tap.action == "change") {
        s.picked.reset();
        s.later = false;
    }
}

void apply(WidgetState& s, const ChatWidget::Options&, const WidgetTap& tap) {
    if (const auto id = idAfter(tap.target, "option:"); id && tap.action == "pick") {
        s.picked = id;
        s.pickedAt = tap.at;
        s.askedChanges = false;
    } else if (tap.action == "undo") {
        s.picked.reset();
    } else if (tap.action == "change") {
        s.askedChanges = true;
    }
}

void apply(WidgetState& s, const ChatWidget::Compare&, const WidgetTap& tap) {
    if (const auto id = idAfter(tap.target, "item:"); id && tap.action == "use") {
        s.usedItem = id;
        s.chosenAction.reset();
    } else {
        s.chosenAction = tap.action;
        s.usedItem.reset();
    }
}

void apply(WidgetState& s, const ChatWidget::Batch&, const WidgetTap& tap) {
    if (tap.action == "approve") {
        const auto rows = memberOf(tap.value, "rows");
        if (!rows) return;
        s.approvedRows = textsOf(*rows);
        const auto total = memberOf(tap.value, "total");
        s.approvedTotal = total ? total->dbl() : std::nullopt;
        s.approvedAt = tap.at;
        s.cancelAt.reset();
    } else if (tap.action == "cancel") {
        s.cancelAt = tap.at;
    }
}

void apply(WidgetState& s, const ChatWidget::OpenItems&, const WidgetTap& tap) {
    if (tap.action == "close") {
        s.closed = true;
        s.closedAt = tap.at;
        s.keptOpen = false;
    } else if (tap.action == "keep") {
        s.keptOpen = true;
    } else if (tap.action == "reopen") {
        s.closed = false;
    } else if (const auto id = idAfter(tap.target, "item:")) {
        if (tap.action == "open") s.openedItems.insert(*id);
        if (tap.action == "done") s.doneItems.insert(*id);
    }
}

void apply(WidgetState& s, const ChatWidget::Email&, const WidgetTap& tap) {
    if (tap.action == "gmail_draft") {
        s.draftAskedAt = tap.at;
    } else if (tap.action == "sent") {
        s.sentAt = tap.at;
    } else if (tap.action == "edit") {
        s.editNote = textIn(tap.value, "note");
        s.editAt = tap.at;
    } else if (tap.action == "unlock") {
        s.unlockAt = tap.at;
    }
}

void apply(WidgetState& s, const ChatWidget::Link&, const WidgetTap& tap) {
    if (tap.action == "open") {
        s.openedAt = tap.at;
        s.openedDevice = textIn(tap.value, "device");
        s.verdict.reset();
    } else if (tap.action == "works" || tap.action == "off") {
        s.verdict = tap.action;
        s.verdictNote = textIn(tap.value, "note");
    } else if (tap.action == "send_to") {
        s.sentTo = textIn(tap.value, "device");
        s.sentToAt = tap.at;
    }
}

void apply(WidgetState& s, const ChatWidget::TryIt& tryit, const WidgetTap& tap) {
    if (const auto id = idAfter(tap.target, "step:"); id && (tap.action == "ok" || tap.action == "broken")) {
        if (!roundHolds(tryit, *id, tap.value)) return;
        s.steps[*id] = WidgetState::StepResult{tap.action, textIn(tap.value, "note"), tap.at};
    } else if (tap.action == "close") {
        // Closing from a try-it leaves an earlier "keep open" standing.
        s.closed = true;
        s.closedAt = tap.at;
    } else if (tap.action == "keep") {
        s.keptOpen = true;
    }
}

void apply(WidgetState& s, const ChatWidget::Agents&, const WidgetTap& tap) {
    if (const auto id = idAfter(tap.target, "agent:"); id && tap.action == "stop") s.stopAsked.insert(*id);
}

void apply(WidgetV2State& s, const WidgetV2&, const WidgetV2::TopicStatus&, const WidgetTap& tap) {
    if (tap.action == "refresh") {
        s.refreshAt = tap.at;
    } else if (const auto id = idAfter(tap.target, "item:"); id && tap.action == "open") {
        s.openedItems.insert(*id);
    } else if (tap.action == "close") {
        s.closedAt = tap.at;
    }
}

void apply(WidgetV2State& s, const WidgetV2&, const WidgetV2::Release&, const WidgetTap& tap) {
    if (tap.action == "stop") {
        s.stopAt = tap.at;
    } else if (tap.action == "sign_again") {
        s.signAgainAt = tap.at;
    } else if (const auto id = idAfter(tap.target, "step:"); id && tap.action == "retry") {
        s.retried.insert(*id);
    }
}

void apply(WidgetV2State& s, const WidgetV2&, const WidgetV2::Scorecard&, const WidgetTap& tap) {
    if (tap.action == "connect") s.connectAt = tap.at;
}

// The rows to sign and their text. A draft that cannot be signed is never asked for.
void askToSign(WidgetV2State& s, const WidgetV2& widget, std::vector<std::string> rows) {
    s.signRows = std::move(rows);
    s.signs.reset();
    if (s.signRows.empty()) return;
    auto text = WidgetSigning::inboxAction(widget, s.signRows);
    if (text.signable()) s.signs = std::move(text.text);
}

void apply(WidgetV2State& s, const WidgetV2& widget, const WidgetV2::Inbox& inbox, const WidgetTap& tap) {
    const auto row = idAfter(tap.target, "row:");
    if (tap.action == "all") {
        s.allAt = tap.at;
        for (const auto& entry : inbox.rows) {
            if (entry.proposal == "reply") {
                s.sentRows.insert(entry.id);
            } else if (entry.proposal == "skip") {
                s.skipped.insert(entry.id);
            } else {
                s.todos.insert(entry.id);
            }
        }
        std::vector<std::string> asked;
        if (const auto rows = memberOf(tap.value, "rows")) {
            asked = textsOf(*rows);
        } else {
            for (const auto& open : inbox.openReplies()) asked.push_back(open.id);
        }
        std::vector<std::string> toSign;
        for (const auto& entry : inbox.rows) {
            if (entry.draft && std::find(asked.begin(), asked.end(), entry.id) != asked.end()) toSign.push_back(entry.id);
        }
        askToSign(s, widget, std::move(toSign));
    } else if (tap.action == "unlock") {
        s.unlockAt = tap.at;
    } else if (!row) {
        return;
    } else if (tap.action == "send") {
        s.sentRows.insert(*row);
        askToSign(s, widget, {*row});
    } else if (tap.action == "skip") {
        s.skipped.insert(*row);
        s.todos.erase(*row);
    } else if (tap.action == "todo") {
        s.todos.insert(*row);
        s.skipped.erase(*row);
    } else if (tap.action == "change") {
        if (auto note = textIn(tap.value, "note")) {
            s.changes[*row] = std::move(*note);
        } else {
            s.changes.erase(*row);
        }
    }
}

}  // namespace

std::vector<WidgetTap> WidgetState::taps(const std::vector<BoardMessage>& messages, const std::string& of,
                                         const std::string& block) {
    return taps(entries(messages), of, block);
}

std::vector<WidgetState::TimedEntry> WidgetState::entries(const std::vector<BoardMessage>& messages) {
    std::vector<TimedEntry> found;
    found.reserve(messages.size());
    for (const auto& message : messages) found.push_back({message.from == "velmo", message.blockOp, message.at});
    return found;
}

std::vector<WidgetTap> WidgetState::taps(const std::vector<TimedEntry>& entries, const std::string& of,
                                         const std::string& block) {
    std::vector<WidgetTap> found;
    for (const auto& entry : entries) {
        if (tapOn(entry.his, entry.op, of, block)) found.push_back(tapOf(*entry.op, entry.at));
    }
    return found;
}

std::vector<WidgetTap> WidgetState::kept(const std::vector<WidgetTap>& taps) {
    std::vector<WidgetTap> stack;
    for (const auto& tap : taps) {
        if (!isWithdraw(tap)) {
            stack.push_back(tap);
        } else if (!stack.empty()) {
            stack.pop_back();
        }
    }
    return stack;
}

WidgetState WidgetState::derive(const ChatWidget& widget, const std::vector<WidgetTap>& taps) {
    WidgetState state;
    for (const auto& tap : kept(taps)) {
        std::visit([&](const auto& body) { apply(state, body, tap); }, widget.body);
    }
    return state;
}

WidgetV2State WidgetV2State::derive(const WidgetV2& widget, const std::vector<WidgetTap>& taps) {
    WidgetV2State state;
    for (const auto& tap : WidgetState::kept(taps)) {
        std::visit([&](const auto& body) { apply(state, widget, body, tap); }, widget.body);
    }
    return state;
}

std::optional<WidgetTap> WidgetState::unanswered(const std::vector<TimedEntry>& entries, const std::string& of,
                                                 const std::string& block) {
    const auto lastOther = std::find_if(entries.rbegin(), entries.rend(), [](const auto& entry) { return !entry.his; });
    if (lastOther == entries.rend()) return std::nullopt;
    const std::vector<TimedEntry> since(lastOther.base(), entries.end());
    auto open = kept(taps(since, of, block));
    // Sending a link to a device asks nothing of anyone.
    std::erase_if(open, [](const WidgetTap& tap) { return tap.action == "send_to"; });
    if (open.empty()) return std::nullopt;
    return open.back();
}

std::optional<std::string> WidgetState::approvalAfterSend(const std::vector<ApprovalEntry>& entries,
                                                          const std::string& of, const std::string& block) {
    const auto approve = std::find_if(entries.rbegin(), entries.rend(), [&](const ApprovalEntry& entry) {
        return entry.his && entry.op && entry.op->of == of && entry.op->block == block && entry.op->action == "approve";
    });
    if (approve == entries.rend()) return std::nullopt;
    for (auto it = approve.base(); it != entries.end(); ++it) {
        if (it->his) {
            if (it->op && it->op->block == block) return std::nullopt;
        } else if (it->approval) {
            return it->approval;
        }
    }
    return std::nullopt;
}

std::set<std::string> WidgetState::batchSignatureIds(const std::vector<ApprovalEntry>& entries) {
    std::set<std::string> ids;
    std::optional<std::string> pending;
    for (const auto& entry : entries) {
        if (entry.his) {
            if (!entry.op || entry.op->surface != "message") continue;
            if (entry.op->action == "approve" && entry.op->target.value_or("").empty()) {
                pending = entry.op->block;
            } else if (pending == entry.op->block) {
                pending.reset();
            }
        } else if (entry.approval && pending) {
            ids.insert(*entry.approval);
            pending.reset();
        }
    }
    return ids;
}

std::int64_t WidgetState::stepsOK(const ChatWidget::TryIt& tryit) const {
    return std::count_if(tryit.steps.begin(), tryit.steps.end(), [&](const ChatWidget::Step& step) {
        const auto found = steps.find(step.id);
        return found != steps.end() && found->second.result == "ok";
    });
}

std::vector<std::string> WidgetState::startTicked(const ChatWidget::Batch& batch) {
    std::vector<std::string> ids;
    for (const auto& row : batch.rows) {
        if (row.on) ids.push_back(row.id);
    }
    return ids;
}

WidgetState::LinkTap WidgetState::linkTap(bool live) const {
    if (!live) return LinkTap{true, false};
    return LinkTap{true, !openedAt};
}

}  // namespace OstrelCore
