#include "OstrelCore/WidgetSignaturePhase.h"

#include "OstrelCore/WidgetState.h"

#include "ApprovalCore/SignedApproval.h"
#include "OstrelCore/BlockItem.h"
#include "OstrelCore/BoardItem.h"
#include "OstrelCore/WidgetSigning.h"
#include "platform/Text.h"

#include <algorithm>

namespace OstrelCore {

namespace {

bool isHis(const BoardMessage& message) { return message.from == "velmo"; }

std::optional<std::string> lookup(const WidgetSigning::ActionLookup& actionOf, const std::string& id) {
    return actionOf ? actionOf(id) : std::nullopt;
}

std::vector<BlockItem> blocksOf(const BoardMessage& message) {
    const platform::Json list(message.blocks);
    return BlockItem::list(&list, message.blocks.size());
}

bool canBeSigned(const BlockItem& item) {
    return item.block.as<ChatWidget>() != nullptr || item.v2.has_value() || item.signsMoneyRows();
}

// The approvals Claude requested for whole-card approvals: each approval card that follows the
// person's approve tap (no target) on a block, unless another tap of his on that block came
// between.
// The thread as the batch rule reads it: who wrote each message, its operation, the approval it announces.
std::set<std::string> batchSignatureIds(const std::vector<BoardMessage>& thread) {
    std::vector<WidgetState::ApprovalEntry> entries;
    entries.reserve(thread.size());
    for (const auto& message : thread) {
        entries.push_back({isHis(message), message.blockOp,
                           message.approval ? std::optional<std::string>(message.approval->id) : std::nullopt});
    }
    return WidgetState::batchSignatureIds(entries);
}

bool isMoneyRow(const OverviewBlock::Table& table, const std::string& id) {
    return std::any_of(table.rows.begin(), table.rows.end(), [&](const OverviewRow& row) { return row.id == id && row.isMoney(); });
}

}  // namespace

std::string toString(WidgetSignaturePhase::Kind kind) {
    using Kind = WidgetSignaturePhase::Kind;
    switch (kind) {
        case Kind::waiting: return "waiting";
        case Kind::signed_: return "signed";
        case Kind::used: return "used";
        case Kind::declined: return "declined";
        case Kind::expired: return "expired";
        case Kind::notAsked: return "notAsked";
        case Kind::changed: return "changed";
        case Kind::gone: return "gone";
    }
    return "";
}

namespace WidgetSigning {

const std::set<std::string>& signActions() {
    static const std::set<std::string> actions{"approve", "send", "all"};
    return actions;
}

std::optional<std::string> approval(const std::vector<BoardMessage>& thread, const std::string& of,
                                    const std::string& block, const ActionLookup& actionOf) {
    const auto tap = std::find_if(thread.rbegin(), thread.rend(), [&](const BoardMessage& m) {
        return isHis(m) && m.blockOp && m.blockOp->of == of && m.blockOp->block == block &&
               signActions().count(m.blockOp->action);
    });
    if (tap == thread.rend()) return std::nullopt;
    const std::optional<std::string> expected = tap->blockOp->signs;

    for (auto it = tap.base(); it != thread.end(); ++it) {
        if (isHis(*it)) {
            // Another tap on a block of this id, from whichever message, leaves this one unsigned.
            if (it->blockOp && it->blockOp->block == block) return std::nullopt;
            continue;
        }
        if (!it->approval) continue;
        const auto& ref = *it->approval;
        if (ref.widget) {
            if (*ref.widget == block) return ref.id;
            continue;
        }
        if (expected && lookup(actionOf, ref.id) == expected) return ref.id;
    }
    return std::nullopt;
}

std::set<std::string> signatureIds(const std::vector<BoardMessage>& thread, const ActionLookup& actionOf) {
    std::set<std::string> ids;
    for (const auto& message : thread) {
        if (isHis(message)) continue;
        for (const auto& item : blocksOf(message)) {
            if (!canBeSigned(item)) continue;
            if (auto id = approval(thread, message.id, item.key(), actionOf)) ids.insert(std::move(*id));
        }
    }
    return ids;
}

std::optional<std::string> releaseApproval(const std::vector<BoardMessage>& thread, const std::string& of,
                                           const std::string& block, const std::string& expected,
                                           const ActionLookup& actionOf) {
    const auto first = std::find_if(thread.begin(), thread.end(), [&](const BoardMessage& m) { return m.id == of; });
    const std::size_t start = first == thread.end() ? 0 : static_cast<std::size_t>(first - thread.begin());
    for (std::size_t i = thread.size(); i-- > 0;) {
        const auto& message = thread[i];
        if (isHis(message) || !message.approval) continue;
        const auto& ref = *message.approval;
        const bool same = lookup(actionOf, ref.id) == expected;
        const bool accepted = i >= start ? (ref.widget ? *ref.widget == block : same)
                                         : same && (!ref.widget || *ref.widget == block);
        if (accepted) return ref.id;
    }
    return std::nullopt;
}

WidgetSignaturePhase phase(const std::optional<std::string>& approvalId, bool found, const std::optional<std::string>& state,
                           const std::optional<std::string>& reason, const std::optional<std::string>& decidedAt,
                           const std::optional<ApprovalCore::SignedApprovalRequest>& request,
                           const std::optional<ApprovalCore::ApprovalSignature>& signature,
                           const std::optional<std::string>& expected, bool acted, platform::TimePoint now) {
    using Phase = WidgetSignaturePhase;
    if (!approvalId) return Phase::notAsked();
    if (!found) return Phase::gone();
    if (expected && request && request->action != *expected) return Phase::changed();

    const std::string current = state.value_or("pending");
    const auto hasPassed = [&](const std::string& expiresAt) {
        const auto when = ApprovalCore::SignedApproval::date(expiresAt);
        return when && *when <= now;
    };
    if (current == "approved") {
        if (reason == "withdrawn") return Phase::gone();
        const std::optional<std::string> when = signature ? std::optional<std::string>(signature->signedAt) : decidedAt;
        if (acted) return Phase::used(when);
        if (request && hasPassed(request->expiresAt)) return Phase::expired(request->expiresAt);
        return Phase::signed_(when);
    }
    if (current == "denied") {
        if (reason == "superseded") return Phase::changed();
        if (reason == "withdrawn") return Phase::gone();
        if (reason == "timeout") return Phase::expired(decidedAt);
        return Phase::declined(decidedAt);
    }
    if (!request) return Phase::waiting(std::nullopt);
    if (hasPassed(request->expiresAt)) return Phase::expired(request->expiresAt);
    return Phase::waiting(request->expiresAt);
}

}  // namespace WidgetSigning

namespace TableV2Signing {

std::vector<std::string> namedRows(const BlockOp& op) {
    if (!op.target) return {};
    if (*op.target == "rows") {
        if (!op.value) return {};
        const platform::Json& value = op.value->json();
        if (!value.is_object()) return {};
        const auto rows = value.find("rows");
        if (rows == value.end() || !rows->is_array()) return {};
        std::vector<std::string> named;
        for (const auto& element : *rows) {
            if (!element.is_string()) continue;
            auto text = element.get<std::string>();
            if (!platform::trimWhitespaceAndNewlines(text).empty()) named.push_back(std::move(text));
        }
        return named;
    }
    if (op.target->starts_with("row:")) return {op.target->substr(4)};
    return {};
}

std::optional<Pending> pending(const std::vector<Tap>& taps, const std::string& of, const std::string& block,
                               const std::optional<OverviewBlock::Table>& table) {
    for (auto tap = taps.rbegin(); tap != taps.rend(); ++tap) {
        if (!tap->his || !tap->op || tap->op->of != of || tap->op->block != block) continue;
        const BlockOp& op = *tap->op;
        const auto rows = namedRows(op);
        if (op.signs) return Pending{rows, *op.signs};
        if (op.action != "approve" || !table || rows.empty()) continue;
        if (!std::all_of(rows.begin(), rows.end(), [&](const std::string& id) { return isMoneyRow(*table, id); })) continue;

        const auto row = std::find_if(table->rows.begin(), table->rows.end(),
                                      [&](const OverviewRow& r) { return r.id == rows.front(); });
        if (row == table->rows.end()) return std::nullopt;
        const auto approve = row->actionFor("approve");
        if (!approve) return std::nullopt;
        return Pending{rows, WidgetSigning::tableAction(*table, rows, approve->label)};
    }
    return std::nullopt;
}

std::vector<Tap> taps(const std::vector<BoardMessage>& thread) {
    std::vector<Tap> list;
    list.reserve(thread.size());
    for (const auto& message : thread) list.push_back({isHis(message), message.blockOp});
    return list;
}

}  // namespace TableV2Signing

bool widgetSignatureWaits(const BoardItem& topic) {
    if (!topic.isMyTurn()) return false;
    const auto& thread = topic.thread;
    const auto last = std::find_if(thread.rbegin(), thread.rend(), [](const BoardMessage& m) { return !isHis(m); });
    if (last == thread.rend() || !last->approval) return false;
    const auto& ref = *last->approval;
    if (ref.widget) return true;
    if (batchSignatureIds(thread).count(ref.id)) return true;
    return WidgetSigning::signatureIds(thread).count(ref.id) > 0;
}

}  // namespace OstrelCore
