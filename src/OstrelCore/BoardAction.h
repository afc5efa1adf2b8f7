#pragma once
// One request from a device to change the board: a reply, a new topic, a decision, a pin, a tap
// on a block and the rest. The same JSON object is the action wherever it travels (cloud rows,
// the board file store's pending actions, what the builders make); every action is answered by
// one ActionResult that bears its id.
#include "ApprovalCore/ApproverEnrollment.h"
#include "ApprovalCore/OrderApproval.h"
#include "ApprovalCore/OrderKeys.h"
#include "ApprovalCore/OrderSessions.h"
#include "ApprovalCore/SignedApprovalRequest.h"
#include "ApprovalCore/WorkModeAttestation.h"
#include "OstrelCore/BlockOp.h"
#include "OstrelCore/BoardQuote.h"
#include "OstrelCore/PlanStep.h"
#include "OstrelCore/ReplyChip.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

struct BoardItem;
struct BoardMessage;

// A file sent with an action, as the sender declared it.
struct ActionFile {
    std::string name;
    std::string mime;
    std::int64_t size = 0;  // bytes
    std::optional<std::string> localPath;  // where the bytes lie on the sending device

    platform::Json toJson() const;
    // "name", "mime" texts and "size" a whole number are required; "localPath" a text when
    // present and not null.
    static std::optional<ActionFile> fromJson(const platform::Json& json);

    bool operator==(const ActionFile&) const = default;
};

// A pending approval request as the side payload carries it; decisions are built from it.
struct PendingApproval {
    std::string id;
    std::string title;
};

struct BoardAction {
    // The raw texts equal the names, except passRevoke's "pass.revoke".
    enum class Kind {
        reply, archive, reopen, newTopic, promote, declineProposal, batch, approve, deny, refresh, leaveToday,
        mission, enrollApprover, acceptSubtodos, declineSubtodos, checkOff, addSubtodos, block, client, chipNote,
        pin, unpin, movePin, goalsUndo, sendToBuilder, passRevoke, viewed, rename, goalContext, orderSwitch,
        orderSession, orderSessionEnd,
    };
    static std::string_view toString(Kind kind);
    // Exact and case-sensitive; absent for any other text.
    static std::optional<Kind> kindFromString(std::string_view raw);

    // One line of a batch reply.
    struct BatchReply {
        std::string id;  // a new message id, unique within the batch
        std::string itemId;
        std::string text;
        std::optional<std::string> quote;
        std::optional<std::string> title;  // the topic's text as the device knew it

        platform::Json toJson() const;
        // "id", "itemId", "text" required texts; "quote", "title" texts when present and not null.
        static std::optional<BatchReply> fromJson(const platform::Json& json);

        bool operator==(const BatchReply&) const = default;
    };

    std::string id;
    Kind kind = Kind::reply;
    std::string at;  // carried as sent, never parsed here
    std::optional<std::string> itemId;
    std::optional<std::string> text;
    std::optional<std::string> title;
    std::optional<std::string> sectionId;
    std::optional<std::vector<BoardQuote>> quotes;
    std::optional<std::string> messageId;
    std::optional<std::string> replyTo;
    std::optional<std::vector<ActionFile>> files;
    std::optional<std::vector<BatchReply>> replies;
    std::optional<std::string> note;
    std::optional<std::string> today;
    std::optional<std::string> project;
    std::optional<std::string> owner;
    std::optional<std::string> priority;
    std::optional<std::string> goal;
    std::optional<std::string> agentChat;
    // The mission operation and the device report are carried as the JSON objects they are;
    // the missions model and the capability report read them.
    std::optional<platform::Json> mission;
    std::optional<ApprovalCore::ApprovalSignature> signature;
    std::optional<ApprovalCore::WorkModeAttestation> workMode;
    std::optional<ApprovalCore::ApproverEnrollment> enrollment;
    std::optional<std::string> target;
    std::optional<std::vector<PlanStep>> plan;
    std::optional<BlockOp> blockOp;
    std::optional<platform::Json> client;
    std::optional<ReplyChip> chip;
    std::optional<std::int64_t> index;
    std::optional<std::string> builderTopic;
    std::optional<bool> listening;
    std::optional<ApprovalCore::OrderSignature> order;
    std::optional<ApprovalCore::OrderKeyRecord> orderKey;
    std::optional<ApprovalCore::OrderSessionRecord> orderSession;
    std::optional<ApprovalCore::OrderSessionEnd> orderEnd;
    std::optional<std::int64_t> version;

    // The three required fields and four optional ones; everything else absent.
    static BoardAction make(std::string id, Kind kind, std::string at, std::optional<std::string> itemId = {},
                            std::optional<std::string> text = {}, std::optional<std::string> title = {},
                            std::optional<std::string> sectionId = {});

    // "id", "kind" and "at" always; every other key only when its field is present.
    platform::Json toJson() const;
    // Strict: a missing or null optional key is absent, other keys are ignored, and a
    // missing required key, an unknown kind, a value of the wrong type or a nested record
    // that fails its own reading fails the whole action.
    static std::optional<BoardAction> fromJson(const platform::Json& json);

    // What a device shows when one of its actions was not applied; none for viewed.
    static std::optional<std::string> skippedToast(std::optional<Kind> kind, std::string_view reason);

