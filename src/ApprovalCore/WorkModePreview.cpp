#include "ApprovalCore/WorkModePreview.h"

#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/SignedApproval.h"
#include "ApprovalCore/WorkModePreviewSwitch.h"
#include "platform/Crypto.h"
#include "platform/PrivateFile.h"
#include "platform/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace ApprovalCore {

using platform::Json;
using platform::TimePoint;

namespace {

constexpr std::size_t readLimit = 16384;
constexpr double signingSkew = 120;        // seconds a signature may lie ahead, or follow a turn-off
constexpr double longestStay = 604920;     // seven days and two minutes
constexpr double requestLifetime = 600;    // seconds a turn-on request may wait for its signature
constexpr char macMarker[] = " (Mac ";
constexpr char untilMarker[] = ") until ";

std::string compact(const Json& value) {
    return platform::writeJson(value, platform::JsonLayout::Compact, platform::Slashes::Escaped);
}

bool itemExists(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

std::string timeKey(const struct timespec& time) {
    return std::to_string(static_cast<long long>(time.tv_sec)) + "." + std::to_string(static_cast<long long>(time.tv_nsec));
}

}  // namespace

// --- the record ---

Json WorkModePreviewRecord::toJson() const {
    return {{"v", v}, {"id", id}, {"request", request.toJson()}, {"signature", signature.toJson()}};
}

std::optional<WorkModePreviewRecord> WorkModePreviewRecord::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    WorkModePreviewRecord record;
    record.v = json::requiredInt(json, "v", ok).value_or(0);
    record.id = json::requiredString(json, "id", ok).value_or("");
    const auto request = json.contains("request") ? SignedApprovalRequest::fromJson(json["request"]) : std::nullopt;
    const auto signature = json.contains("signature") ? ApprovalSignature::fromJson(json["signature"]) : std::nullopt;
    if (!ok || !request || !signature) return std::nullopt;
    record.request = *request;
    record.signature = *signature;
    return record;
}

// --- texts ---

WorkModePreview::WorkModePreview(ApprovalFiles files, std::optional<std::string> macId, Clock now)
    : files_(std::move(files)), macId_(std::move(macId)), now_(std::move(now)) {}

std::optional<std::string> WorkModePreview::hostUUID(const Path& source) {
    const auto text = platform::readFile(source, 4096);
    if (!text) return std::nullopt;
    const std::string id = platform::trimWhitespaceAndNewlines(*text);
    if (id.size() != 32 || !std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isxdigit(c); })) {
        return std::nullopt;
    }
    std::string uuid;
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) uuid += '-';
        uuid += static_cast<char>(std::toupper(static_cast<unsigned char>(id[i])));
    }
    return uuid;
}

bool WorkModePreview::nameOK(const std::string& name) {
    const std::size_t length = platform::characterCount(name);
    if (length < 1 || length > maxNameLength) return false;
    if (platform::trimHorizontalWhitespace(name) != name) return false;
    for (const char32_t c : platform::scalars(name)) {
        if (c == U'(' || c == U')' || platform::isControl(c) || platform::isLineBreak(c) || platform::isFormat(c)) {
            return false;
        }
    }
    return true;
}

std::string WorkModePreview::action(const std::string& name, const std::string& macId, TimePoint until) {
    std::u32string cleaned;
    for (const char32_t c : platform::scalars(name)) {
        if (c == U'(' || c == U')') {
            cleaned += U'-';
        } else if (platform::isLineBreak(c)) {
            cleaned += U' ';
        } else if (!platform::isControl(c) && !platform::isFormat(c)) {
            cleaned += c;
        }
    }
    std::string shown = platform::trimHorizontalWhitespace(platform::utf8(cleaned));
    shown = platform::trimHorizontalWhitespace(platform::prefixCharacters(shown, maxNameLength));
    if (!nameOK(shown)) shown = "this Mac";
    return std::string(prefix) + shown + macMarker + macId + untilMarker + platform::stampSeconds(until);
}

std::optional<TimePoint> WorkModePreview::until(const std::string& text, const std::string& macId) {
    if (!platform::startsWith(text, prefix)) return std::nullopt;
    const std::string rest = text.substr(std::strlen(prefix));
    const auto marker = rest.find(macMarker);
    if (marker == std::string::npos) return std::nullopt;
    if (!nameOK(rest.substr(0, marker))) return std::nullopt;
    const std::string after = rest.substr(marker + std::strlen(macMarker));
    const std::string expected = macId + untilMarker;
    if (!platform::startsWith(after, expected)) return std::nullopt;
    const std::string time = after.substr(expected.size());
    if (time.empty() || time.find_first_not_of("0123456789-:.TZ+") != std::string::npos) return std::nullopt;
    return SignedApproval::date(time);
}

