#include "ApprovalCore/WorkModeRepoContext.h"

#include "ApprovalCore/WorkModeHashing.h"
#include "platform/Pattern.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace ApprovalCore {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* gitPath = "/usr/bin/git";
constexpr std::int64_t smallFileMax = 65'536;

// Settings that would let a repository's own configuration start a program during a run that
// only reads: a file-system monitor, hooks, a pager, an external diff. They are passed on the
// command line, which outranks every configuration file. `git config` itself starts none of
// these, and settings given this way would show in its answers as if the folder had them, so
// configuration queries run without them.
const std::vector<std::string> programsOff = {
    "-c", "core.fsmonitor=false", "-c", "core.hooksPath=/dev/null", "-c", "core.pager=cat", "-c", "diff.external=",
};

struct Pipe {
    int read = -1;
    int write = -1;
    ~Pipe() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
};

// Stops the child and anything it started in its process group, then reaps it.
void stop(pid_t pid) {
    ::kill(-pid, SIGTERM);
    ::kill(pid, SIGTERM);
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

std::int32_t exitStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Reads the pipe to its end, or until the deadline; false when the deadline came first or
// the pipe failed.
bool readToEnd(int fd, Clock::time_point deadline, std::string& out) {
    char buffer[65'536];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        struct pollfd ready {fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left));
        if (polled < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (polled == 0) return false;
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        if (count == 0) return true;
        out.append(buffer, static_cast<size_t>(count));
    }
}

bool isKind(const std::string& path, mode_t kind) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && (status.st_mode & S_IFMT) == kind;
}

bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// A regular file (never a link) of at most 65,536 bytes, parsed as a JSON object.
std::optional<platform::Json> smallJsonObject(const std::string& path) {
    const auto bytes = WorkMode::readRegular(path, smallFileMax, false);
    if (!bytes) return std::nullopt;
    auto json = platform::parseJson(std::string(bytes->begin(), bytes->end()));
    if (!json || !json->is_object()) return std::nullopt;
    return json;
}

const platform::Pattern& plainNamePattern() {
    static const platform::Pattern pattern("^[A-Za-z0-9._-]+$");
    return pattern;
}

std::string memoKey(const std::string& folder, const std::vector<std::string>& arguments) {
    std::string key = folder;
    for (const std::string& argument : arguments) {
        key += '\0';
        key += argument;
    }
    return key;
}

}  // namespace

const std::string WorkModeRepoContext::failed = std::string(1, '\0') + "git-failed";

WorkModeRepoContext::WorkModeRepoContext(std::string home, GitConfig gitConfig, std::optional<Git> git,
                                         VercelLink vercelLink)
    : home(std::move(home)), gitConfig(std::move(gitConfig)), git(std::move(git)), vercelLink(std::move(vercelLink)) {
    if (!this->git) this->git = gitRunner(this->home);
    if (!this->vercelLink) this->vercelLink = &WorkModeRepoContext::readVercelLink;
}

std::optional<WorkModeRepoContext> WorkModeRepoContext::system() {
    std::string home = platform::userHome().string();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return forHome(home);
}

WorkModeRepoContext WorkModeRepoContext::forHome(const std::string& home) {
    const Git runner = gitRunner(home);
    return WorkModeRepoContext(home, gitConfigQuery(runner), runner, &WorkModeRepoContext::readVercelLink);
}

std::string WorkModeRepoContext::expand(const std::string& path) const {
    if (path.rfind("~/", 0) == 0) return home + "/" + path.substr(2);
    return path;
}

WorkModeRepoContext::Invocation WorkModeRepoContext::gitInvocation(const std::string& home, const std::string& folder,
                                                                   const std::vector<std::string>& arguments) {
    Invocation invocation;
    invocation.executable = gitPath;
    invocation.arguments = {"--no-pager"};
    if (arguments.empty() || arguments.front() != "config") {
        invocation.arguments.insert(invocation.arguments.end(), programsOff.begin(), programsOff.end());
    }
    invocation.arguments.push_back("-C");
    invocation.arguments.push_back(folder);
    invocation.arguments.insert(invocation.arguments.end(), arguments.begin(), arguments.end());
    invocation.environment = {
        {"HOME", home},
        {"PATH", "/usr/bin:/bin"},
        {"GIT_CONFIG_NOSYSTEM", "1"},
        {"GIT_TERMINAL_PROMPT", "0"},
    };
    return invocation;
}

WorkModeRepoContext::Git WorkModeRepoContext::gitRunner(const std::string& home) {
    return [home](const std::string& folder, const std::vector<std::string>& arguments) {
        const Invocation invocation = gitInvocation(home, folder, arguments);
        return run(invocation.executable, invocation.arguments, invocation.environment, timeout);
    };
}

WorkModeRepoContext::GitConfig WorkModeRepoContext::gitConfigQuery(const Git& runner) {
    return [runner](const std::string& folder, const std::vector<std::string>& arguments) -> std::optional<std::string> {
        std::vector<std::string> full = {"config", "--no-includes"};
        full.insert(full.end(), arguments.begin(), arguments.end());
        const auto result = runner(folder, full);
        if (!result) return failed;
        if (result->status == 1) return std::nullopt;
        if (result->status != 0) return failed;
        if (result->out.empty()) return std::nullopt;
        return result->out;
    };
}

