#include "OstrelCore/ISO8601.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace OstrelCore::ISO8601 {
namespace {

struct Cache {
    std::mutex lock;
    std::unordered_map<std::string, std::optional<platform::TimePoint>> entries;
};

// Never destroyed: threads that are still reading stamps while the process exits must not
// meet a destroyed map.
Cache& cache() {
    static Cache* shared = new Cache;
    return *shared;
}

std::atomic<std::size_t> parses{0};

}  // namespace

std::string now(platform::TimePoint time) { return platform::stampMillis(time); }

std::optional<platform::TimePoint> date(std::string_view text) {
    Cache& shared = cache();
    const std::string key(text);
    {
        std::lock_guard guard(shared.lock);
        if (auto found = shared.entries.find(key); found != shared.entries.end()) return found->second;
    }
    // Parsing runs outside the lock; two threads that miss on the same text both parse it and
    // store the same answer.
    parses.fetch_add(1, std::memory_order_relaxed);
    std::optional<platform::TimePoint> result = platform::parseStampFractional(text);
    if (!result) result = platform::parseStampPlain(text);
    {
        std::lock_guard guard(shared.lock);
        if (shared.entries.size() > cacheLimit) shared.entries.clear();
        shared.entries.insert_or_assign(key, result);
    }
    return result;
}

bool isAfter(std::string_view a, const std::optional<std::string>& b) {
    if (!b || b->empty()) return true;
    const auto first = date(a);
    const auto second = date(*b);
    if (first && second) return *first > *second;
    return a != std::string_view(*b) && a > std::string_view(*b);
}

std::size_t cacheCount() {
    std::lock_guard guard(cache().lock);
    return cache().entries.size();
}

std::size_t parseCount() { return parses.load(std::memory_order_relaxed); }

void clearCache() {
    std::lock_guard guard(cache().lock);
    cache().entries.clear();
}

}  // namespace OstrelCore::ISO8601
