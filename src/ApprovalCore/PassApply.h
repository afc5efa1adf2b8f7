#pragma once
// Ending passes with a trace: each ending goes to revoked.json, to the remote audit log and
// into one line for the person about the pass's topic. The pass tick ends the passes that
// were asked back, whose topic is done or whose time has run out.
#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/PassStore.h"
#include "ApprovalCore/RemoteAudit.h"
#include "platform/Time.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ApprovalCore::PassApply {

// A pass that ended, the topic to tell and the line to tell it.
struct EndedPass {
    std::string id;
    std::optional<std::string> topic;
    std::string line;
    bool operator==(const EndedPass&) const = default;
};

// Ends one stored pass with the reason, appends its audit entry and makes its line; none when
// no ending was written (not stored, already ended, refused reason, lock or write failure).
std::optional<EndedPass> end(const PassStore& store, const std::string& id, const std::string& why,
                             platform::TimePoint now);

// The person's revoke of one pass; none while passes are off.
std::optional<EndedPass> revoke(const std::string& id, const ApprovalFiles& files, platform::TimePoint now,
                                bool released);

// Ends the passes asked back, then those of done topics, then those out of time.
std::vector<EndedPass> tick(const std::set<std::string>& doneTopics, const ApprovalFiles& files,
                            platform::TimePoint now, bool released);

// The tick with the done topics of board.json's bytes; `publish` receives each ended id.
std::vector<EndedPass> poll(const ApprovalFiles& files, const std::optional<std::string>& board,
                            const std::function<void(const std::string&)>& publish, platform::TimePoint now,
                            bool released);

// The ids of the board's items whose "status" is exactly "done".
std::set<std::string> doneTopics(const std::optional<std::string>& board);

// The line of an audit entry of kind "pass", its times shown in the zone (an IANA id).
std::string line(const RemoteAuditEntry& entry, const std::string& zone);
// "9:05 PM" in the zone; "—" without a time.
std::string time(const std::optional<platform::TimePoint>& date, const std::string& zone);
// The IANA id of this computer's time zone.
std::string currentZone();

}  // namespace ApprovalCore::PassApply
