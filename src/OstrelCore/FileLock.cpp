#include "OstrelCore/FileLock.h"

#include <chrono>
#include <string>
#include <unordered_map>

namespace OstrelCore::FileLock {
namespace {

// Nested holds per lock file, for this thread only; only its own thread reads or writes it.
thread_local std::unordered_map<std::string, int> holds;

// The full path of the lock file, so that one file named relatively and absolutely is one lock.
std::string keyFor(const fs::path& target) {
    std::error_code error;
    fs::path full = fs::absolute(lockURL(target), error);
    if (error) full = lockURL(target);
    return "ostrel.filelock." + full.lexically_normal().string();
}

std::chrono::milliseconds millisecondsOf(double seconds) {
    if (!(seconds > 0)) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0 + 0.5));
}

}  // namespace

fs::path lockURL(const fs::path& target) { return platform::FileLock::lockPathFor(target); }

Hold acquire(const fs::path& target, double wait) {
    try {
        return std::make_unique<platform::FileLock>(target, millisecondsOf(wait), platform::LockPolling::RandomBackoff);
    } catch (const platform::LockError&) {
        return nullptr;
    }
}

void release(Hold hold) { hold.reset(); }

int holdCount(const fs::path& target) {
    const auto found = holds.find(keyFor(target));
    return found == holds.end() ? 0 : found->second;
}

namespace detail {

Scope::Scope(const fs::path& target, double wait) : key_(keyFor(target)) {
    if (const auto found = holds.find(key_); found != holds.end()) {
        previous_ = found->second;
        found->second = previous_ + 1;
        held_ = true;
        return;
    }
    lock_ = acquire(target, wait);
    if (!lock_) return;
    holds[key_] = 1;
    held_ = true;
}

Scope::~Scope() {
    if (!held_) return;
    if (previous_ > 0) {
        holds[key_] = previous_;
        return;
    }
    holds.erase(key_);
    release(std::move(lock_));
}

}  // namespace detail

}  // namespace OstrelCore::FileLock