std::optional<std::string> WorkModePreview::problem(const WorkModePreviewRecord& record,
                                                    const std::vector<ApproverRecord>& approvers,
                                                    const std::optional<std::string>& macId,
                                                    std::optional<TimePoint> offAt, TimePoint now) {
    if (!macId) return "this Mac’s id can’t be read";
    if (record.v != 1 || record.request.v != 1) return "unknown format";
    const auto end = until(record.request.action, *macId);
    if (!end) return "not a turn-on approval for this Mac";
    const std::string actionHash = SignedApproval::sha256Hex(record.request.action);
    if (actionHash != platform::lowercased(record.request.actionHash)) return "the action doesn’t match its hash";
    const ApprovalSignature& signature = record.signature;
    if (signature.decision != "approve") return "declined";

    const auto approver = std::find_if(approvers.begin(), approvers.end(),
                                       [&](const ApproverRecord& a) { return a.deviceId == signature.deviceId; });
    if (approver == approvers.end()) return "not signed by a device of approvers.json";
    const auto key = platform::base64Decode(approver->publicKey);
    if (!key || SignedApproval::deviceId(*key) != approver->deviceId || !platform::isP256PublicKey(*key)) {
        return "not signed by a device of approvers.json";
    }
    const std::vector<std::string> fields = {record.id,          actionHash,         record.request.nonce,
                                             record.request.expiresAt, signature.decision, signature.signedAt,
                                             signature.deviceId};
    const auto der = platform::base64Decode(signature.signature);
    if (!WorkMode::fieldsOK(fields) || !der ||
        !platform::verifyP256(*key,
                              platform::bytesOf(std::string(SignedApproval::payloadTagV1) + "|" +
                                                WorkMode::joinFields(fields)),
                              *der)) {
        return "the signature doesn’t match " + approver->name + "’s key";
    }
    const auto signedAt = SignedApproval::date(signature.signedAt);
    const auto expiresAt = SignedApproval::date(record.request.expiresAt);
    if (!signedAt || !expiresAt) return "unreadable times";
    if (*signedAt > *expiresAt) return "signed after the request expired";
    if (platform::secondsBetween(now, *signedAt) > signingSkew) return "signed in the future";
    if (platform::secondsBetween(*signedAt, *end) > longestStay) return "asks to stay on for more than 7 days";
    if (!(now < *end)) return "expired";
    if (offAt && platform::secondsBetween(*offAt, *signedAt) <= signingSkew) return "turned off after it was approved";
    return std::nullopt;
}

// --- files ---

std::optional<std::string> WorkModePreview::readPrivate(const Path& url) {
    const int fd = ::open(url.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> result;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 077) == 0 && info.st_size >= 1 && info.st_size < static_cast<off_t>(readLimit)) {
        std::string bytes(readLimit, '\0');
        std::size_t total = 0;
        bool failed = false;
        while (total < readLimit) {
            const ssize_t n = ::read(fd, bytes.data() + total, readLimit - total);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed = true;
            if (n <= 0) break;
            total += static_cast<std::size_t>(n);
        }
        // Reaching the limit means the file grew past what a record may hold.
        if (!failed && total > 0 && total < readLimit) result = bytes.substr(0, total);
    }
    ::close(fd);
    return result;
}

std::string WorkModePreview::fileKey(const Path& url) {
    struct stat info {};
    if (::lstat(url.c_str(), &info) != 0) return "-";
    return std::to_string(static_cast<unsigned long long>(info.st_ino)) + ":" +
           std::to_string(static_cast<long long>(info.st_size)) + ":" + timeKey(info.st_mtim) + ":" +
           timeKey(info.st_ctim) + ":" + std::to_string(static_cast<unsigned>(info.st_mode));
}

std::optional<TimePoint> WorkModePreview::offAt() const {
    const auto text = readPrivate(offURL());
    if (!text) return std::nullopt;
    const auto json = platform::parseJson(*text);
    if (!json || !json->is_object()) return std::nullopt;
    const auto stamp = platform::stringMember(*json, "offAt");
    if (!stamp) return std::nullopt;
    return SignedApproval::date(*stamp);
}

WorkModePreview::Current WorkModePreview::current() const {
    const auto text = readPrivate(recordURL());
    if (!text) return {std::nullopt, "no approval"};
    const auto json = platform::parseJson(*text);
    const auto record = json ? WorkModePreviewRecord::fromJson(*json) : std::nullopt;
    if (!record) return {std::nullopt, "unreadable"};
    if (offRecordDamaged()) return {record, offDamaged};
    return {record, problem(*record, files_.approvers(), macId_, offAt(), now_())};
}

bool WorkModePreview::offRecordDamaged() const {
    struct stat info {};
    if (::lstat(offURL().c_str(), &info) != 0) return errno != ENOENT;
    return !offAt();
}

// --- the switch ---