    // Builders (BoardActionBuilders.cpp). They only build: they read no file and never refuse;
    // a value they do not accept becomes an absent field. Four of them cannot share the name of
    // a field: agentChatTopic, missionAction, orderSessionStart and clientReport.
    struct BatchEntry {
        const BoardItem& item;
        std::string text;
        std::optional<std::string> quote;
    };
    static BoardAction reply(const BoardItem& to, const std::string& text, const std::vector<BoardQuote>& quotes,
                             const std::optional<std::string>& replyTo, const std::vector<ActionFile>& files,
                             platform::TimePoint now);
    static BoardAction chipNote(const BoardItem& item, const BoardMessage& message, const ReplyChip& chip,
                                platform::TimePoint now);
    static BoardAction sendToBuilder(const BoardItem& item, const BoardMessage& message,
                                     const std::string& builderTopic, bool listening, platform::TimePoint now);
    static BoardAction archive(const BoardItem& item, platform::TimePoint now);
    static BoardAction reopen(const BoardItem& item, platform::TimePoint now);
    static BoardAction checkOff(const BoardItem& item, platform::TimePoint now);
    static BoardAction pin(const BoardItem& item, platform::TimePoint now);
    static BoardAction unpin(const BoardItem& item, platform::TimePoint now);
    static BoardAction viewed(const BoardItem& item, platform::TimePoint now);
    static BoardAction leaveToday(const BoardItem& item, platform::TimePoint now);
    static BoardAction movePin(const BoardItem& item, std::int64_t to, platform::TimePoint now);
    static BoardAction rename(const BoardItem& item, const std::string& to, platform::TimePoint now);
    static BoardAction promote(const BoardItem& item, const std::string& proposalMessageId, platform::TimePoint now);
    static BoardAction declineProposal(const BoardItem& item, const std::string& proposalMessageId,
                                       platform::TimePoint now);
    static BoardAction declineSubtodos(const BoardItem& item, const std::string& proposalMessageId,
                                       platform::TimePoint now);
    static BoardAction acceptSubtodos(const BoardItem& item, const std::string& proposalMessageId,
                                      const std::vector<PlanStep>& plan, platform::TimePoint now);
    static BoardAction addSubtodos(const BoardItem& item, const std::vector<PlanStep>& steps,
                                   const std::vector<BoardQuote>& quotes, const std::optional<std::string>& replyTo,
                                   platform::TimePoint now);
    static BoardAction addSubtodo(const BoardItem& item, const std::string& text, const std::string& owner,
                                  platform::TimePoint now);
    static BoardAction batch(const std::vector<BatchEntry>& entries, const std::optional<std::string>& note,
                             platform::TimePoint now);
    static BoardAction newTopic(const std::string& title, const std::string& text,
                                const std::optional<std::string>& sectionId, const std::vector<ActionFile>& files,
                                const std::optional<std::string>& today, const std::optional<std::string>& project,
                                const std::optional<std::string>& owner, const std::optional<std::string>& priority,
                                const std::optional<std::string>& goal, platform::TimePoint now);
    static BoardAction agentChatTopic(const std::string& agentId, const std::string& name, const std::string& text,
                                 platform::TimePoint now);
    static BoardAction goalContext(const std::string& role, const std::string& text, platform::TimePoint now);
    static BoardAction refresh(platform::TimePoint now);
    static BoardAction goalsUndo(platform::TimePoint now);
    static BoardAction decide(const PendingApproval& request, bool approve,
                              const std::optional<ApprovalCore::ApprovalSignature>& signature,
                              platform::TimePoint now);
    static BoardAction enrollApprover(const ApprovalCore::ApproverEnrollment& enrollment, platform::TimePoint now);
    static BoardAction enrollRequest(const ApprovalCore::ApproverEnrollment& enrollment, const std::string& code,
                                     const std::string& target, platform::TimePoint now);
    static BoardAction passRevoke(const std::string& id, platform::TimePoint now);
    static BoardAction orderSwitch(bool on, const std::optional<ApprovalCore::OrderKeyRecord>& key,
                                   std::optional<std::int64_t> baseVersion, const std::string& device,
                                   platform::TimePoint now);
    static BoardAction orderSessionStart(const ApprovalCore::OrderSessionRecord& record, platform::TimePoint now);
    static BoardAction orderSessionEnd(const ApprovalCore::OrderSessionRecord& record,
                                       const ApprovalCore::OrderSessionEnd& end, platform::TimePoint now);
    // Copies the mission action's id, time and texts; reads no clock. The mission action is
    // its JSON object ("id", "at", "missionId", "text", "title", "messageId").
    static BoardAction missionAction(const platform::Json& mission);
    static BoardAction block(const BlockOp& op, platform::TimePoint now);
    static BoardAction clientReport(const platform::Json& report, platform::TimePoint now);

    // Cleaners of a new topic's optional fields; an absent input gives an absent result.
    // The project's white-space runs become single spaces; kept only when 1 to 60 characters.
    static std::optional<std::string> cleanProject(const std::optional<std::string>& project);
    // Only exactly "velmo" passes.
    static std::optional<std::string> cleanOwner(const std::optional<std::string>& owner);
    // Only exactly "alta", "media" or "baja" passes.
    static std::optional<std::string> cleanPriority(const std::optional<std::string>& priority);

    bool operator==(const BoardAction&) const = default;
};

}  // namespace OstrelCore
