#include "OstrelCore/BoardFile.h"

#include "ApprovalCore/WorkModePreviewSwitch.h"
#include "OstrelCore/AtomicFile.h"
#include "OstrelCore/BoardHistory.h"
#include "OstrelCore/FileLock.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"

#include <unistd.h>

#include <cstdlib>
#include <random>

namespace OstrelCore {
namespace {

using platform::Json;

// Large boards are read whole; anything beyond this is not a board.
constexpr std::size_t largestBoard = 1024u * 1024u * 1024u;

const char* describe(BoardFile::FileError::Kind kind) {
    switch (kind) {
        case BoardFile::FileError::Kind::unreadable: return "unreadable";
        case BoardFile::FileError::Kind::corrupt: return "corrupt";
        case BoardFile::FileError::Kind::busy: return "busy";
    }
    return "unreadable";
}

std::uint32_t randomNumber() {
    static thread_local std::mt19937 random{std::random_device{}()};
    return static_cast<std::uint32_t>(random());
}

// "<name>.relay.<pid>.<random>.tmp" beside the target, so that a leftover names its origin.
std::filesystem::path relayPathFor(const std::filesystem::path& target) {
    return target.parent_path() / (target.filename().string() + ".relay." + std::to_string(::getpid()) + "." +
                                   std::to_string(randomNumber()) + ".tmp");
}

// Writes the bytes to a fresh relay file beside the target and answers its path. A relay
// name that is somehow taken is never reused; another random name is drawn.
std::filesystem::path writeRelay(std::string_view bytes, const std::filesystem::path& target) {
    for (int tries = 0;; ++tries) {
        const auto relay = relayPathFor(target);
        try {
            AtomicFile::writeNewFile(relay, bytes);
            return relay;
        } catch (const std::filesystem::filesystem_error& error) {
            if (error.code() != std::errc::file_exists || tries >= 8) throw;
        }
    }
}

void removeQuietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace

BoardFile::FileError::FileError(Kind kind) : std::runtime_error(describe(kind)), kind(kind) {}

BoardFile::BoardFile(Path dir) : dir(std::move(dir)), approvalFiles(ApprovalCore::ApprovalFiles::standard()) {}

BoardFile::Path BoardFile::defaultDir() {
    const char* home = std::getenv("HOME");
    return platform::supportDirectory(home ? Path(home) : platform::userHome());
}

bool BoardFile::workModeReleased() const {
    if (workModeOverride) return *workModeOverride;
    return ApprovalCore::WorkModePreviewSwitch::isOn();
}

BoardFile::Raw BoardFile::readRaw() const {
    auto data = platform::readFile(boardURL(), largestBoard);
    if (!data) throw FileError(FileError::Kind::unreadable);
    auto root = platform::parseJson(*data);
    if (!root || !root->is_object()) throw FileError(FileError::Kind::corrupt);
    const auto sections = root->find("sections");
    if (sections == root->end() || !sections->is_array()) throw FileError(FileError::Kind::corrupt);
    return Raw{std::move(*data), std::move(*root)};
}

std::string BoardFile::encode(const Json& root) {
    try {
        return platform::writeJson(root, platform::JsonLayout::Pretty, platform::Slashes::Plain);
    } catch (const Json::exception&) {
        throw FileError(FileError::Kind::corrupt);
    }
}

void BoardFile::atomicWrite(std::string_view bytes, const Path& to) {
    AtomicFile::createPrivateFolders(to.parent_path());
    const auto relay = writeRelay(bytes, to);
    try {
        AtomicFile::moveInto(relay, to, AtomicFile::Replace::Existing);
    } catch (...) {
        removeQuietly(relay);
        throw;
    }
}

bool BoardFile::writeFirst(std::string_view bytes) const {
    AtomicFile::createPrivateFolders(dir);
    const auto relay = writeRelay(bytes, boardURL());
    try {
        // Another writer that does not take the lock may have made the file meanwhile; its
        // board is kept and the update tries again on it.
        if (AtomicFile::moveInto(relay, boardURL(), AtomicFile::Replace::Never)) return true;
    } catch (...) {
        removeQuietly(relay);
        throw;
    }
    removeQuietly(relay);
    return false;
}

bool BoardFile::writeIfUnchanged(std::string_view bytes, std::string_view expected, platform::TimePoint now) const {
    AtomicFile::createPrivateFolders(dir);
    const auto relay = writeRelay(bytes, boardURL());
    if (beforeSwap) beforeSwap();
    const auto current = platform::readFile(boardURL(), largestBoard);
    if (!current || *current != expected) {
        removeQuietly(relay);
        return false;
    }
    // The old content is in the history before the new one takes its place, so a process
    // killed between the two steps never leaves a board whose previous state is lost.
    snapshot(expected, now);
    try {
        AtomicFile::moveInto(relay, boardURL(), AtomicFile::Replace::Existing);
    } catch (const std::filesystem::filesystem_error&) {
        removeQuietly(relay);
        throw FileError(FileError::Kind::unreadable);
    }
    return true;
}

void BoardFile::snapshot(std::string_view bytes, platform::TimePoint now) const {
    BoardHistory::write(bytes, historyDir(), BoardHistory::stampFor(now), "iphone");
    BoardHistory::prune(historyDir(), historyKeep);
}

BoardFile::Attempt BoardFile::attempt(platform::TimePoint now, const RawMutator& mutator) const {
    std::error_code missing;
    const bool exists = std::filesystem::exists(boardURL(), missing) || missing;
    Raw raw{std::string(), Json::object()};
    if (exists) raw = readRaw();
    auto next = mutator(raw.data, std::move(raw.root));
    if (!next) return Attempt::unchanged;
    const std::string bytes = encode(*next);
    if (raw.data.empty()) return writeFirst(bytes) ? Attempt::written : Attempt::changedUnderneath;
    return writeIfUnchanged(bytes, raw.data, now) ? Attempt::written : Attempt::changedUnderneath;
}

bool BoardFile::update(platform::TimePoint now, const RawMutator& mutator) const {
    for (int attemptNumber = 0; attemptNumber < updateAttempts; ++attemptNumber) {
        const auto outcome = FileLock::with(boardURL(), lockWait, [&] { return attempt(now, mutator); });
        if (!outcome) throw FileError(FileError::Kind::busy);
        if (*outcome == Attempt::written) return true;
        if (*outcome == Attempt::unchanged) return false;
    }
    throw FileError(FileError::Kind::busy);
}

bool BoardFile::update(platform::TimePoint now, const Mutator& mutator) const {
    return update(now, RawMutator([&](const std::string&, Json root) { return mutator(std::move(root)); }));
}

}  // namespace OstrelCore
