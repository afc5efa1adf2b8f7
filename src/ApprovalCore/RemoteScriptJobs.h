#pragma once
// The background work of remote scripts: find the signed script requests that are due, hand
// each to the request processing (which verifies, claims and parses it, so that it runs at
// most once), run it in a runner process of the helper program, record and publish how it
// ended, and settle runs that a crash or restart left "running".
//
// The helper's contract: `remote-script-run --id <id>` reads the whole request text on its
// standard input, keeps remote-approvals/runs/<id>.json with "state" "claimed" or "running"
// and the "pid" of the run while it runs, replaces it with the final outcome, and prints that
// outcome as one JSON object on its last non-empty output line. `remote-publish --id <id>`
// publishes the request's current state.
#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/RemoteApply.h"
#include "ApprovalCore/RemoteAudit.h"
#include "ApprovalCore/RemoteScriptText.h"
#include "ApprovalCore/SettingsRuleWriter.h"
#include "platform/Time.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ApprovalCore::RemoteScriptJobs {

using Environment = std::map<std::string, std::string>;
// From (request id, whole request text, parsed text) to how the run ended.
using Runner = RemoteApply::ScriptRunner;
using Publish = std::function<void(const std::string& id)>;
using Alive = std::function<bool(int pid)>;

// The runner's environment: a fixed PATH, LANG (the caller's when it has the key, else
// en_US.UTF-8), and HOME, USER, LOGNAME, TMPDIR and OSTREL_HOME when set and not empty.
Environment environment(const Environment& env);
// The caller's own environment as a map.
Environment currentEnvironment();

std::vector<std::string> runArguments(const std::string& id);
std::vector<std::string> publishArguments(const std::string& id);

// Runs the helper's publish command for the id; false when the helper did not start.
bool publish(const std::filesystem::path& helper, const std::string& id, const Environment& env);

// The standard runner: publishes the request once, then runs the helper's run command with
// the request text on its standard input and reads the outcome from its last output line.
Runner runner(const std::filesystem::path& helper, const Environment& env);

// The ids of the due script requests of tasks.json, in file order: approved, signed with an
// approve decision, version 3, a script text, and no "remote" key yet.
std::vector<std::string> due(const ApprovalFiles& files);

// Processes every due request and settles interrupted runs; returns the ids it ran or refused
// (each one published). Does nothing while `released` is off.
std::vector<std::string> tick(const ApprovalFiles& files, const RemoteRuleWriter& writer, const Runner& runner,
                              const Publish& publish, platform::TimePoint now, bool released);

// Sending signal 0 succeeds or fails only for lack of permission. A pid of 0 or below names no
// single process and counts as gone.
bool processAlive(int pid);

// Records the end of every claimed request whose last audit line is "running" and whose run
// has finished or whose runner is gone; returns the ids it settled (each one published).
std::vector<std::string> reconcile(const ApprovalFiles& files, const std::set<std::string>& inFlight,
                                   const Publish& publish, platform::TimePoint now,
                                   const Alive& alive = processAlive);

}  // namespace ApprovalCore::RemoteScriptJobs
