#pragma once
// Serialises read-modify-write cycles of one file across processes and threads with an
// exclusive lock on "<file>.lock" beside it. A thread that already holds the lock of a file
// may take it again without waiting on itself, so locked operations nest.
#include "platform/FileLock.h"
#include "platform/Time.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace OstrelCore::FileLock {

namespace fs = std::filesystem;

// The customary wait, in seconds.
inline constexpr double defaultWait = 5;

// "<target>.lock" in the target's folder.
fs::path lockURL(const fs::path& target);

// An open, locked lock file; the lock goes with the object.
using Hold = std::unique_ptr<platform::FileLock>;

// Takes the target's lock, trying at once and then after random pauses of 2 to 8 ms until
// `wait` seconds have passed. Null when the lock stayed busy, when the lock file cannot be
// opened (its folder is missing, for example) or when the file system refuses locks; the
// last two answer at once.
Hold acquire(const fs::path& target, double wait);
void release(Hold hold);

// How many nested holds this thread has on the target's lock; 0 when it holds none.
int holdCount(const fs::path& target);

namespace detail {

// One hold of a `with` call: either the thread's first hold, which owns the lock, or a
// nested one, which only counts. Leaving the scope undoes exactly what entering it did.
class Scope {
public:
    Scope(const fs::path& target, double wait);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    bool held() const { return held_; }

private:
    std::string key_;
    Hold lock_;
    int previous_ = 0;
    bool held_ = false;
};

}  // namespace detail

// Runs `body` while this thread holds the target's lock and answers its value; absent (false
// for a body without a value) when the lock was not obtained within `wait`, in which case the
// body does not run. An error of the body passes out after the lock has been released.
template <class Body>
auto with(const fs::path& target, double wait, Body&& body) {
    using Result = std::invoke_result_t<Body&>;
    detail::Scope scope(target, wait);
    if constexpr (std::is_void_v<Result>) {
        if (!scope.held()) return false;
        body();
        return true;
    } else {
        if (!scope.held()) return std::optional<Result>();
        return std::optional<Result>(body());
    }
}

}  // namespace OstrelCore::FileLock
