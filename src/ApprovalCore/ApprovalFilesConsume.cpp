// Verify and consume: whether a signed approval approves one exact action now, and if it
// does, its nonce recorded as used so that the same approval never works twice.
#include "ApprovalCore/ApprovalFiles.h"

#include "ApprovalCore/SignedApproval.h"
#include "ApprovalCore/WorkModeVerify.h"
#include "platform/PrivateFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <variant>

namespace ApprovalCore {

using platform::Json;

namespace {

constexpr size_t runLedgerLimit = 4 * 1024 * 1024;
constexpr size_t localWorkKeyLimit = 65536;
constexpr double usedNonceLifetime = 604800;  // 7 days; no approval lives that long

const std::string damagedBook =
    "the book of used approvals (approvals-used.json) is damaged, so nothing was approved";

// A decoded record of the task's value, or absent when it is missing or does not decode.
template <class Record>
std::optional<Record> member(const Json& approval, const char* key) {
    auto it = approval.find(key);
    if (it == approval.end() || !(it->is_object() || it->is_array())) return std::nullopt;
    return Record::fromJson(*it);
}

// What one pass of the decision found: a refusal, or the verified verdict and its signers.
struct Approved {
    ApprovalVerdict verdict;
    bool work = false;
    std::vector<ApprovalFiles::UsedNonce> book;
};

}  // namespace

Json ApprovalFiles::UsedNonce::toJson() const {
    Json out = {{"nonce", nonce}, {"id", id}, {"actionHash", actionHash}, {"usedAt", usedAt}};
    if (via) out["via"] = *via;
    if (topicId) out["topicId"] = *topicId;
    if (messageAt) out["messageAt"] = *messageAt;
    if (workSession) out["workSession"] = *workSession;
    return out;
}

std::optional<ApprovalFiles::UsedNonce> ApprovalFiles::UsedNonce::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    UsedNonce record;
    record.nonce = json::requiredString(json, "nonce", ok).value_or("");
    record.id = json::requiredString(json, "id", ok).value_or("");
    record.actionHash = json::requiredString(json, "actionHash", ok).value_or("");
    record.usedAt = json::requiredString(json, "usedAt", ok).value_or("");
    record.via = json::optionalString(json, "via", ok);
    record.topicId = json::optionalString(json, "topicId", ok);
    record.messageAt = json::optionalString(json, "messageAt", ok);
    record.workSession = json::optionalString(json, "workSession", ok);
    if (!ok) return std::nullopt;
    return record;
}

ApprovalFiles::TaskApproval ApprovalFiles::taskApproval(const std::string& id) const {
    TaskApproval task;
    const auto text = platform::readFile(tasksURL());
    if (!text) return task;
    // Only the tasks with this id are kept while the file is read; every other task is checked
    // for its shape and dropped, so a long tasks.json costs its reading, not a copy of each task.
    const auto isTheTask = [&](const Json& t) {
        auto taskId = t.find("id");
        return !t.empty() && taskId != t.end() && taskId->is_string() && taskId->get<std::string>() == id;
    };
    bool allObjects = true;
    const Json::parser_callback_t keepTheTask = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (depth != 1) return true;
        if (event == Json::parse_event_t::object_end) return isTheTask(parsed);
        if (event == Json::parse_event_t::value || event == Json::parse_event_t::array_end) allObjects = false;
        return true;
    };
    const Json tasks = Json::parse(text->begin(), text->end(), keepTheTask, false);
    if (tasks.is_discarded() || !tasks.is_array() || !allObjects) return task;

    const auto found = std::find_if(tasks.begin(), tasks.end(), isTheTask);
    if (found == tasks.end()) return task;

    task.found = true;
    task.title = platform::stringMember(*found, "title");
    auto approvalIt = found->find("approval");
    if (approvalIt == found->end() || !approvalIt->is_object()) return task;
    const Json& approval = *approvalIt;

    task.state = platform::stringMember(approval, "state");
    task.question = platform::stringMember(approval, "question");
    task.details = platform::stringMember(approval, "details");
    task.request = member<SignedApprovalRequest>(approval, "signed");
    task.signature = member<ApprovalSignature>(approval, "signature");
    task.risk = member<WorkModeRisk>(approval, "risk");
    auto table = approval.find("table");
    task.table = ApprovalTable::parse(table == approval.end() ? Json() : *table);
    task.hasChoices = approval.contains("choices");
    const auto widget = platform::stringMember(approval, "widget");
    task.hasWidget = widget && !widget->empty();
    task.touchOnly = platform::boolMember(approval, "touchOnly").value_or(false);
    return task;
}

std::optional<std::vector<ApprovalFiles::UsedNonce>> ApprovalFiles::usedBook() const {
    // Only a book that is not there is an empty one; one that cannot be looked at is damaged.
    struct stat info {};
    if (::lstat(usedURL().c_str(), &info) != 0 && errno == ENOENT) return std::vector<UsedNonce>{};
    const auto text = platform::readFile(usedURL());
    if (!text) return std::nullopt;
    return UsedNonce::decodeBook(*text);
}

bool ApprovalFiles::ranOnce(const std::string& id, const std::optional<std::string>& nonce) const {
    const auto text = platform::readFile(runLedgerURL(), runLedgerLimit);
    if (!text) return false;
    const auto ledger = platform::parseJson(*text);
    if (!ledger || !ledger->is_object()) return false;
    auto entry = ledger->find(id);
    if (entry == ledger->end()) return false;
    if (!nonce || nonce->empty()) return true;
    // An entry that does not name the nonce it ran with counts as having run this one.
    if (!entry->is_object() || entry->empty()) return true;
    const auto ranNonce = platform::stringMember(*entry, "nonce");
    if (!ranNonce || ranNonce->empty()) return true;
    return *ranNonce == *nonce;
}

