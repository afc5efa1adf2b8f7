#include "ApprovalCore/RemoteScriptJobs.h"

#include "ApprovalCore/RemoteRequest.h"
#include "ApprovalCore/SignedApproval.h"
#include "platform/Json.h"
#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>

extern char** environ;

namespace ApprovalCore::RemoteScriptJobs {

namespace {

namespace fs = std::filesystem;
using platform::Json;

const char* const interruptedWhy = "Quellit stopped before it saw the script end";

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Writes all bytes to a pipe. SIGPIPE is held back for the write, so a child that stops
// reading ends the write with EPIPE instead of ending this process.
void writeToChild(int fd, const std::string& bytes) {
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    size_t written = 0;
    bool brokenPipe = false;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            brokenPipe = errno == EPIPE;
            break;
        }
        written += static_cast<size_t>(n);
    }
    if (brokenPipe && !sigismember(&previous, SIGPIPE)) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

std::string readToEnd(int fd) {
    std::string out;
    char buffer[16384];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

// Starts the executable with exactly these arguments and environment (no shell), writes
// `input` to its standard input and closes it, then reads its standard output to the end and
// waits for it. Standard error goes to the null device, and so does standard input when there
// is no input. Absent when the program does not start; its exit status is not looked at.
std::optional<std::string> run(const fs::path& executable, const std::vector<std::string>& arguments,
                               const std::optional<std::string>& input, const Environment& env) {
    int out[2] = {-1, -1};
    int in[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    if (input && ::pipe2(in, O_CLOEXEC) != 0) {
        closeIfOpen(out[0]);
        closeIfOpen(out[1]);
        return std::nullopt;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input) {
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> argvText = {executable.string()};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeIfOpen(in[0]);
    closeIfOpen(out[1]);
    if (spawned != 0) {
        closeIfOpen(in[1]);
        closeIfOpen(out[0]);
        return std::nullopt;
    }
    if (input) {
        writeToChild(in[1], *input);
        closeIfOpen(in[1]);
    }
    std::string output = readToEnd(out[0]);
    closeIfOpen(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return output;
}

// The last non-empty piece of the output between line feeds.
std::string lastLine(const std::string& output) {
    size_t end = output.size();
    while (end > 0) {
        const size_t start = output.rfind('\n', end - 1);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        if (from < end) return output.substr(from, end - from);
        if (start == std::string::npos) break;
        end = start;
    }
    return {};
}

const Json* objectMember(const Json& json, const char* key) {
    auto it = json.find(key);
    return it != json.end() && it->is_object() ? &*it : nullptr;
}

bool isDue(const Json& task) {
    if (!platform::stringMember(task, "id") || task.contains("remote")) return false;
    const Json* approval = objectMember(task, "approval");
    if (!approval || platform::stringMember(*approval, "state") != "approved") return false;
    const Json* signature = objectMember(*approval, "signature");
    if (!signature || platform::stringMember(*signature, "decision") != "approve") return false;
    const Json* signedRequest = objectMember(*approval, "signed");
    if (!signedRequest) return false;
    auto v = signedRequest->find("v");
    if (v == signedRequest->end() || !v->is_number_integer() || v->get<std::int64_t>() != 3) return false;
    const auto action = platform::stringMember(*signedRequest, "action");
    return action && remoteKindOf(*action) == RemoteKind::script;
}

// The process id of an unfinished run, when the run file holds one that fits.
std::optional<int> runPid(const Json& run) {
    auto pid = run.find("pid");
    if (pid == run.end() || !pid->is_number_integer()) return std::nullopt;
    if (pid->is_number_unsigned()) {
        const auto value = pid->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(INT_MAX)) return std::nullopt;
        return static_cast<int>(value);
    }
    const auto value = pid->get<std::int64_t>();
    if (value < INT_MIN || value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

Environment environment(const Environment& env) {
    Environment out;
    out["PATH"] = "/usr/bin:/bin:/usr/sbin:/sbin";
    const auto lang = env.find("LANG");
    out["LANG"] = lang != env.end() ? lang->second : "en_US.UTF-8";
    for (const char* name : {"HOME", "USER", "LOGNAME", "TMPDIR", "OSTREL_HOME"}) {
        const auto found = env.find(name);
        if (found != env.end() && !found->second.empty()) out[name] = found->second;
    }
    return out;
}

Environment currentEnvironment() {
    Environment out;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals == std::string::npos) continue;
        out.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return out;
}

std::vector<std::string> runArguments(const std::string& id) { return {"remote-script-run", "--id", id}; }
std::vector<std::string> publishArguments(const std::string& id) { return {"remote-publish", "--id", id}; }

bool publish(const fs::path& helper, const std::string& id, const Environment& env) {
    return run(helper, publishArguments(id), std::nullopt, env).has_value();
}

Runner runner(const fs::path& helper, const Environment& env) {
    return [helper, env](const std::string& id, const std::string& text, const RemoteScriptText::Parsed&) {
        publish(helper, id, env);
        const auto output = run(helper, runArguments(id), text, env);
        if (!output) {
            RemoteScriptOutcome refused;
            refused.result = "refused";
            refused.why = "Quellit could not start its runner";
            return refused;
        }
        return RemoteScriptOutcome::fromRunnerJSON(lastLine(*output));
    };
}

std::vector<std::string> due(const ApprovalFiles& files) {
    const auto text = platform::readFile(files.tasksURL());
    if (!text) return {};
    const auto tasks = platform::parseJson(*text);
    if (!tasks || !tasks->is_array()) return {};
    if (!std::all_of(tasks->begin(), tasks->end(), [](const Json& task) { return task.is_object(); })) return {};
    std::vector<std::string> ids;
    for (const auto& task : *tasks) {
        if (isDue(task)) ids.push_back(*platform::stringMember(task, "id"));
    }
    return ids;
}

std::vector<std::string> tick(const ApprovalFiles& files, const RemoteRuleWriter& writer, const Runner& runner,
                              const Publish& publish, platform::TimePoint now, bool released) {
    if (!released) return {};
    const RemoteApply::ScriptRunner recordThenRun = [&](const std::string& id, const std::string& text,
                                                        const RemoteScriptText::Parsed& parsed) {
        RemoteAuditEntry running;
        running.id = id;
        running.kind = "script";
        running.result = "running";
        running.at = SignedApproval::stamp(platform::Clock::now());
        running.scriptSha256 = parsed.sha256;
        RemoteApply::append(running, files);
        return runner(id, text, parsed);
    };
    std::vector<std::string> handled;
    for (const std::string& id : due(files)) {
        const auto result = RemoteApply::process(id, files, writer, {}, now, true, recordThenRun, false);
        using Kind = RemoteApply::Result::Kind;
        if (result.kind == Kind::script || result.kind == Kind::refused) {
            handled.push_back(id);
            publish(id);
        }
    }
    reconcile(files, {}, publish, now);
    return handled;
}

bool processAlive(int pid) {
    if (pid <= 0) return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

std::vector<std::string> reconcile(const ApprovalFiles& files, const std::set<std::string>& inFlight,
                                   const Publish& publish, platform::TimePoint now, const Alive& alive) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(RemoteApply::dir(files) / "claims", error), end; !error && it != end;
         it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    if (error) return {};
    std::sort(names.begin(), names.end());

    const std::vector<RemoteAuditEntry> log = RemoteApply::readLog(files);
    std::vector<std::string> settled;
    for (const std::string& name : names) {
        if (inFlight.count(name) || !RemoteRuleWriter::isPlainId(name)) continue;
        const auto last = std::find_if(log.rbegin(), log.rend(), [&](const RemoteAuditEntry& e) { return e.id == name; });
        if (last == log.rend() || last->result != "running") continue;

        RemoteAuditEntry entry = *last;
        std::optional<Json> run;
        if (const auto text = platform::readFile(RemoteApply::dir(files) / "runs" / (name + ".json"))) {
            run = platform::parseJson(*text);
            if (run && !run->is_object()) run.reset();
        }
        const auto state = run ? platform::stringMember(*run, "state") : std::nullopt;
        if (state && *state != "claimed" && *state != "running") {
            const auto outcome = RemoteScriptOutcome::fromRunnerJSON(platform::writeJson(*run, platform::JsonLayout::Compact));
            entry.result = outcome.result;
            entry.exit = outcome.exit;
            entry.durationMs = outcome.durationMs;
            entry.output = outcome.output;
            entry.dropped = outcome.dropped;
            entry.hidden = outcome.hidden;
            entry.why = outcome.why;
            entry.outputSha256 = outcome.output ? std::optional(SignedApproval::sha256Hex(*outcome.output)) : std::nullopt;
        } else if (const auto pid = run ? runPid(*run) : std::nullopt; pid && alive(*pid)) {
            continue;
        } else {
            entry.result = "interrupted";
            entry.why = interruptedWhy;
        }
        entry.at = SignedApproval::stamp(now);
        entry.signature.reset();
        entry.payload.reset();
        RemoteApply::append(entry, files);
        publish(name);
        settled.push_back(name);
    }
    return settled;
}

}  // namespace ApprovalCore::RemoteScriptJobs
