// Spending a typed order: everything order verification needs is gathered from the approval
// folders, and a verified order is recorded in both books under the lock of the book of used
// approvals, the lock that spending a signed approval takes too, so that one order (or one
// approval) is spent by one process only.
#include "ApprovalCore/ApprovalFiles.h"

#include "ApprovalCore/RecordFile.h"
#include "ApprovalCore/SignedApproval.h"
#include "platform/PrivateFile.h"

#include <algorithm>
#include <exception>
#include <variant>

namespace ApprovalCore {

using platform::Json;

namespace {

constexpr double usedApprovalLifetime = 604800;  // 7 days, as the signed approvals keep them

// Said while order-sessions.json is present but does not read, for an order that only a
// Work-mode session key could have signed: the sessions that ended are written there.
const std::string sessionsDamaged =
    "order-sessions.json is damaged, so no message signed in a Work mode session approves anything until it is "
    "repaired; ask with request_approval instead";

// Both books as they stand. A missing book is an empty one; one that is present but does not
// read whole leaves the pair absent, so nothing is decided on it and neither is rewritten.
struct Books {
    std::vector<UsedOrder> orders;
    std::vector<ApprovalFiles::UsedNonce> approvals;
};

template <class Record>
std::optional<std::vector<Record>> readBook(const std::filesystem::path& path) {
    if (!RecordFile::isPresent(path)) return std::vector<Record>{};
    return RecordFile::readList<Record>(path);
}

std::optional<Books> readBooks(const ApprovalFiles& files) {
    auto orders = readBook<UsedOrder>(files.ordersUsedURL());
    if (!orders) return std::nullopt;
    auto approvals = files.usedBook();
    if (!approvals) return std::nullopt;
    return Books{std::move(*orders), std::move(*approvals)};
}

std::set<std::string> spentIds(const Books& books) {
    const std::string prefix = OrderApproval::usedIdPrefix;
    std::set<std::string> spent;
    for (const auto& order : books.orders) spent.insert(order.messageId);
    for (const auto& approval : books.approvals) {
        if (approval.id.starts_with(prefix)) spent.insert(approval.id.substr(prefix.size()));
    }
    return spent;
}

// A JSON file of the support folder, read without a lock; absent when missing or not JSON.
std::optional<Json> readJson(const std::filesystem::path& path) {
    const auto text = platform::readFile(path);
    if (!text) return std::nullopt;
    return platform::parseJson(*text);
}

// The member under the key when it is an object.
const Json* objectMember(const Json& object, const std::string& key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return nullptr;
    return &*it;
}

// Entries whose stamp lies within the lifetime before now; an unreadable stamp counts as now.
template <class Record>
std::vector<Record> recent(std::vector<Record> records, platform::TimePoint now, double lifetime) {
    const auto cutoff = platform::addSeconds(now, -lifetime);
    std::erase_if(records,
                  [&](const Record& record) { return SignedApproval::date(record.usedAt).value_or(now) <= cutoff; });
    return records;
}

// The first message of the thread with the id.
const OrderMessage* messageIn(const std::optional<OrderApproval::Thread>& thread, const std::string& messageId) {
    if (!thread) return nullptr;
    const auto found =
        std::find_if(thread->begin(), thread->end(), [&](const OrderMessage& m) { return m.id == messageId; });
    return found == thread->end() ? nullptr : &*found;
}

// What one pass of the decision found worth spending, with the fresh reads it was decided on.
struct Spendable {
    OrderVerdict verdict;
    Books books;
    std::optional<OrderApproval::Thread> thread;
};

}  // namespace

Json UsedOrder::toJson() const {
    return {{"messageId", messageId}, {"topicId", topicId}, {"deviceId", deviceId},     {"text", text},
            {"textHash", textHash},   {"action", action},   {"actionHash", actionHash}, {"echoId", echoId},
            {"usedAt", usedAt}};
}

std::optional<UsedOrder> UsedOrder::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    const auto text = [&](const char* key) {
        auto value = platform::stringMember(json, key);
        if (!value) ok = false;
        return value.value_or("");
    };
    UsedOrder entry{text("messageId"), text("topicId"),    text("deviceId"), text("text"),  text("textHash"),
                    text("action"),    text("actionHash"), text("echoId"),   text("usedAt")};
    if (!ok) return std::nullopt;
    return entry;
}

std::optional<std::string> ApprovalFiles::runTopic(const std::string& sessionId) const {
    if (sessionId.empty()) return std::nullopt;
    const auto runs = readJson(runsURL());
    if (!runs) return std::nullopt;
    const Json* all = objectMember(*runs, "runs");
    const Json* run = all ? objectMember(*all, sessionId) : nullptr;
    if (!run) return std::nullopt;
    auto topic = platform::stringMember(*run, "topic");
    if (!topic || topic->empty()) return std::nullopt;
    return topic;
}

