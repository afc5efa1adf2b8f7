#include "OstrelCore/WidgetState.h"

#include "OstrelCore/BoardMessage.h"

namespace OstrelCore {

namespace {

// The id after a target prefix ("answer:x" gives "x"); absent when the prefix is not there.
std::optional<std::string> afterPrefix(const std::string& target, std::string_view prefix) {
    if (!target.starts_with(prefix)) return std::nullopt;
    return target.substr(prefix.size());
}

}  // namespace

std::vector<ThreadEntry> threadEntries(const std::vector<BoardMessage>& messages) {
    std::vector<ThreadEntry> entries;
    entries.reserve(messages.size());
    for (const auto& message : messages) entries.push_back({message.from == "velmo", message.blockOp, message.at});
    return entries;
}

std::vector<WidgetTap> WidgetState::taps(const std::vector<ThreadEntry>& thread, const std::string& of,
                                         const std::string& block) {
    std::vector<WidgetTap> taps;
    for (const auto& entry : thread) {
        if (!entry.his || !entry.op) continue;
        const auto& op = *entry.op;
        if (op.surface != "message" || op.of != std::optional<std::string>(of) || op.block != block) continue;
        taps.push_back({op.target.value_or(""), op.action, op.value, entry.at});
    }
    return taps;
}

std::vector<WidgetTap> WidgetState::taps(const std::vector<BoardMessage>& messages, const std::string& of,
                                         const std::string& block) {
    return taps(threadEntries(messages), of, block);
}

std::vector<WidgetTap> WidgetState::kept(const std::vector<WidgetTap>& taps) {
    std::vector<WidgetTap> stack;
    for (const auto& tap : taps) {
        if (tap.action == "withdraw" && tap.target.empty()) {
            if (!stack.empty()) stack.pop_back();
            continue;
        }
        stack.push_back(tap);
    }
    return stack;
}

WidgetState WidgetState::derive(const ChatWidget& widget, const std::vector<WidgetTap>& taps) {
    WidgetState state;
    for (const auto& tap : kept(taps)) {
        switch (widget.kind) {
            case WidgetKind::Decision:
                if (tap.action == "pick") {
                    if (auto id = afterPrefix(tap.target, "answer:")) {
                        state.picked = std::move(id);
                        state.pickedAt = tap.at;
                        state.later = false;
                    }
                } else if (tap.action == "later") {
                    state.picked.reset();
                    state.later = true;
                    state.laterAt = tap.at;
                } else if (tap.action == "change") {
                    state.picked.reset();
                    state.later = false;
                }
                break;
            case WidgetKind::Options:
                if (tap.action == "pick") {
                    if (auto id = afterPrefix(tap.target, "option:")) {
                        state.picked = std::move(id);
                        state.pickedAt = tap.at;
                        state.askedChanges = false;
                    }
                } else if (tap.action == "undo") {
                    state.picked.reset();
                } else if (tap.action == "change") {
                    state.askedChanges = true;
                }
                break;
            default:
                break;
        }
    }
    return state;
}

}  // namespace OstrelCore
