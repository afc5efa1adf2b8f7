#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <thread>

namespace platform {

fs::path FileLock::lockPathFor(const fs::path& target) {
    fs::path lock = target;
    lock += ".lock";
    return lock;
}

FileLock::FileLock(const fs::path& target, std::chrono::milliseconds wait, LockPolling polling) {
    const fs::path lockPath = lockPathFor(target);
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) throw LockError(LockError::Kind::CannotOpen, "could not open " + lockPath.string());
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::minstd_rand random(static_cast<unsigned>(::getpid()) ^
                            static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            // A file system without lock support never frees up; waiting would only delay the refusal.
            ::close(fd_);
            fd_ = -1;
            throw LockError(LockError::Kind::CannotOpen, "could not lock " + lockPath.string());
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd_);
            fd_ = -1;
            throw LockError(LockError::Kind::Busy, target.filename().string() + " is busy; try again");
        }
        const auto pause = polling == LockPolling::Every5Milliseconds
                               ? std::chrono::milliseconds(5)
                               : std::chrono::milliseconds(2 + random() % 7);
        std::this_thread::sleep_for(pause);
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

}  // namespace platform
