#include "OstrelCore/WidgetThread.h"

#include "OstrelCore/ISO8601.h"
#include "OstrelCore/WidgetState.h"
#include "platform/Json.h"
#include "platform/Text.h"

#include <algorithm>
#include <chrono>
#include <set>

namespace OstrelCore {

WidgetThreadMessage WidgetThreadMessage::of(const BoardMessage& message) {
    const platform::Json blocks(message.blocks);
    return WidgetThreadMessage{message.id,
                               message.from == "velmo",
                               BlockItem::list(&blocks, BoardMessage::blockLimit),
                               message.blockOp,
                               message.approval,
                               message.text,
                               message.at};
}

std::vector<WidgetThreadMessage> WidgetThreadMessage::thread(const std::vector<BoardMessage>& messages) {
    std::vector<WidgetThreadMessage> views;
    views.reserve(messages.size());
    for (const auto& message : messages) views.push_back(of(message));
    return views;
}

namespace {

using Thread = WidgetThread::Thread;

std::vector<WidgetTap> tapsOn(const Thread& thread, const std::string& of, const std::string& block) {
    std::vector<WidgetState::TimedEntry> entries;
    entries.reserve(thread.size());
    for (const auto& message : thread) entries.push_back({message.widgetIsHis, message.widgetBlockOp, message.widgetAt});
    return WidgetState::taps(entries, of, block);
}

// Typed text and answer labels meet trimmed and lower-cased; nothing else is forgiven.
std::string normalised(const std::string& text) {
    return platform::lowercased(platform::trimWhitespaceAndNewlines(text));
}

std::set<std::string> normalisedSet(const std::vector<std::string>& labels) {
    std::set<std::string> set;
    for (const auto& label : labels) set.insert(normalised(label));
    return set;
}

// The messages after the first one with the widget's id; none when the widget is not there.
std::optional<Thread::const_iterator> after(const Thread& thread, const std::string& of) {
    const auto widget = std::find_if(thread.begin(), thread.end(),
                                     [&](const WidgetThreadMessage& message) { return message.widgetMessageId == of; });
    if (widget == thread.end()) return std::nullopt;
    return widget + 1;
}

bool tapsBlock(const WidgetThreadMessage& message, const std::string& of, const std::string& block) {
    const auto& op = message.widgetBlockOp;
    return message.widgetIsHis && op && op->of == of && op->block == block;
}

// Claude's reply to typing: any message not the person's that is not just an approval card.
bool isReply(const WidgetThreadMessage& message) { return !message.widgetIsHis && !message.widgetApproval; }

const WidgetThreadMessage* lastOfClaude(const Thread& thread) {
    const auto found = std::find_if(thread.rbegin(), thread.rend(), [](const auto& message) { return !message.widgetIsHis; });
    return found == thread.rend() ? nullptr : &*found;
}

bool isNotFinished(const std::optional<std::string>& state) { return !state || (*state != "sent" && *state != "failed"); }

// Approved rows of a batch that were neither cancelled nor have come back sent or failed.
bool batchInFlight(const Thread& thread, const WidgetThreadMessage& message, const BlockItem& block) {
    const auto* widget = block.block.as<ChatWidget>();
    const auto* batch = widget ? widget->as<ChatWidget::Batch>() : nullptr;
    if (!batch) return false;
    const auto state = WidgetState::derive(*widget, tapsOn(thread, message.widgetMessageId, block.key()));
    if (!state.approvedRows || state.cancelAt) return false;
    const auto& approved = *state.approvedRows;
    return std::any_of(batch->rows.begin(), batch->rows.end(), [&](const ChatWidget::Row& row) {
        return std::find(approved.begin(), approved.end(), row.id) != approved.end() && isNotFinished(row.state);
    });
}

bool cardInFlight(const Thread& thread, const WidgetThreadMessage& message, const BlockItem& block) {
    if (!block.v2) return false;
    if (const auto* release = std::get_if<WidgetV2::Release>(&block.v2->body)) {
        const auto state = WidgetV2State::derive(*block.v2, tapsOn(thread, message.widgetMessageId, block.key()));
        return !state.stopAt && std::any_of(release->steps.begin(), release->steps.end(),
                                            [](const WidgetV2::Step& step) { return step.state == "running"; });
    }
    if (const auto* inbox = std::get_if<WidgetV2::Inbox>(&block.v2->body)) {
        const auto state = WidgetV2State::derive(*block.v2, tapsOn(thread, message.widgetMessageId, block.key()));
        return std::any_of(inbox->rows.begin(), inbox->rows.end(), [&](const WidgetV2::InboxRow& row) {
            return state.sentRows.count(row.id) && isNotFinished(row.state);
        });
    }
    return false;
}

bool closesFirstGeneration(const BlockItem& block) {
    const auto* widget = block.block.as<ChatWidget>();
    if (!widget) return false;
    if (const auto* open = widget->as<ChatWidget::OpenItems>()) return open->close;
    if (const auto* tryit = widget->as<ChatWidget::TryIt>()) return tryit->closesTopic;
    return false;
}

bool closesSecondGeneration(const BlockItem& block) {
    const auto* status = block.v2 ? std::get_if<WidgetV2::TopicStatus>(&block.v2->body) : nullptr;
    return status && status->left.empty();
}

}  // namespace

namespace WidgetThread {

bool answeredInThread(const Thread& thread, const std::string& of, const std::string& block,
                      const std::vector<std::string>& labels) {
    if (labels.empty()) return false;
    const auto start = after(thread, of);
    if (!start) return false;
    // A tapped block is answered by its tap, never by typing.
    if (std::any_of(*start, thread.end(), [&](const auto& message) { return tapsBlock(message, of, block); })) return false;
    const auto wanted = normalisedSet(labels);
    bool typed = false;
    for (auto it = *start; it != thread.end(); ++it) {
        if (it->widgetIsHis) {
            if (!it->widgetBlockOp && wanted.count(normalised(it->widgetBodyText))) typed = true;
        } else if (typed && isReply(*it)) {
            return true;
        }
    }
    return false;
}

std::optional<WidgetThreadMessage> typedAnswer(const Thread& thread, const std::string& of,
                                               const std::vector<std::string>& labels) {
    const auto start = after(thread, of);
    if (!start) return std::nullopt;
    const auto wanted = normalisedSet(labels);
    const auto found = std::find_if(*start, thread.end(), [&](const WidgetThreadMessage& message) {
        return message.widgetIsHis && !message.widgetBlockOp && wanted.count(normalised(message.widgetBodyText));
    });
    if (found == thread.end()) return std::nullopt;
    return *found;
}

bool answeredByAnyTyping(const Thread& thread, const std::string& of, const std::string& block) {
    const auto start = after(thread, of);
    if (!start) return false;
    bool typed = false;
    for (auto it = *start; it != thread.end(); ++it) {
        if (it->widgetIsHis) {
            if (!it->widgetBlockOp) {
                if (!platform::trimWhitespaceAndNewlines(it->widgetBodyText).empty()) typed = true;
            } else if (tapsBlock(*it, of, block)) {
                return false;
            }
        } else if (typed && isReply(*it)) {
            return true;
        }
    }
    return false;
}

std::vector<WidgetTap> taps(const Thread& thread, const std::string& of, const std::string& block) {
    return tapsOn(thread, of, block);
}

bool waits(const Thread& thread, bool isMyTurn) {
    if (!isMyTurn) return false;
    // Only Claude's last message counts: older cards never make the topic wait.
    const auto* last = lastOfClaude(thread);
    if (!last) return false;
    return std::any_of(last->widgetBlocks.begin(), last->widgetBlocks.end(), [&](const BlockItem& block) {
        return block.asksHim() && !answeredInThread(thread, last->widgetMessageId, block.key(), block.answerLabels());
    });
}

bool closes(const Thread& thread) {
    const auto* last = lastOfClaude(thread);
    if (!last) return false;
    return std::any_of(last->widgetBlocks.begin(), last->widgetBlocks.end(), [](const BlockItem& block) {
        return closesFirstGeneration(block) || closesSecondGeneration(block);
    });
}

bool inFlight(const Thread& thread) {
    for (const auto& message : thread) {
        if (message.widgetIsHis) continue;
        for (const auto& block : message.widgetBlocks) {
            if (batchInFlight(thread, message, block) || cardInFlight(thread, message, block)) return true;
        }
    }
    return false;
}

bool hidesDone(const Thread& thread, bool isMyTurn) { return waits(thread, isMyTurn) || closes(thread) || inFlight(thread); }

bool hidesHeaderCheck(const Thread&, bool) { return false; }

std::optional<Pin> pin(const Thread& thread) {
    for (auto message = thread.rbegin(); message != thread.rend(); ++message) {
        if (message->widgetIsHis) continue;
        const auto& blocks = message->widgetBlocks;
        for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
            if (block->v2 && block->v2->kind == WidgetV2Kind::TopicStatus) {
                return Pin{message->widgetMessageId, block->key(), *block->v2};
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> headerSuffix(const Thread& thread) {
    const auto pinned = pin(thread);
    if (!pinned) return std::nullopt;
    const auto* status = std::get_if<WidgetV2::TopicStatus>(&pinned->card.body);
    if (!status || status->left.empty()) return std::nullopt;
    return "· " + std::to_string(status->left.size()) + " left";
}

std::string pinSummary(const WidgetV2::TopicStatus& status) {
    if (status.left.empty()) return "All done";
    std::string summary = std::to_string(status.left.size()) + " left";
    if (const int yours = status.yours(); yours >= 1) summary += " · " + std::to_string(yours) + " yours";
    return summary;
}

bool isStale(const std::optional<std::string>& updatedAt, const std::optional<std::string>& sentAt,
             platform::TimePoint now, double minutes) {
    const auto& stamp = updatedAt ? updatedAt : sentAt;
    if (!stamp) return false;
    const auto date = ISO8601::date(*stamp);
    if (!date) return false;
    const double seconds = std::chrono::duration<double>(now - *date).count();
    // A stamp ahead of now is never stale, even against a negative allowance.
    return seconds >= 0 && seconds > minutes * 60;
}

}  // namespace WidgetThread

namespace TopicWidgets {

namespace {

const BoardMessage* lastNotHis(const BoardItem& item) {
    const auto found = std::find_if(item.thread.rbegin(), item.thread.rend(),
                                    [](const BoardMessage& message) { return message.from != "velmo"; });
    return found == item.thread.rend() ? nullptr : &*found;
}

}  // namespace

bool widgetWaits(const BoardItem& item) {
    if (!item.isMyTurn()) return false;
    const auto* last = lastNotHis(item);
    if (!last) return false;
    if (last->approval) {
        // An approval card waits when a widget asked for it, or when it follows a batch approval.
        if (last->approval->widget) return true;
        std::vector<WidgetState::ApprovalEntry> entries;
        entries.reserve(item.thread.size());
        for (const auto& message : item.thread) {
            entries.push_back({message.from == "velmo", message.blockOp,
                               message.approval ? std::optional(message.approval->id) : std::nullopt});
        }
        return WidgetState::batchSignatureIds(entries).count(last->approval->id) > 0;
    }
    return WidgetThread::waits(WidgetThreadMessage::thread(item.thread), true);
}

bool widgetBatchInFlight(const BoardItem& item) {
    const auto thread = WidgetThreadMessage::thread(item.thread);
    return std::any_of(thread.begin(), thread.end(), [&](const WidgetThreadMessage& message) {
        return !message.widgetIsHis &&
               std::any_of(message.widgetBlocks.begin(), message.widgetBlocks.end(),
                           [&](const BlockItem& block) { return batchInFlight(thread, message, block); });
    });
}

bool widgetCloses(const BoardItem& item) {
    const auto* last = lastNotHis(item);
    if (!last) return false;
    const auto view = WidgetThreadMessage::of(*last);
    return std::any_of(view.widgetBlocks.begin(), view.widgetBlocks.end(), closesFirstGeneration);
}

bool widgetHidesDone(const BoardItem&) {
    // The header check answers the same whatever the thread and the signature wait.
    return WidgetThread::hidesHeaderCheck({}, false);
}

}  // namespace TopicWidgets

}  // namespace OstrelCore