bool WorkModePreview::isOnLocked() {
    if (forcedOff_) return false;
    const std::string key = fileKey(recordURL()) + "|" + files_.approversStamp() + "|" + fileKey(offURL());
    if (!memo_ || memo_->key != key) {
        const Current found = current();
        std::optional<TimePoint> end;
        if (found.record && !found.problem && macId_) end = until(found.record->request.action, *macId_);
        memo_ = Memo{key, end};
    }
    return memo_->until && now_() < *memo_->until;
}

bool WorkModePreview::isOn() {
    std::lock_guard<std::mutex> guard(lock_);
    return isOnLocked();
}

std::optional<std::string> WorkModePreview::offReason() {
    if (isOn()) return std::nullopt;
    bool forced = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        forced = forcedOff_;
    }
    const Current found = current();
    const auto off = offAt();
    if (found.record && found.problem == "expired" && macId_) {
        if (const auto end = until(found.record->request.action, *macId_)) {
            return "its 7-day approval ran out at " + SignedApproval::stamp(*end) +
                   "; it needs a new approval on this Mac";
        }
    }
    if (forced) return off ? "it was turned off here at " + SignedApproval::stamp(*off) : "it was turned off here";
    if (!found.record && off) return "it was turned off here at " + SignedApproval::stamp(*off);
    if (found.problem == "no approval") return "it was never turned on on this Mac";
    if (found.problem) return "its approval doesn’t count here (" + *found.problem + ")";
    return "it is off";
}

std::optional<std::string> WorkModePreview::approverName() const {
    const Current found = current();
    if (!found.record) return std::nullopt;
    for (const auto& approver : files_.approvers()) {
        if (approver.deviceId == found.record->signature.deviceId) return approver.name;
    }
    return std::nullopt;
}

std::optional<WorkModePreview::Failure> WorkModePreview::accept(const WorkModePreviewRecord& record) {
    std::lock_guard<std::mutex> guard(lock_);
    return acceptLocked(record);
}

std::optional<WorkModePreview::Failure> WorkModePreview::acceptLocked(const WorkModePreviewRecord& record) {
    if (offRecordDamaged()) return Failure::notApproved("Not turned on: " + std::string(offDamaged) + ".");
    if (const auto reason = problem(record, files_.approvers(), macId_, offAt(), now_())) {
        return Failure::notApproved("Not turned on: " + *reason + ".");
    }
    const std::string couldNotWrite = "Couldn’t write workmode-preview.json";
    std::error_code error;
    std::filesystem::create_directories(files_.supportDir, error);
    if (error) return Failure::couldNotSave(couldNotWrite + ": " + error.message());
    const Path temporary = files_.supportDir / (".workmode-preview.json." + platform::newUUID());
    if (!platform::writeNewFile(temporary, compact(record.toJson()))) {
        ::unlink(temporary.c_str());
        return Failure::couldNotSave(couldNotWrite + ".");
    }
    if (::rename(temporary.c_str(), recordURL().c_str()) != 0) {
        ::unlink(temporary.c_str());
        return Failure::couldNotSave(couldNotWrite + ".");
    }
    forcedOff_ = false;
    memo_.reset();
    return std::nullopt;
}

std::optional<WorkModePreviewRecord> WorkModePreview::findApproval(const std::string& wanted) const {
    const auto text = platform::readFile(files_.tasksURL());
    if (!text) return std::nullopt;
    const auto tasks = platform::parseJson(*text);
    if (!tasks || !tasks->is_array()) return std::nullopt;
    if (!std::all_of(tasks->begin(), tasks->end(), [](const Json& task) { return task.is_object(); })) {
        return std::nullopt;
    }
    for (auto task = tasks->rbegin(); task != tasks->rend(); ++task) {
        const auto id = platform::stringMember(*task, "id");
        const auto approval = task->find("approval");
        if (!id || approval == task->end() || !approval->is_object()) continue;
        const auto signedPart = approval->find("signed");
        const auto signaturePart = approval->find("signature");
        if (signedPart == approval->end() || signaturePart == approval->end()) continue;
        if (!(signedPart->is_object() || signedPart->is_array()) ||
            !(signaturePart->is_object() || signaturePart->is_array())) {
            continue;
        }
        const auto request = SignedApprovalRequest::fromJson(*signedPart);
        if (!request || request->action != wanted) continue;
        const auto signature = ApprovalSignature::fromJson(*signaturePart);
        if (!signature) continue;
        WorkModePreviewRecord record;
        record.id = *id;
        record.request = *request;
        record.signature = *signature;
        return record;
    }
    return std::nullopt;
}