std::optional<std::string> ApprovalFiles::sessionTopic(const std::string& sessionId, platform::TimePoint now) const {
    if (sessionId.empty()) return std::nullopt;
    if (auto topic = runTopic(sessionId)) return topic;
    const auto autoWork = readJson(autoWorkURL());
    if (!autoWork) return std::nullopt;
    const Json* sessions = objectMember(*autoWork, "sessions");
    const Json* session = sessions ? objectMember(*sessions, sessionId) : nullptr;
    if (!session) return std::nullopt;
    auto topic = platform::stringMember(*session, "topicId");
    if (!topic || topic->empty()) return std::nullopt;
    std::optional<platform::TimePoint> latest;
    for (const char* key : {"at", "workAt"}) {
        const auto mark = platform::stringMember(*session, key);
        const auto time = mark ? SignedApproval::date(*mark) : std::nullopt;
        if (time && (!latest || *time > *latest)) latest = time;
    }
    if (!latest || platform::secondsBetween(*latest, now) >= OrderApproval::sessionTopicWindow) return std::nullopt;
    return topic;
}

OrderApproval::UseContext ApprovalFiles::orderUseContext(const std::string& sessionId, platform::TimePoint now) const {
    OrderApproval::UseContext context;
    if (!sessionId.empty()) context.sessionId = sessionId;
    context.sessionTopic = sessionTopic(sessionId, now);
    context.runTopic = runTopic(sessionId);
    context.log = orderMessageLog();
    for (const auto& key : liveOrderSessionKeys(now)) context.liveWorkSessions.insert(key.sessionId);
    return context;
}

std::optional<std::set<std::string>> ApprovalFiles::spentOrderIds() const {
    const auto books = readBooks(*this);
    if (!books) return std::nullopt;
    return spentIds(*books);
}

std::vector<UsedOrder> ApprovalFiles::usedOrders() const {
    return RecordFile::readList<UsedOrder>(ordersUsedURL()).value_or(std::vector<UsedOrder>{});
}

OrderVerdict ApprovalFiles::verifyOrderAndConsume(const std::string& messageId, const std::string& topicId,
                                                  const std::string& sessionId, const std::string& action,
                                                  platform::TimePoint now) const {
    // One pass of the decision on fresh reads of every file. The second pass runs under the
    // lock, so of two processes spending one order the second sees the first one's entries.
    const auto decide = [&]() -> std::variant<OrderVerdict, Spendable> {
        auto books = readBooks(*this);
        if (!books) return OrderVerdict::rejected(OrderApproval::usedBooksUnreadable);
        // The switch and every order key depend on approvers-order.json; read as empty it would
        // only say the switch is off, which hides what is wrong.
        if (orderKeysDamaged()) {
            return OrderVerdict::rejected(std::string(OrderApproval::keysFileDamaged) +
                                          "; ask with request_approval instead");
        }
        const auto context = orderUseContext(sessionId, now);
        const auto thread = OrderApproval::thread(topicId, readJson(boardURL()));
        const auto keys = orderKeys();
        auto verdict = OrderApproval::verify(messageId, topicId, context, thread, action, keys, spentIds(*books),
                                             orderApprovalOn(), now, liveOrderSessionKeys(now));
        if (!verdict.isVerified()) {
            // The signer may be a session key whose record sits in the damaged sessions file.
            const OrderMessage* message = messageIn(thread, messageId);
            if (message && message->order &&
                verdict.reason() == OrderApproval::unknownKeyRefusal(messageId, message->order->deviceId) &&
                workModeReleased() && !orderSessionsFile()) {
                return OrderVerdict::rejected(sessionsDamaged);
            }
            return verdict;
        }
        return Spendable{std::move(verdict), std::move(*books), thread};
    };

    try {
        auto first = decide();
        if (auto* refused = std::get_if<OrderVerdict>(&first)) return *refused;

        return locked(usedURL(), standardWait, [&]() -> OrderVerdict {
            auto second = decide();
            if (auto* refused = std::get_if<OrderVerdict>(&second)) return *refused;
            Spendable& spendable = std::get<Spendable>(second);
            const auto& verified = *spendable.verdict.verifiedValue();

            // The text and time of the order as the board holds them now.
            std::string text;
            std::optional<std::string> messageAt;
            if (const OrderMessage* message = messageIn(spendable.thread, verified.messageId)) {
                text = message->text;
                if (message->order) messageAt = message->order->at;
            }
            const std::string usedAt = SignedApproval::stamp(now);
            const std::string usedId = OrderApproval::usedIdPrefix + verified.messageId;

            auto orders = recent(std::move(spendable.books.orders), now, OrderApproval::usedOrderLifetime);
            orders.push_back({verified.messageId, verified.topicId, verified.approver.deviceId, text, verified.textHash,
                              action, verified.actionHash, verified.echoId, usedAt});
            auto approvals = recent(std::move(spendable.books.approvals), now, usedApprovalLifetime);
            UsedNonce entry;
            entry.nonce = usedId;
            entry.id = usedId;
            entry.actionHash = verified.actionHash;
            entry.usedAt = usedAt;
            entry.via = "order";
            entry.topicId = verified.topicId;
            entry.messageAt = messageAt;
            entry.workSession = verified.workSession;
            approvals.push_back(std::move(entry));

            // The book of used orders goes first: once it holds the order, a failure of the
            // second write still leaves the order spent.
            try {
                writePrivate(orders, ordersUsedURL());
                writePrivate(approvals, usedURL());
            } catch (const std::exception& error) {
                return OrderVerdict::rejected("could not record the order as used (" + std::string(error.what()) +
                                              "); nothing was approved");
            }
            return spendable.verdict;
        });
    } catch (const std::exception& error) {
        // The lock was not taken (or its folder could not be made): nothing was recorded.
        return OrderVerdict::rejected(error.what());
    }
}

}  // namespace ApprovalCore
