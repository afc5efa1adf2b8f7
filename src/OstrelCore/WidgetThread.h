#pragma once
// Questions about the widgets of a whole thread: was a card answered by typing instead of a tap,
// does the topic still wait for the person, does Claude's last card close the topic, is approved
// work still under way, which topic-status card is pinned to the header. They read a thread
// (oldest first) through a small view of its messages, so the board's own messages and any other
// message type that can fill the view share one set of rules.
#include "ApprovalCore/ApprovalThread.h"
#include "OstrelCore/BlockItem.h"
#include "OstrelCore/BlockOp.h"
#include "OstrelCore/BoardItem.h"
#include "OstrelCore/BoardMessage.h"
#include "OstrelCore/WidgetOps.h"
#include "OstrelCore/WidgetV2.h"
#include "platform/Time.h"

#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

// The part of one thread message that the widget rules read.
struct WidgetThreadMessage {
    std::string widgetMessageId;
    bool widgetIsHis = false;  // written by the person; a second person counts as not his
    std::vector<BlockItem> widgetBlocks;
    std::optional<BlockOp> widgetBlockOp;
    std::optional<ApprovalCore::ThreadApprovalRef> widgetApproval;
    std::string widgetBodyText;
    std::optional<std::string> widgetAt;

    static WidgetThreadMessage of(const BoardMessage& message);
    static std::vector<WidgetThreadMessage> thread(const std::vector<BoardMessage>& messages);

    bool operator==(const WidgetThreadMessage&) const = default;
};

namespace WidgetThread {

using Thread = std::vector<WidgetThreadMessage>;

struct Pin {
    std::string messageId;
    std::string key;  // the block id
    WidgetV2 card;
    bool operator==(const Pin&) const = default;
};

// The person typed one of the labels after the widget, never tapped the block, and Claude has
// since replied with something other than an approval card.
bool answeredInThread(const Thread& thread, const std::string& of, const std::string& block,
                      const std::vector<std::string>& labels);
// The first later message of the person's, without a tap, that types one of the labels.
std::optional<WidgetThreadMessage> typedAnswer(const Thread& thread, const std::string& of,
                                               const std::vector<std::string>& labels);
// The person typed anything after the widget and Claude has replied since, before any tap on
// the block.
bool answeredByAnyTyping(const Thread& thread, const std::string& of, const std::string& block);
// The person's taps on the block, in thread order.
std::vector<WidgetTap> taps(const Thread& thread, const std::string& of, const std::string& block);
// Claude's last message holds a block that asks the person and was not answered by typing.
bool waits(const Thread& thread, bool isMyTurn);
// Claude's last message holds a card that closes the topic.
bool closes(const Thread& thread);
// Approved rows, a running release or sent replies that have not finished.
bool inFlight(const Thread& thread);
bool hidesDone(const Thread& thread, bool isMyTurn);
// The done box of the topic header is never hidden by a widget.
bool hidesHeaderCheck(const Thread& thread, bool signatureWaits);
// The last topic-status card of the newest message of Claude's that has one.
std::optional<Pin> pin(const Thread& thread);
// "· 3 left" beside the title while the pinned card lists something left.
std::optional<std::string> headerSuffix(const Thread& thread);
// "4 left · 2 yours", or "All done".
std::string pinSummary(const WidgetV2::TopicStatus& status);
// The card's stamp (its update, else when it was sent) lies more than `minutes` before now.
bool isStale(const std::optional<std::string>& updatedAt, const std::optional<std::string>& sentAt,
             platform::TimePoint now, double minutes);

}  // namespace WidgetThread

// What a topic of the list waits for, read from its own messages.
namespace TopicWidgets {

// The person's turn and Claude's last message waits for a widget answer or a signature.
bool widgetWaits(const BoardItem& item);
// A batch card of the thread has approved rows not yet sent or failed.
bool widgetBatchInFlight(const BoardItem& item);
// Claude's last message holds an open-items or try-it card that closes the topic.
bool widgetCloses(const BoardItem& item);
// Always false: widgets never hide the header's done box.
bool widgetHidesDone(const BoardItem& item);

}  // namespace TopicWidgets

}  // namespace OstrelCore