std::optional<GitRun> WorkModeRepoContext::run(const std::string& executable, const std::vector<std::string>& arguments,
                                               const std::map<std::string, std::string>& environment, double timeout) {
    Pipe output;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    output.read = ends[0];
    output.write = ends[1];

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output.write, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // A process group of its own, so that stopping it also stops what it started; default
    // signal handling and no blocked signals, whatever this process has set.
    sigset_t noSignals;
    sigset_t allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argumentTexts;
    argumentTexts.push_back(executable);
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argumentTexts) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> environmentTexts;
    for (const auto& [name, value] : environment) environmentTexts.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& text : environmentTexts) envp.push_back(text.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const auto launched = Clock::now();
    const int spawned = ::posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return std::nullopt;
    ::close(output.write);
    output.write = -1;

    const auto deadline =
        launched + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
    std::string bytes;
    if (!readToEnd(output.read, deadline, bytes)) {
        stop(pid);
        return std::nullopt;
    }
    // The output has ended; the child must also exit before the deadline.
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return GitRun{exitStatus(status), platform::trimWhitespaceAndNewlines(platform::utf8(platform::scalars(bytes)))};
        }
        if (done < 0 && errno != EINTR) return std::nullopt;
        if (Clock::now() >= deadline) {
            stop(pid);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::optional<std::string> WorkModeRepoContext::readVercelLink(const std::string& folder) {
    const std::string directory = WorkMode::standardizedPath(folder);
    const std::string linkFolder = directory + "/.vercel";
    if (!isKind(directory, S_IFDIR) || !isKind(linkFolder, S_IFDIR)) return std::nullopt;

    const auto project = smallJsonObject(linkFolder + "/project.json");
    if (!project) return std::nullopt;
    const auto orgId = project->find("orgId");
    const auto projectId = project->find("projectId");
    if (orgId == project->end() || projectId == project->end() || !orgId->is_string() || !projectId->is_string()) {
        return std::nullopt;
    }
    const std::string org = orgId->get<std::string>();
    const std::string id = projectId->get<std::string>();
    if (!plainNamePattern().matchesWhole(org) || !plainNamePattern().matchesWhole(id)) return std::nullopt;

    // A monorepo link anywhere up to the root means the folder may deploy another project.
    std::string place = directory;
    while (true) {
        if (exists((place == "/" ? "" : place) + "/.vercel/repo.json")) return std::nullopt;
        if (place == "/" || place.empty()) break;
        const auto slash = place.rfind('/');
        place = slash == 0 || slash == std::string::npos ? "/" : place.substr(0, slash);
    }

    for (const char* name : {"vercel.json", "now.json"}) {
        const std::string path = directory + "/" + name;
        if (!exists(path)) continue;
        const auto settings = smallJsonObject(path);
        if (!settings) return std::nullopt;
        for (const char* key : {"scope", "orgId", "projectId"}) {
            if (settings->contains(key)) return std::nullopt;
        }
    }
    return org + "/" + id;
}

struct WorkModeRepoMemo::Record {
    std::mutex lock;
    std::map<std::string, std::optional<std::string>> config;
    std::map<std::string, std::optional<GitRun>> runs;
    std::map<std::string, std::optional<std::string>> links;
};

WorkModeRepoMemo::WorkModeRepoMemo() : record_(std::make_shared<Record>()) {}

WorkModeRepoContext WorkModeRepoMemo::recording(const WorkModeRepoContext& context) const {
    const auto record = record_;
    // The wrapped question runs outside the lock, so two threads asking the same question both
    // run it and the later answer stays.
    auto gitConfig = [record, ask = context.gitConfig](const std::string& folder,
                                                       const std::vector<std::string>& arguments) {
        auto answer = ask(folder, arguments);
        std::lock_guard<std::mutex> guard(record->lock);
        record->config[memoKey(folder, arguments)] = answer;
        return answer;
    };
    auto git = [record, ask = context.git](const std::string& folder, const std::vector<std::string>& arguments) {
        std::optional<GitRun> answer = ask ? (*ask)(folder, arguments) : std::nullopt;
        std::lock_guard<std::mutex> guard(record->lock);
        record->runs[memoKey(folder, arguments)] = answer;
        return answer;
    };
    auto vercelLink = [record, ask = context.vercelLink](const std::string& folder) {
        auto answer = ask(folder);
        std::lock_guard<std::mutex> guard(record->lock);
        record->links[folder] = answer;
        return answer;
    };
    return WorkModeRepoContext(context.home, gitConfig, WorkModeRepoContext::Git(git), vercelLink);
}

WorkModeRepoContext WorkModeRepoMemo::replaying(const std::string& home) const {
    const auto record = record_;
    auto gitConfig = [record](const std::string& folder,
                              const std::vector<std::string>& arguments) -> std::optional<std::string> {
        std::lock_guard<std::mutex> guard(record->lock);
        const auto found = record->config.find(memoKey(folder, arguments));
        return found == record->config.end() ? std::optional<std::string>(WorkModeRepoContext::failed) : found->second;
    };
    auto git = [record](const std::string& folder, const std::vector<std::string>& arguments) -> std::optional<GitRun> {
        std::lock_guard<std::mutex> guard(record->lock);
        const auto found = record->runs.find(memoKey(folder, arguments));
        return found == record->runs.end() ? std::nullopt : found->second;
    };
    auto vercelLink = [record](const std::string& folder) -> std::optional<std::string> {
        std::lock_guard<std::mutex> guard(record->lock);
        const auto found = record->links.find(folder);
        return found == record->links.end() ? std::nullopt : found->second;
    };
    return WorkModeRepoContext(home, gitConfig, WorkModeRepoContext::Git(git), vercelLink);
}

}  // namespace ApprovalCore
