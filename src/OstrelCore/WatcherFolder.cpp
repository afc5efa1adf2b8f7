#include "OstrelCore/WatcherFolder.h"

#include "platform/PrivateFile.h"

#include <cerrno>
#include <set>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>

namespace OstrelCore {

namespace fs = std::filesystem;

namespace {

// The content modification time, to the nanosecond, of the file a name leads to.
std::optional<platform::TimePoint> modificationTime(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    const auto sinceEpoch = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    return platform::TimePoint(std::chrono::duration_cast<platform::Clock::duration>(sinceEpoch));
}

}  // namespace

WatcherFolder::WatcherFolder(fs::path url) : url_(std::move(url)) {}

std::vector<WatcherBeat> WatcherFolder::beats(platform::TimePoint now) {
    std::error_code error;
    fs::directory_iterator listing(url_, error);
    if (error) {
        cache_.clear();
        return {};
    }

    std::vector<WatcherBeat> result;
    std::set<std::string> seen;
    for (const fs::directory_iterator end; listing != end; listing.increment(error)) {
        const fs::path& path = listing->path();
        const std::string name = path.filename().string();
        if (name.empty() || name.front() == '.') continue;
        if (path.extension() != ".json") continue;

        const auto mtime = modificationTime(path);
        if (!mtime) continue;
        if (!(platform::secondsBetween(*mtime, now) < horizon_)) continue;
        seen.insert(name);

        const auto cached = cache_.find(name);
        if (cached != cache_.end() && cached->second.mtime == *mtime) {
            if (cached->second.beat) result.push_back(*cached->second.beat);
            continue;
        }

        // Only regular files are read: opening a pipe or a device would stall the poll.
        std::optional<WatcherBeat> beat;
        std::error_code kindError;
        if (fs::is_regular_file(path, kindError)) {
            if (const auto bytes = platform::readFile(path)) beat = WatcherBeat::read(*bytes);
        }
        cache_[name] = Reading{*mtime, beat};
        if (beat) result.push_back(*beat);
    }
    if (error) {
        // A listing that broke off midway cannot tell which files are gone.
        cache_.clear();
        return {};
    }

    std::erase_if(cache_, [&](const auto& entry) { return !seen.contains(entry.first); });
    return result;
}

bool WatcherFolder::pidAlive(int32_t pid) {
    if (pid <= 0) return false;
    if (::kill(pid, 0) == 0) return true;
    return errno == EPERM;
}

std::optional<int64_t> WatcherFolder::freeBytes(const fs::path& path) {
    struct statvfs volume {};
    if (::statvfs(path.c_str(), &volume) != 0) return std::nullopt;
    return static_cast<int64_t>(volume.f_bavail) * static_cast<int64_t>(volume.f_frsize);
}

}  // namespace OstrelCore