ApprovalFiles::Signers ApprovalFiles::signers(const TaskApproval& task) const {
    auto touchApprovers = approvers();
    if (!task.signature) return {touchApprovers, false};
    const std::string& deviceId = task.signature->deviceId;
    const auto signedBy = [&](const ApproverRecord& record) { return record.deviceId == deviceId; };
    if (std::any_of(touchApprovers.begin(), touchApprovers.end(), signedBy)) return {touchApprovers, false};
    auto workKeys = workApprovers(touchApprovers);
    if (std::any_of(workKeys.begin(), workKeys.end(), signedBy)) return {workKeys, true};
    return {touchApprovers, false};
}

std::optional<std::string> ApprovalFiles::localWorkDeviceId() const {
    const auto text = platform::readFile(localWorkKeyURL(), localWorkKeyLimit);
    if (!text) return std::nullopt;
    const auto key = platform::parseJson(*text);
    if (!key || !key->is_object()) return std::nullopt;
    const auto deviceId = platform::stringMember(*key, "deviceId");
    const auto publicKey = platform::stringMember(*key, "publicKey");
    if (!deviceId || deviceId->empty() || !publicKey) return std::nullopt;
    for (const auto& record : workApproverRecords()) {
        if (record.deviceId == *deviceId && record.publicKey == *publicKey) return deviceId;
    }
    return std::nullopt;
}

std::optional<std::string> ApprovalFiles::workProblem(const std::string& id, const TaskApproval& task,
                                                      bool requireTouch, platform::TimePoint now) const {
    if (!task.request || !task.signature) return "not a signed request";
    if (workLedgerDamaged()) {
        return "signed by Work mode, but the Work mode ledger (workmode-ledger.json) is damaged, so nothing was "
               "approved";
    }
    const WorkModeLedger ledger = workLedger();
    const SignedApprovalRequest& request = *task.request;
    const ApprovalSignature& signature = *task.signature;
    const bool gateAccepted = ledger.wasAccepted(signature.deviceId, id, request.nonce) &&
                              !ledger.isBurned(signature, id, request.nonce);

    WorkModeVerify::Inputs inputs;
    inputs.request = request;
    inputs.risk = task.risk;
    inputs.title = task.title;
    inputs.question = task.question;
    inputs.details = task.details;
    inputs.table = task.table;
    inputs.hasChoices = task.hasChoices;
    inputs.hasWidget = task.hasWidget;
    inputs.touchOnly = task.touchOnly;
    inputs.requireTouch = requireTouch;
    inputs.released = workModeReleased();
    inputs.allow = workAllow();
    inputs.policy = workPolicy();
    inputs.repo = WorkModeRepoContext::system();
    inputs.gateAccepted = gateAccepted;
    inputs.ledger = ledger;
    inputs.signature = signature;
    inputs.requestId = id;
    inputs.now = now;
    inputs.localWorkDeviceId = localWorkDeviceId();
    return WorkModeVerify::problem(inputs);
}

ApprovalVerdict ApprovalFiles::verifyAndConsume(const std::string& id, const std::string& action, bool requireTouch,
                                                platform::TimePoint now) const {
    const TaskApproval task = taskApproval(id);
    const std::optional<std::string> nonce = task.request ? std::optional(task.request->nonce) : std::nullopt;

    // One pass of the decision on fresh reads of every file but the task. The second pass
    // runs under the book's lock, so of two processes spending one approval only one wins.
    const auto decide = [&]() -> std::variant<ApprovalVerdict, Approved> {
        if (ranOnce(id, nonce)) return ApprovalVerdict::rejected("request " + id + " was already used once");
        const Signers chosen = signers(task);
        auto book = usedBook();
        if (!book) return ApprovalVerdict::rejected(damagedBook);
        std::set<std::string> usedNonces;
        for (const auto& record : *book) usedNonces.insert(record.nonce);
        auto verdict = SignedApproval::verify(id, task.found, task.state, task.request, task.signature, action,
                                              chosen.list, usedNonces, now);
        if (!verdict.isVerified()) return verdict;
        if (chosen.work) {
            if (auto problem = workProblem(id, task, requireTouch, now)) return ApprovalVerdict::rejected(*problem);
        }
        return Approved{std::move(verdict), chosen.work, std::move(*book)};
    };

    try {
        auto first = decide();
        if (auto* refused = std::get_if<ApprovalVerdict>(&first)) return *refused;

        return locked(usedURL(), standardWait, [&]() -> ApprovalVerdict {
            auto second = decide();
            if (auto* refused = std::get_if<ApprovalVerdict>(&second)) return *refused;
            Approved& approved = std::get<Approved>(second);
            const auto& verified = *approved.verdict.verifiedValue();

            const auto cutoff = platform::addSeconds(now, -usedNonceLifetime);
            std::vector<UsedNonce> book;
            for (auto& record : approved.book) {
                const auto usedAt = SignedApproval::date(record.usedAt).value_or(now);
                if (usedAt > cutoff) book.push_back(std::move(record));
            }
            UsedNonce spent;
            spent.nonce = verified.nonce;
            spent.id = id;
            spent.actionHash = verified.actionHash;
            spent.usedAt = SignedApproval::stamp(now);
            if (approved.work) spent.via = "work";
            book.push_back(std::move(spent));
            try {
                writePrivate(book, usedURL());
            } catch (const std::exception& error) {
                return ApprovalVerdict::rejected("could not record the approval as used (" + std::string(error.what()) +
                                                 "); nothing was approved");
            }
            return approved.verdict;
        });
    } catch (const std::exception& error) {
        // The lock was not taken (or its folder could not be made): nothing was recorded.
        return ApprovalVerdict::rejected(error.what());
    }
}

}  // namespace ApprovalCore
