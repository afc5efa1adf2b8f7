#include "OstrelCore/DesignOpens.h"

#include "platform/FileLock.h"
#include "platform/Log.h"
#include "platform/PrivateFile.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace OstrelCore {

namespace {

double secondsSince1970(platform::TimePoint time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

platform::TimePoint fromSeconds(double seconds) {
    return platform::TimePoint(
        std::chrono::round<platform::Clock::duration>(std::chrono::duration<double>(seconds)));
}

}  // namespace

platform::Json DesignOpens::opened() const {
    const auto stored = defaults_.value(key);
    if (!stored || !stored->is_object()) return platform::Json::object();
    for (const auto& [link, seconds] : stored->items()) {
        if (!seconds.is_number()) return platform::Json::object();
    }
    return *stored;
}

std::optional<platform::TimePoint> DesignOpens::openedAt(const std::optional<std::string>& url) {
    if (!url) return std::nullopt;
    std::lock_guard guard(lock_);
    const auto dictionary = opened();
    const auto found = dictionary.find(*url);
    if (found == dictionary.end()) return std::nullopt;
    return fromSeconds(found->get<double>());
}

std::optional<platform::TimePoint> DesignOpens::record(const std::optional<std::string>& url, platform::TimePoint at) {
    if (!url) return std::nullopt;
    std::lock_guard guard(lock_);
    auto dictionary = opened();
    if (const auto found = dictionary.find(*url); found != dictionary.end()) return fromSeconds(found->get<double>());
    dictionary[*url] = secondsSince1970(at);
    if (dictionary.size() > limit) {
        std::vector<std::pair<double, std::string>> byTime;
        for (const auto& [link, seconds] : dictionary.items()) byTime.emplace_back(seconds.get<double>(), link);
        std::sort(byTime.begin(), byTime.end());
        const auto excess = dictionary.size() - limit;
        for (std::size_t i = 0; i < excess; ++i) dictionary.erase(byTime[i].second);
    }
    defaults_.set(key, std::move(dictionary));
    return at;
}

bool DesignOpens::privateNoteNeeded() const {
    const auto seen = defaults_.value(seenKey);
    return !(seen && seen->is_boolean() && seen->get<bool>());
}

void DesignOpens::privateNoteShown() { defaults_.set(seenKey, true); }

platform::Json DefaultsFile::read() const {
    const auto text = platform::readFile(file_);
    if (!text) return platform::Json::object();
    auto json = platform::parseJson(*text);
    if (!json || !json->is_object()) return platform::Json::object();
    return *json;
}

std::optional<platform::Json> DefaultsFile::value(const std::string& key) const {
    std::lock_guard guard(lock_);
    const auto values = read();
    const auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return *found;
}

void DefaultsFile::set(const std::string& key, platform::Json value) {
    std::lock_guard guard(lock_);
    // Other processes keep their own keys in the same file: the file's lock spans the read and
    // the write, so that no one's key is lost to another's write.
    platform::ensurePrivateDirectory(file_.parent_path());
    const platform::FileLock fileLock(file_, lockWait);
    // A file that no longer reads as an object would be replaced by one holding a single key:
    // keep what it held aside first.
    if (const auto text = platform::readFile(file_)) {
        const auto json = platform::parseJson(*text);
        if (!json || !json->is_object()) {
            const auto aside = platform::keepDamagedAside(file_, platform::stampMillis(platform::Clock::now()));
            platform::log::error("defaults", "user defaults " + file_.string() + " were damaged; kept as " +
                                                         aside.string() + " and started afresh");
        }
    }
    auto values = read();
    values[key] = std::move(value);
    platform::writeFileAtomically(file_, platform::writeJson(values));
}

}  // namespace OstrelCore
