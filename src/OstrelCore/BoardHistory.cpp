#include "OstrelCore/BoardHistory.h"

#include "OstrelCore/AtomicFile.h"
#include "OstrelCore/ISO8601.h"
#include "platform/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace OstrelCore {
namespace BoardHistory {
namespace {

// Tries this many later milliseconds before giving up on a free name.
constexpr int freeNameTries = 1000;

// The instant of a stamp made by stampFor, to find the next millisecond's stamp.
std::optional<platform::TimePoint> instantOf(std::string_view stamp) {
    if (stamp.size() != 19 || stamp[8] != 'T' || stamp[18] != 'Z') return std::nullopt;
    std::string text;
    text.append(stamp.substr(0, 4)).append("-").append(stamp.substr(4, 2)).append("-").append(stamp.substr(6, 2));
    text.append("T").append(stamp.substr(9, 2)).append(":").append(stamp.substr(11, 2)).append(":");
    text.append(stamp.substr(13, 2)).append(".").append(stamp.substr(15, 3)).append("Z");
    return platform::parseStampFractional(text);
}

// A stamp that is not of our own format still gets a free name, by a counted suffix.
std::string nextStamp(std::string_view base, int attempt) {
    if (const auto instant = instantOf(base)) {
        return stampFor(*instant + std::chrono::milliseconds(attempt));
    }
    return std::string(base) + "." + std::to_string(attempt);
}

fs::path temporaryFor(const fs::path& folder) {
    static thread_local std::mt19937 random{std::random_device{}()};
    return folder / (".snapshot." + std::to_string(::getpid()) + "." + std::to_string(random()) + ".tmp");
}

}  // namespace

std::string stampFor(platform::TimePoint time) {
    std::string stamp = ISO8601::now(time);
    std::erase_if(stamp, [](char c) { return c == '-' || c == ':' || c == '.'; });
    return stamp;
}

std::string nameFor(std::string_view stamp, std::string_view origin) {
    return std::string(stamp) + "-" + std::string(origin) + ".json";
}

void write(std::string_view bytes, const fs::path& folder, std::string_view stamp, std::string_view origin) {
    try {
        AtomicFile::createPrivateFolders(folder);
    } catch (const std::exception&) {
        // The write below fails as well and says so.
    }
    const fs::path temporary = temporaryFor(folder);
    try {
        AtomicFile::writeNewFile(temporary, bytes);
        for (int attempt = 0; attempt < freeNameTries; ++attempt) {
            const fs::path target = folder / nameFor(nextStamp(stamp, attempt), origin);
            if (AtomicFile::moveInto(temporary, target, AtomicFile::Replace::Never)) return;
        }
        platform::log::warning("board", "history: no free snapshot name near " + std::string(stamp));
    } catch (const std::exception& error) {
        platform::log::warning("board", std::string("history: snapshot not kept: ") + error.what());
    }
    std::error_code ignored;
    fs::remove(temporary, ignored);
}

void writeLinked(int file, std::string_view bytes, const fs::path& folder, std::string_view stamp,
                 std::string_view origin) {
    try {
        AtomicFile::createPrivateFolders(folder);
    } catch (const std::exception&) {
        // The write below fails as well and says so.
    }
    // Only a private file of ours with no other name may become a snapshot as it is; any other
    // is copied, so that every snapshot is private and nothing else can write into it.
    struct stat info {};
    const bool linkable = file >= 0 && ::fstat(file, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
                          (info.st_mode & 077) == 0 && info.st_uid == ::geteuid() &&
                          static_cast<std::uint64_t>(info.st_size) == bytes.size();
    // The open file's entry in /proc names the file itself, even once board.json names another.
    const std::string source = "/proc/self/fd/" + std::to_string(file);
    for (int attempt = 0; linkable && attempt < freeNameTries; ++attempt) {
        const fs::path target = folder / nameFor(nextStamp(stamp, attempt), origin);
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
        if (errno != EEXIST) break;
    }
    write(bytes, folder, stamp, origin);
}

void prune(const fs::path& folder, std::size_t keep) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name.size() >= 5 && name.ends_with(".json")) names.push_back(std::move(name));
    }
    if (names.size() <= keep) return;
    std::sort(names.begin(), names.end());
    const std::size_t doomed = names.size() - keep;
    for (std::size_t i = 0; i < doomed; ++i) {
        std::error_code ignored;  // another writer may have deleted it already
        fs::remove(folder / names[i], ignored);
    }
}

}  // namespace BoardHistory

namespace MacHistory {
namespace {

// A serial queue: one worker thread, started when work arrives and ended when none is left,
// so that no thread outlives the work (or is copied half-way by a fork).
class SerialQueue {
public:
    void enqueue(std::function<void()> task) {
        std::lock_guard guard(lock_);
        tasks_.push_back(std::move(task));
        if (running_) return;
        running_ = true;
        std::thread([this] { work(); }).detach();
    }

private:
    void work() {
        while (true) {
            std::function<void()> task;
            {
                std::lock_guard guard(lock_);
                if (tasks_.empty()) {
                    running_ = false;
                    return;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::mutex lock_;
    std::deque<std::function<void()>> tasks_;
    bool running_ = false;
};

// Never destroyed: a prune may still be running while the process exits.
SerialQueue& queue() {
    static SerialQueue* shared = new SerialQueue;
    return *shared;
}

constexpr std::string_view origin = "app";

}  // namespace

void snapshot(std::string_view bytes, const std::filesystem::path& folder, std::string_view stamp, std::size_t keep) {
    BoardHistory::write(bytes, folder, stamp, origin);
    BoardHistory::prune(folder, keep);
}

void snapshotThenPrune(std::string_view bytes, const std::filesystem::path& folder, std::string_view stamp,
                       std::size_t keep) {
    BoardHistory::write(bytes, folder, stamp, origin);
    queue().enqueue([folder, keep] { BoardHistory::prune(folder, keep); });
}

void drain() {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    queue().enqueue([done] { done->set_value(); });
    finished.wait();
}

}  // namespace MacHistory

}  // namespace OstrelCore
