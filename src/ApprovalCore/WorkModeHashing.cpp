#include "ApprovalCore/WorkModeHashing.h"

#include "ApprovalCore/SignedApproval.h"
#include "platform/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

namespace ApprovalCore::WorkMode {

namespace fs = std::filesystem;

namespace {

constexpr size_t chunkSize = 65'536;

std::optional<std::string> resolved(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
    return std::string(buffer);
}

// What one listed entry of a tree is, read from the entry itself (a link is never followed).
enum class EntryKind { unreadable, link, directory, regular, other };

EntryKind kindOf(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return EntryKind::unreadable;
    if (S_ISLNK(status.st_mode)) return EntryKind::link;
    if (S_ISDIR(status.st_mode)) return EntryKind::directory;
    if (S_ISREG(status.st_mode)) return EntryKind::regular;
    return EntryKind::other;
}

enum class Listing { notStarted, broken, complete };

// Lists a tree recursively without following links; an error while listing ends the listing.
// The visitor answers false to stop early.
Listing listTree(const std::string& root, const std::function<bool(const fs::path&)>& visit) {
    std::error_code error;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, error);
    if (error) return Listing::notStarted;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error) return Listing::broken;
        if (!visit(it->path())) break;
    }
    return error ? Listing::broken : Listing::complete;
}

}  // namespace

std::string standardizedPath(const std::string& path) {
    fs::path absolute(path);
    if (absolute.is_relative()) {
        std::error_code error;
        const fs::path current = fs::current_path(error);
        absolute = (error ? fs::path("/") : current) / absolute;
    }
    std::string normal = absolute.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

std::string canonicalPath(const std::string& path, bool fold) {
    std::string p = standardizedPath(path);
    std::vector<std::string> stripped;  // last component first
    std::string result = path;
    while (true) {
        if (auto real = resolved(p)) {
            result = *real;
            for (auto component = stripped.rbegin(); component != stripped.rend(); ++component) {
                if (result.empty() || result.back() != '/') result += '/';
                result += *component;
            }
            break;
        }
        if (p == "/" || p.empty()) break;
        const auto slash = p.rfind('/');
        stripped.push_back(p.substr(slash + 1));
        p = slash == 0 ? "/" : p.substr(0, slash);
    }
    if (fold) return platform::lowercased(platform::nfc(result));
    return result;
}

bool isUnder(const std::string& path, const std::string& folder) {
    const std::string inside = canonicalPath(path, true);
    std::string base = canonicalPath(folder, true);
    if (base.empty() || base.back() != '/') base += '/';
    return inside == base.substr(0, base.size() - 1) || platform::startsWith(inside, base);
}

std::optional<platform::Bytes> readRegular(const std::string& path, std::int64_t max, bool followLinks) {
    if (max < 0) return std::nullopt;
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > max) return std::nullopt;

    platform::Bytes bytes;
    bytes.reserve(static_cast<size_t>(status.st_size));
    std::vector<std::uint8_t> chunk(chunkSize);
    while (true) {
        const ssize_t count = ::read(fd, chunk.data(), chunk.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (count == 0) break;
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + count);
        // The file grew past the bound after its size was looked at.
        if (static_cast<std::int64_t>(bytes.size()) > max) return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> fileSHA256(const std::string& path) {
    const auto bytes = readRegular(canonicalPath(path, false), maxHashBytes, true);
    if (!bytes) return std::nullopt;
    return SignedApproval::sha256Hex(*bytes);
}

std::optional<std::string> treeSHA256(const std::string& folder) {
    const std::string root = standardizedPath(folder);
    std::vector<std::string> lines;
    std::int64_t bytesRead = 0;
    bool hashable = true;
    // A listing that breaks off would hash only part of the tree, so it gives no hash.
    const Listing listing = listTree(root, [&](const fs::path& entry) {
        switch (kindOf(entry)) {
        case EntryKind::directory:
            return true;
        case EntryKind::unreadable:
        case EntryKind::link:
        case EntryKind::other:
            hashable = false;
            return false;
        case EntryKind::regular:
            break;
        }
        if (static_cast<int>(lines.size()) >= maxTreeFiles) {
            hashable = false;
            return false;
        }
        const auto bytes = readRegular(entry.string(), maxHashBytes - bytesRead, false);
        if (!bytes) {
            hashable = false;
            return false;
        }
        bytesRead += static_cast<std::int64_t>(bytes->size());
        const std::string name = entry.string();
        const std::string relative = root == "/" ? name : name.substr(root.size());
        lines.push_back(relative + "\t" + SignedApproval::sha256Hex(*bytes));
        return true;
    });
    if (listing != Listing::complete || !hashable) return std::nullopt;

    // Ordered by Unicode scalars after canonical composition, so that a name stored decomposed
    // sorts where its composed form would; UTF-8 byte order is scalar order.
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(lines.size());
    for (auto& line : lines) keyed.emplace_back(platform::nfc(line), std::move(line));
    std::sort(keyed.begin(), keyed.end());
    std::string text;
    for (size_t i = 0; i < keyed.size(); ++i) {
        if (i > 0) text += '\n';
        text += keyed[i].second;
    }
    return SignedApproval::sha256Hex(text);
}

bool treeMentionsParent(const std::string& folder) {
    const std::string root = standardizedPath(folder);
    int taken = 0;
    std::int64_t bytesRead = 0;
    bool mentions = false;
    listTree(root, [&](const fs::path& entry) {
        if (kindOf(entry) != EntryKind::regular) return true;
        if (taken >= maxTreeFiles) {
            mentions = true;
            return false;
        }
        ++taken;
        const std::int64_t remaining = maxHashBytes - bytesRead;
        if (const auto bytes = readRegular(entry.string(), remaining, false)) {
            bytesRead += static_cast<std::int64_t>(bytes->size());
            static const std::string parent = "../";
            if (std::search(bytes->begin(), bytes->end(), parent.begin(), parent.end()) != bytes->end()) {
                mentions = true;
                return false;
            }
            return true;
        }
        // A file that could not be read only counts when it is too large for what is left.
        struct stat status {};
        if (::lstat(entry.c_str(), &status) == 0 && status.st_size > remaining) {
            mentions = true;
            return false;
        }
        return true;
    });
    return mentions;
}

}  // namespace ApprovalCore::WorkMode
