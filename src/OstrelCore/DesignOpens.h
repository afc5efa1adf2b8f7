#pragma once
// When the person first opened each design link, and whether the note about private links was
// shown, kept in the user defaults. The opened record is a dictionary from link text to seconds
// since 1970, capped at 200 links so the stored value stays small.
#include "platform/Json.h"
#include "platform/Time.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace OstrelCore {

class DesignOpens {
public:
    // The user-defaults store as far as these records need it: JSON values by key.
    class Defaults {
    public:
        virtual ~Defaults() = default;
        virtual std::optional<platform::Json> value(const std::string& key) const = 0;
        virtual void set(const std::string& key, platform::Json value) = 0;
    };

    static constexpr const char* key = "designCard.opened.v1";
    static constexpr const char* seenKey = "designCard.privateNoteSeen.v1";
    static constexpr std::size_t limit = 200;

    explicit DesignOpens(Defaults& defaults) : defaults_(defaults) {}

    // Absent for an absent link or one never opened.
    std::optional<platform::TimePoint> openedAt(const std::optional<std::string>& url);
    // The first opening of the link: an earlier recorded one, else `at`, now stored. Past 200
    // links the oldest are forgotten, possibly the new one itself. An absent link stores nothing.
    std::optional<platform::TimePoint> record(const std::optional<std::string>& url, platform::TimePoint at);

    bool privateNoteNeeded() const;
    void privateNoteShown();

private:
    platform::Json opened() const;

    Defaults& defaults_;
    // Held around every read-modify-write of the opened dictionary, so openings recorded from
    // several threads never lose each other's entries.
    std::mutex lock_;
};

// Defaults kept as one JSON object in a file, replaced atomically on every change under the
// file's lock ("<file>.lock"), which every process that changes the file takes. A file that is
// missing or not a JSON object reads as empty. `set` throws platform::LockError when the lock
// stays busy for `lockWait`.
class DefaultsFile final : public DesignOpens::Defaults {
public:
    static constexpr std::chrono::milliseconds lockWait{5000};

    explicit DefaultsFile(std::filesystem::path file) : file_(std::move(file)) {}
    std::optional<platform::Json> value(const std::string& key) const override;
    void set(const std::string& key, platform::Json value) override;

private:
    platform::Json read() const;
    std::filesystem::path file_;
    mutable std::mutex lock_;
};

}  // namespace OstrelCore
