#pragma once
// The pass store: every pass that was turned on and what became of it, in the folder
// "passes" of the support folder:
//   active/<id>.json        one PassRecord per activated pass, created once, never rewritten
//   revoked.json            {"revoked":[PassEnd...]}, the endings in the order they were added
//   runs.json               {"runs":{<session id>:PassRun}}, runs of the last day
//   revoke-requests.jsonl   one JSON object per line, appended by the application only
//   use-log.jsonl           one JSON object per line; read here to count uses
//   .lock                   the writers' flock
// Every file the store writes is compact JSON (sorted keys, plain slashes, no final line feed).
// Several processes use the store at once: writers serialize on the lock, readers take no lock
// and tolerate missing, foreign and damaged files.
//
// revoked.json guards against passes coming back: while it is present but cannot be read whole,
// no pass counts as active and nothing writes over it.
#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/Approver.h"
#include "ApprovalCore/PassRecord.h"
#include "ApprovalCore/RemotePassText.h"
#include "ApprovalCore/SignedApprovalRequest.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ApprovalCore {

class PassStore {
public:
    using Path = std::filesystem::path;

    // One pending revoke request: the pass id and who asked, "user" or "claude".
    struct RevokeRequest {
        std::string id;
        std::string by;
        bool operator==(const RevokeRequest&) const = default;
    };

    // The answer of an activation: the record exactly as written, or the reason in plain words.
    struct Activation {
        enum class Kind { on, refused };
        Kind kind = Kind::refused;
        std::optional<PassRecord> record;  // on
        std::string reason;                // refused

        static Activation on(PassRecord record) { return {Kind::on, std::move(record), {}}; }
        static Activation refused(std::string reason) { return {Kind::refused, std::nullopt, std::move(reason)}; }
        bool operator==(const Activation&) const = default;
    };

    static constexpr std::size_t revokeRequestsMaxBytes = 1048576;
    static constexpr const char* endsDamagedSentence = "revoked.json is damaged";

    // Touches no file.
    explicit PassStore(ApprovalFiles files);

    const Path& dir() const { return dir_; }
    const ApprovalFiles& files() const { return files_; }

    // "user", "done", "time", "claude", "extended", in that order.
    static const std::vector<std::string>& endReasons();

    // --- readers: never fail, take no lock, create nothing ---
    // Every readable record of active/, in ascending order of file name; a record whose file
    // name is not its id followed by ".json", or whose file is a link, is left out.
    std::vector<PassRecord> records() const;
    // The endings of revoked.json in file order (the object form, or a bare list); empty when
    // the file is missing or damaged.
    std::vector<PassEnd> readEnds() const;
    // The same, but absent when revoked.json is present and cannot be read whole (a link, an
    // unreadable file, or neither form): callers that decide whether a pass is on refuse then.
    std::optional<std::vector<PassEnd>> endings() const;
    // The run records of runs.json; empty when missing or not decodable.
    std::map<std::string, PassRun> readRuns() const;
    // The valid revoke requests in file order, the first line for an id winning.
    std::vector<RevokeRequest> revokeRequestEntries() const;
    std::vector<std::string> revokeRequests() const;
    // True when revoke-requests.jsonl is present but is not a plain file, cannot be read or
    // exceeds its size limit: requests in it may be lost, so no pass counts as active.
    bool revokeRequestsDamaged() const;

    // --- activation ---
    // Turns a signed pass on. Never throws: every failure is a refusal.
    Activation activate(const std::string& id, const SignedApprovalRequest& request,
                        const ApprovalSignature& signature, platform::TimePoint now) const;

    // --- validity, uses and runs ---
    // The parsed pass when the stored signature still holds under an enrolled device and the
    // pass is within its window at `now`; none otherwise.
    static std::optional<RemotePassText> valid(const PassRecord& record, const std::vector<ApproverRecord>& approvers,
                                               platform::TimePoint now);
    // The records active at `now`, in the order of records(). With approvers, every one is also
    // valid(); without, signatures are not checked again (the housekeeping view). None while
    // revoked.json or revoke-requests.jsonl is damaged.
    std::vector<PassRecord> active(platform::TimePoint now,
                                   const std::optional<std::vector<ApproverRecord>>& approvers = std::nullopt) const;
    // The stored records with no readable ending or revoke request whose until is still ahead,
    // read the lenient way even when revoked.json or the requests are damaged: the view of the
    // writers, which end these passes or must not let a new pass share a topic with them.
    std::vector<PassRecord> unended(platform::TimePoint now) const;
    // The use-log lines for the pass; 0 when there are none or the log cannot be read.
    int uses(const std::string& id) const;
    // Records which topic a Claude Code session runs for; true when written.
    bool recordRun(const std::string& sessionId, const std::string& topic, const std::string& kind,
                   platform::TimePoint now) const;
    // Same template, topic, binding, subagents, home and params (in order).
    static bool sameScope(const RemotePassText& a, const RemotePassText& b);

    // --- endings without audit entries ---
    // Writes the ending of a stored, not yet ended pass; true when this call wrote it.
    bool revoke(const std::string& id, const std::string& why, platform::TimePoint now) const;
    // Ends with "done" the active passes whose topic is in the set; the ids ended, in order.
    std::vector<std::string> endForDoneTopics(const std::set<std::string>& doneTopics, platform::TimePoint now) const;
    // Ends with "time" the stored passes whose end has come; the ids ended, in order.
    std::vector<std::string> sweep(platform::TimePoint now) const;

    // --- the store's own primitives, for its writers (and their tests) ---
    // Sets up "passes" and "passes/active" (0700). Throws ApprovalError::refused "<name> is not
    // a plain folder", or the system's error when a folder cannot be made.
    void ensureDirs() const;
    // Runs the body while holding the exclusive flock of passes/.lock, waiting without a
    // deadline. Not re-entrant: a body must never call withLock again.
    template <class Body>
    auto withLock(Body&& body) const -> decltype(body()) {
        Lock lock(dir_);
        return body();
    }
    // Creates a new file (0600) holding exactly the bytes. Throws "<name> already exists" or
    // "write failed".
    static void writeExclusive(std::string_view bytes, const Path& url);
    // Writes the value as compact JSON to ".<name>.<UUID>" beside the target and renames it over
    // the target. Throws "<name> already exists", "write failed" or "could not replace <name>".
    static void writePrivate(const platform::Json& value, const Path& url);
    // Whether the entry itself, not following a link, is a regular file (a folder).
    static bool isPlainFile(const Path& url);
    static bool isPlainFolder(const Path& url);

    // The compact JSON of the store's files.
    static std::string encode(const platform::Json& value);

private:
    class Lock {
    public:
        explicit Lock(const Path& dir);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        int fd_ = -1;
    };

    Path revokedURL() const { return dir_ / "revoked.json"; }
    Path runsURL() const { return dir_ / "runs.json"; }
    Path revokeRequestsURL() const { return dir_ / "revoke-requests.jsonl"; }
    Path useLogURL() const { return dir_ / "use-log.jsonl"; }
    Path recordURL(const std::string& id) const { return dir_ / "active" / (id + ".json"); }

    // runs.json decoded; empty when missing, absent when present and not readable as a runs file.
    std::optional<std::map<std::string, PassRun>> readRunsFile() const;
    // Writes the endings in the object form by private replacement.
    void writeEnds(const std::vector<PassEnd>& ends) const;

    ApprovalFiles files_;
    Path dir_;
};

}  // namespace ApprovalCore
