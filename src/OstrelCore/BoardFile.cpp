#include "OstrelCore/BoardFile.h"

#include "ApprovalCore/WorkModePreviewSwitch.h"
#include "OstrelCore/AtomicFile.h"
#include "OstrelCore/BoardHistory.h"
#include "OstrelCore/FileLock.h"
#include "platform/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// A file opened for reading, closed with its owner.
struct OpenFile {
    explicit OpenFile(const std::filesystem::path& path) : descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (descriptor >= 0) ::close(descriptor);
    }

    // The whole content, read into one buffer of the file's size; none when the file cannot be
    // read or is not a regular file of at most `limit` bytes.
    std::optional<std::string> content(std::size_t limit) const {
        struct stat info {};
        if (descriptor < 0 || ::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) ||
            static_cast<std::uint64_t>(info.st_size) > limit)
            return std::nullopt;
        std::string data(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t offset = 0;
        while (true) {
            // A file that grew since fstat still reads whole.
            if (offset == data.size()) data.resize(std::min(limit + 1, std::max<std::size_t>(data.size() * 2, 65536)));
            const ssize_t n = ::read(descriptor, data.data() + offset, data.size() - offset);
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::nullopt;
            }
            if (n == 0) break;
            offset += static_cast<std::size_t>(n);
            if (offset > limit) return std::nullopt;
        }
        data.resize(offset);
        return data;
    }

    // Whether the file holds exactly these bytes. Read in pieces, so that a large board is not
    // copied whole a second time only to be compared.
    bool holdsExactly(std::string_view expected) const {
        struct stat info {};
        if (descriptor < 0 || ::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) ||
            static_cast<std::uint64_t>(info.st_size) != expected.size())
            return false;
        char buffer[65536];
        std::size_t offset = 0;
        while (true) {
            const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (n == 0) return offset == expected.size();
            const auto length = static_cast<std::size_t>(n);
            if (length > expected.size() - offset || std::memcmp(buffer, expected.data() + offset, length) != 0)
                return false;
            offset += length;
        }
    }

    int descriptor;
};

// BoardFile::encode into the given string, keeping the room it already has.
void encodeInto(std::string& text, const Json& root) {
    try {
        platform::writeJsonInto(text, root, platform::JsonLayout::Pretty, platform::Slashes::Plain);
    } catch (const Json::exception&) {
        throw BoardFile::FileError(BoardFile::FileError::Kind::corrupt);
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
    auto data = OpenFile(boardURL()).content(largestBoard);
    if (!data) throw FileError(FileError::Kind::unreadable);
    auto root = platform::parseJson(*data);
    if (!root || !root->is_object()) throw FileError(FileError::Kind::corrupt);
    const auto sections = root->find("sections");
    if (sections == root->end() || !sections->is_array()) throw FileError(FileError::Kind::corrupt);
    return Raw{std::move(*data), std::move(*root)};
}

std::string BoardFile::encode(const Json& root) {
    std::string text;
    encodeInto(text, root);
    return text;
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
    const OpenFile current(boardURL());
    if (!current.holdsExactly(expected)) {
        removeQuietly(relay);
        return false;
    }
    // The old content is in the history before the new one takes its place, so a process
    // killed between the two steps never leaves a board whose previous state is lost. The
    // snapshot is the very file just compared, given a second name, since the rename below
    // leaves it to the history alone. A board.json that is a symbolic link keeps its target,
    // so that target is copied instead.
    std::error_code unknown;
    if (std::filesystem::is_symlink(boardURL(), unknown) || unknown) {
        snapshot(expected, now);
    } else {
        BoardHistory::writeLinked(current.descriptor, expected, historyDir(), BoardHistory::stampFor(now), "iphone");
        BoardHistory::prune(historyDir(), historyKeep);
    }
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
    std::string bytes;
    {
        auto next = mutator(raw.data, std::move(raw.root));
        if (!next) return Attempt::unchanged;
        // A changed board is about as long as the one read, so its text is written into room
        // of that size at once rather than grown and copied along the way; and the tree is let
        // go as soon as it is written, not held through the file work below.
        bytes.reserve(raw.data.size() + raw.data.size() / 16 + 4096);
        encodeInto(bytes, *next);
    }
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
