#pragma once
// The beats of one watchers folder, read through a cache that spares files whose modification
// time has not changed, and the two questions about this computer that the listener rules ask:
// whether a process lives and how much room is left on a volume.
#include "OstrelCore/WatcherBeat.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

// Not synchronised: one owner lists from one thread at a time. An owner that polls keeps one
// instance per folder for as long as it polls, so that unchanged files are not read again.
class WatcherFolder {
public:
    explicit WatcherFolder(std::filesystem::path url);

    const std::filesystem::path& url() const { return url_; }

    // Files not modified within this many seconds are ignored (six hours to begin with).
    double horizon() const { return horizon_; }
    void setHorizon(double seconds) { horizon_ = seconds; }

    // The beats of the folder's visible "*.json" files modified within the horizon before `now`,
    // in the order of the listing (neither sorted nor merged). A folder that cannot be listed
    // gives none and empties the cache. Never fails.
    std::vector<WatcherBeat> beats(platform::TimePoint now);

    // Whether a process with this id exists; a process of another user counts. Ids of 0 or less
    // are never alive (no signal ever goes to a process group).
    static bool pidAlive(int32_t pid);

    // The bytes that an ordinary user may still write on the volume that holds `path`; absent
    // when the file system does not say.
    static std::optional<int64_t> freeBytes(const std::filesystem::path& path);

private:
    struct Reading {
        platform::TimePoint mtime;
        std::optional<WatcherBeat> beat;  // absent: the file held no beat
    };

    std::filesystem::path url_;
    std::map<std::string, Reading> cache_;  // by file name
    double horizon_ = 21600;
};

}  // namespace OstrelCore
