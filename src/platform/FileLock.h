#pragma once
// An exclusive advisory lock on "<file>.lock", shared by every process of this user.
#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace platform {

namespace fs = std::filesystem;

class LockError : public std::runtime_error {
public:
    enum class Kind { CannotOpen, Busy };
    LockError(Kind kind, const std::string& sentence) : std::runtime_error(sentence), kind(kind) {}
    Kind kind;
};

// How a waiting lock polls: every 5 milliseconds, or after a random 2 to 8 milliseconds.
enum class LockPolling { Every5Milliseconds, RandomBackoff };

class FileLock {
public:
    // Opens (creating it with mode 0600, closed on exec) the lock file "<target>.lock" and
    // takes an exclusive lock on it. The first try comes before any look at the deadline, so
    // a wait of zero makes exactly one try. Throws LockError: "could not open <lock path>",
    // "could not lock <lock path>" (the file system refuses locks; no waiting) or
    // "<target name> is busy; try again".
    FileLock(const fs::path& target, std::chrono::milliseconds wait,
             LockPolling polling = LockPolling::Every5Milliseconds);
    ~FileLock();

    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    static fs::path lockPathFor(const fs::path& target);

private:
    int fd_ = -1;
};

}  // namespace platform
