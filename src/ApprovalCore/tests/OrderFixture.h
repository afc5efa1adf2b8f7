#pragma once
// Typed orders for tests: a phone with an endorsed order key, board messages of his signed
// with it, Claude's messages with their session, and approval folders that hold everything an
// order needs to be spent (the switch on, the record of his messages, the session's run topic).
#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/OrderApproval.h"
#include "ApprovalCore/OrderKeys.h"
#include "ApprovalCore/OrderSessions.h"
#include "ApprovalCore/OrderVerification.h"
#include "ApprovalFilesFixture.h"
#include "TestSigner.h"

#include <string>
#include <utility>
#include <vector>

namespace ApprovalCore::testing {

inline const std::string orderTopic = "topic-1";
inline const std::string orderSession = "session-A";
inline const std::string orderAction = "git push origin main";

// A message of his as the board stores it, signed by the key for the topic.
inline platform::Json hisMessage(ApprovalSigner& key, const std::string& id, const std::string& text,
                                 const std::string& at = stampAt(-60), const std::string& topic = orderTopic,
                                 MessageOrigin origin = MessageOrigin::typed) {
    const auto signature = OrderApproval::sign(topic, id, text, at, origin, key);
    return {{"id", id},
            {"from", "velmo"},
            {"text", text},
            {"at", at},
            {"origin", toString(origin)},
            {"order", signature.toJson()}};
}

// A message of his without a signature (a chip, a block, an import...).
inline platform::Json plainHisMessage(const std::string& id, const std::string& text,
                                      const std::optional<std::string>& origin) {
    platform::Json m = {{"id", id}, {"from", "velmo"}, {"text", text}, {"at", stampAt(-30)}};
    if (origin) m["origin"] = *origin;
    return m;
}

// A message Claude wrote in the session.
inline platform::Json claudeMessage(const std::string& id, const std::string& text,
                                    const std::optional<std::string>& session = orderSession) {
    platform::Json m = {{"id", id}, {"from", "claude"}, {"text", text}, {"at", stampAt(-50)}};
    if (session) m["session"] = *session;
    return m;
}

inline OrderApproval::Thread threadOf(const std::vector<platform::Json>& messages) {
    OrderApproval::Thread thread;
    for (const auto& m : messages) thread.push_back(*OrderMessage::fromJson(m));
    return thread;
}

// A phone enrolled as an approver, and the order key it endorsed five minutes ago.
struct PhoneOrderKey {
    TestSigner phone;
    TestSigner key;
    ApproverRecord phoneRecord = phone.record("Phone");
    OrderKeyRecord record = OrderKeyRecord::endorse(key.publicKeyX963(), phone, platform::addSeconds(fixtureNow, -300));
    ApproverRecord approver() const { return *record.approver({phoneRecord}); }
};

// The text of order-messages.log holding the given (topic, message id) pairs.
inline std::string messageLogText(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string text;
    OrderMessageLog built;
    for (const auto& [topic, msg] : entries) {
        text += *built.line(topic, msg, stampAt(-40)) + "\n";
        built = *OrderMessageLog::parse(text);
    }
    return text;
}

// The record of his messages holding the given (topic, message id) pairs.
inline OrderMessageLog messageLog(const std::vector<std::pair<std::string, std::string>>& entries) {
    return *OrderMessageLog::parse(messageLogText(entries));
}

// Approval folders in which the phone's order "m1" for orderAction, echoed by the session,
// may be spent: the switch is on with the phone's order key, the record of his messages holds
// the order, and the session runs in the topic.
struct OrderFolders : ApprovalFolders {
    PhoneOrderKey phone;
    std::vector<platform::Json> thread;

    OrderFolders() {
        writeApprovers({phone.phoneRecord});
        writeRecords(files.orderKeysURL(), std::vector<OrderKeyRecord>{phone.record});
        writeJson(files.orderSettingURL(), {{"on", true}, {"version", 3}, {"key", phone.record.toJson()}});
        thread = {claudeMessage("c1", "Shall I push the branch?"), hisMessage(phone.key, "m1", "yes, push it"),
                  claudeMessage("c2", "Running:\n`" + orderAction + "`")};
        writeBoard();
        writeRuns({{orderSession, orderTopic}});
        writeMessageLog({{orderTopic, "m1"}});
    }

    // board.json with the switch's synced copy and the topic nested the way the board keeps it.
    void writeBoard(bool switchOn = true) {
        platform::Json board = {{"projects", {{{"id", "p1"}, {"topics", {{{"id", orderTopic}, {"thread", thread}}}}}}}};
        if (switchOn) board["orderApproval"] = {{"on", true}, {"version", 3}};
        writeJson(files.boardURL(), board);
    }
    void writeRuns(const std::vector<std::pair<std::string, std::string>>& runs) {
        platform::Json all = platform::Json::object();
        for (const auto& [session, topic] : runs) {
            all[session] = {{"topic", topic}, {"kind", "task"}, {"startedAt", stampAt(-3600)}};
        }
        writeJson(files.runsURL(), {{"runs", all}});
    }
    void writeMessageLog(const std::vector<std::pair<std::string, std::string>>& entries) {
        files.ensureConfigDir();
        TestSupport::writeText(files.orderMessageLogURL(), messageLogText(entries));
    }

    OrderVerdict spend(const std::string& messageId = "m1", const std::string& action = orderAction,
                       const std::string& session = orderSession, platform::TimePoint now = fixtureNow) const {
        return files.verifyOrderAndConsume(messageId, orderTopic, session, action, now);
    }
    std::vector<UsedOrder> ordersBook() const { return files.usedOrders(); }
};

}  // namespace ApprovalCore::testing