std::optional<WorkModePreview::NewRequest> WorkModePreview::newRequest(const std::string& name) const {
    if (!macId_) return std::nullopt;
    const TimePoint now = now_();
    const TimePoint end = platform::addSeconds(now, lifetime);
    NewRequest made;
    made.request = SignedApprovalRequest::make(1, action(name, *macId_, end), std::nullopt,
                                               "wmp-" + platform::newUUID(), SignedApproval::stamp(now),
                                               SignedApproval::stamp(platform::addSeconds(now, requestLifetime)));
    made.id = "wmp-" + platform::lowercased(platform::newUUID());
    return made;
}

void WorkModePreview::turnOn(const std::string& name, WorkModePreviewSigner& signer,
                             std::function<void(std::optional<Failure>)> done) {
    const auto made = newRequest(name);
    if (!made) {
        done(Failure::notApproved("This Mac’s id can’t be read. Nothing changed."));
        return;
    }
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        generation = generation_;
    }
    signer.sign(made->id, made->request,
                [this, generation, id = made->id, request = made->request,
                 done = std::move(done)](WorkModePreviewSigner::Answer answer) {
                    if (const auto* error = std::get_if<std::exception_ptr>(&answer)) {
                        std::string text = "the signer gave no answer";
                        try {
                            if (*error) std::rethrow_exception(*error);
                        } catch (const ApprovalError& failure) {
                            text = failure.sentence();
                        } catch (const std::exception& failure) {
                            text = failure.what();
                        } catch (...) {
                        }
                        std::unique_lock<std::mutex> guard(lock_);
                        const bool turnedOff = generation_ != generation;
                        guard.unlock();
                        done(Failure::notApproved(turnedOff ? "Turned off while you were asked. Nothing changed."
                                                            : "Nothing changed: " + text));
                        return;
                    }
                    WorkModePreviewRecord record;
                    record.id = id;
                    record.request = request;
                    record.signature = std::get<ApprovalSignature>(answer);
                    std::optional<Failure> result;
                    {
                        // The turn-off check and the store happen under one hold of the lock, so
                        // that no turn-off can slip in between them.
                        std::lock_guard<std::mutex> guard(lock_);
                        result = generation_ != generation
                                     ? Failure::notApproved("Turned off while you were asked. Nothing changed.")
                                     : acceptLocked(record);
                    }
                    done(result);
                });
}

std::optional<std::string> WorkModePreview::turnOff() {
    std::lock_guard<std::mutex> guard(lock_);
    ++generation_;
    forcedOff_ = true;
    memo_.reset();
    std::vector<std::string> problems;

    const std::string stamp = SignedApproval::stamp(now_());
    std::error_code ignored;
    std::filesystem::create_directories(files_.supportDir, ignored);
    struct stat offItem {};
    if (offRecordDamaged() && ::lstat(offURL().c_str(), &offItem) == 0 && !S_ISDIR(offItem.st_mode)) {
        // The new moment is later than any the damaged file can hold, so it blocks at least as
        // much; the damaged file is still kept aside rather than lost. (A folder in its place
        // is left alone: the rename below fails on it and the failure is told.)
        try {
            platform::keepDamagedAside(offURL(), stamp);
        } catch (const platform::FileError&) {
        }
    }
    const Path temporary = files_.supportDir / (".workmode-preview-off.json." + platform::newUUID());
    bool recorded = platform::writeNewFile(temporary, compact(Json{{"offAt", stamp}})) &&
                    ::rename(temporary.c_str(), offURL().c_str()) == 0;
    if (recorded) {
        const auto readBack = offAt();
        recorded = readBack && SignedApproval::stamp(*readBack) == stamp;
    }
    if (!recorded) {
        ::unlink(temporary.c_str());
        problems.push_back("couldn’t record the Turn off");
    }

    if (::unlink(recordURL().c_str()) != 0 && errno != ENOENT) {
        problems.push_back("couldn’t remove workmode-preview.json (" + std::string(std::strerror(errno)) + ")");
    }
    if (!itemExists(recordURL())) return std::nullopt;
    const bool removalReported = std::any_of(problems.begin(), problems.end(), [](const std::string& problem) {
        return platform::startsWith(problem, "couldn’t remove");
    });
    if (!removalReported) problems.push_back("workmode-preview.json is still there");
    // A recorded turn-off already makes the stored approval fail, in every process.
    if (recorded) return std::nullopt;
    std::string joined;
    for (const auto& problem : problems) joined += (joined.empty() ? "" : "; ") + problem;
    return joined;
}

void WorkModePreview::installAsSwitch(const std::shared_ptr<WorkModePreview>& preview) {
    if (!preview) {
        WorkModePreviewSwitch::install(std::nullopt);
        return;
    }
    WorkModePreviewSwitch::install([preview] { return preview->isOn(); });
}

std::shared_ptr<WorkModePreview> WorkModePreview::installStandard() {
    auto preview = std::make_shared<WorkModePreview>(ApprovalFiles::standard(), hostUUID());
    installAsSwitch(preview);
    return preview;
}

}  // namespace ApprovalCore
