#pragma once
// What the person has done with a widget card, recomputed from the thread every time it is
// needed. A card never stores its own state: each accepted tap is a message of the person that
// carries a block operation, and folding those taps (after taking back the withdrawn ones) gives
// the picked answer, the approved rows, the step results and so on. The same thread always gives
// the same state. Times are carried as the stored texts and never parsed here.
#include "OstrelCore/BlockOp.h"
#include "OstrelCore/BoardMessage.h"
#include "OstrelCore/ChatWidget.h"
#include "OstrelCore/WidgetOps.h"
#include "OstrelCore/WidgetV2.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace OstrelCore {

struct WidgetState {
    struct StepResult {
        std::string result;  // "ok" or "broken"
        std::optional<std::string> note;
        std::optional<std::string> at;
        bool operator==(const StepResult&) const = default;
    };

    // What tapping a link does: open it, and whether that is also recorded as an "open" tap.
    struct LinkTap {
        const bool opensURL;
        const bool recordsOpen;
        bool operator==(const LinkTap&) const = default;
    };

    // One message of a thread as the tap rules read it: written by the person, the operation it
    // carries, and its time.
    struct TimedEntry {
        bool his = false;
        std::optional<BlockOp> op;
        std::optional<std::string> at;
        bool operator==(const TimedEntry&) const = default;
    };
    // The same, with the id of the approval request the message announces instead of its time.
    struct ApprovalEntry {
        bool his = false;
        std::optional<BlockOp> op;
        std::optional<std::string> approval;
        bool operator==(const ApprovalEntry&) const = default;
    };

    // Decision and options.
    std::optional<std::string> picked;
    std::optional<std::string> pickedAt;
    bool later = false;
    std::optional<std::string> laterAt;
    bool askedChanges = false;
    // Compare.
    std::optional<std::string> chosenAction;
    std::optional<std::string> usedItem;
    // Batch: the last approval.
    std::optional<std::vector<std::string>> approvedRows;
    std::optional<double> approvedTotal;
    std::optional<std::string> approvedAt;
    // Open items and try-it.
    bool closed = false;
    std::optional<std::string> closedAt;
    bool keptOpen = false;
    std::set<std::string> openedItems;
    std::set<std::string> doneItems;
    // E-mail.
    std::optional<std::string> draftAskedAt;
    std::optional<std::string> sentAt;
    // Link.
    std::optional<std::string> openedAt;
    std::optional<std::string> openedDevice;  // as written
    std::optional<std::string> verdict;       // "works" or "off"
    std::optional<std::string> verdictNote;
    // Try-it: the result per step id.
    std::map<std::string, StepResult> steps;
    // Agents asked to stop.
    std::set<std::string> stopAsked;
    // Batch.
    std::optional<std::string> cancelAt;
    // E-mail.
    std::optional<std::string> editNote;
    std::optional<std::string> editAt;
    // Link.
    std::optional<std::string> sentTo;  // as written
    std::optional<std::string> sentToAt;
    // E-mail.
    std::optional<std::string> unlockAt;

    // The person's taps on one block of one message, in thread order: only operations on the
    // "message" surface that name that message and block. The topic an operation names is not
    // compared.
    static std::vector<WidgetTap> taps(const std::vector<BoardMessage>& messages, const std::string& of,
                                       const std::string& block);
    // The thread as these rules read it: whether the person wrote each message, its operation, its time.
    static std::vector<TimedEntry> entries(const std::vector<BoardMessage>& messages);
    static std::vector<WidgetTap> taps(const std::vector<TimedEntry>& entries, const std::string& of,
                                       const std::string& block);
    // Each whole-card "withdraw" takes back the tap before it (and is dropped itself).
    static std::vector<WidgetTap> kept(const std::vector<WidgetTap>& taps);
    // The state after the kept taps, later taps overwriting earlier ones; pass the raw taps.
    static WidgetState derive(const ChatWidget& widget, const std::vector<WidgetTap>& taps);

    // The person's latest tap on the card since anyone else last wrote, quiet taps aside.
    static std::optional<WidgetTap> unanswered(const std::vector<TimedEntry>& entries, const std::string& of,
                                               const std::string& block);
    // The approval request that answered the person's last batch approval on this block, unless
    // the person tapped the block again first.
    static std::optional<std::string> approvalAfterSend(const std::vector<ApprovalEntry>& entries,
                                                        const std::string& of, const std::string& block);
    // The approval requests that followed whole-card approvals: those that belong to batches.
    static std::set<std::string> batchSignatureIds(const std::vector<ApprovalEntry>& entries);

    // How many of the try-it's steps came back "ok".
    std::int64_t stepsOK(const ChatWidget::TryIt& tryit) const;
    // The rows a batch card starts with ticked.
    static std::vector<std::string> startTicked(const ChatWidget::Batch& batch);
    // A live card records only the first open; a card that is not live records nothing.
    LinkTap linkTap(bool live) const;

    bool operator==(const WidgetState&) const = default;
};

struct WidgetV2State {
    // Topic status.
    std::optional<std::string> refreshAt;
    std::set<std::string> openedItems;
    std::optional<std::string> closedAt;
    // Release.
    std::optional<std::string> stopAt;
    std::optional<std::string> signAgainAt;
    std::set<std::string> retried;
    // Scorecard.
    std::optional<std::string> connectAt;
    // Inbox.
    std::set<std::string> sentRows;
    std::set<std::string> skipped;
    std::set<std::string> todos;
    std::map<std::string, std::string> changes;  // change note per row id
    std::optional<std::string> allAt;
    std::optional<std::string> unlockAt;
    std::vector<std::string> signRows;  // the rows the last "all" or "send" asks to sign
    std::optional<std::string> signs;   // the text to sign for them

    static WidgetV2State derive(const WidgetV2& widget, const std::vector<WidgetTap>& taps);

    bool operator==(const WidgetV2State&) const = default;
};

}  // namespace OstrelCore
