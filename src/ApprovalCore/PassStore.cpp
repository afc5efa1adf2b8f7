#include "ApprovalCore/PassStore.h"

#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/SettingsRuleWriter.h"
#include "platform/Crypto.h"
#include "platform/PrivateFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace ApprovalCore {

namespace {

namespace fs = std::filesystem;

// Creates the folder and its missing parents, each new one with mode 0700 from the start; an
// existing folder is fine. Throws the system's error.
void makeFolders(const fs::path& folder) {
    fs::path built;
    for (const auto& part : folder) {
        built /= part;
        if (::mkdir(built.c_str(), 0700) == 0) continue;
        const int error = errno;
        if (error == EEXIST) {
            struct stat info {};
            if (::stat(built.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
            throw fs::filesystem_error("could not create the folder", built,
                                       std::make_error_code(std::errc::not_a_directory));
        }
        throw fs::filesystem_error("could not create the folder", built, std::error_code(error, std::generic_category()));
    }
}

// The whole content of a plain file; absent when it is not one or cannot be read.
std::optional<std::string> readPlain(const fs::path& url) {
    if (!PassStore::isPlainFile(url)) return std::nullopt;
    return platform::readFile(url);
}

std::optional<std::vector<PassEnd>> decodeEnds(const platform::Json& list) {
    if (!list.is_array()) return std::nullopt;
    std::vector<PassEnd> ends;
    for (const auto& item : list) {
        auto end = PassEnd::fromJson(item);
        if (!end) return std::nullopt;
        ends.push_back(std::move(*end));
    }
    return ends;
}

bool hasMode(const fs::path& url, mode_t type) {
    struct stat info {};
    return ::lstat(url.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == type;
}

bool entryExists(const fs::path& url) {
    struct stat info {};
    return ::lstat(url.c_str(), &info) == 0;
}

}  // namespace

PassStore::PassStore(ApprovalFiles files) : files_(std::move(files)), dir_(files_.supportDir / "passes") {}

const std::vector<std::string>& PassStore::endReasons() {
    static const std::vector<std::string> reasons = {"user", "done", "time", "claude", "extended"};
    return reasons;
}

bool PassStore::isPlainFile(const Path& url) { return hasMode(url, S_IFREG); }
bool PassStore::isPlainFolder(const Path& url) { return hasMode(url, S_IFDIR); }

std::string PassStore::encode(const platform::Json& value) {
    return platform::writeJson(value, platform::JsonLayout::Compact, platform::Slashes::Plain);
}

std::vector<PassRecord> PassStore::records() const {
    std::vector<std::string> names;
    const Path folder = dir_ / "active";
    if (DIR* listing = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) names.push_back(name);
        }
        ::closedir(listing);
    }
    std::sort(names.begin(), names.end());
    std::vector<PassRecord> records;
    for (const auto& name : names) {
        const auto text = readPlain(folder / name);
        if (!text) continue;
        const auto json = platform::parseJson(*text);
        if (!json) continue;
        auto record = PassRecord::fromJson(*json);
        if (!record || name != record->id + ".json") continue;
        records.push_back(std::move(*record));
    }
    return records;
}

std::optional<std::vector<PassEnd>> PassStore::endings() const {
    const Path url = revokedURL();
    if (!entryExists(url)) return std::vector<PassEnd>{};
    const auto text = readPlain(url);
    if (!text) return std::nullopt;
    const auto json = platform::parseJson(*text);
    if (!json) return std::nullopt;
    if (json->is_object()) {
        const auto list = json->find("revoked");
        if (list != json->end()) {
            if (auto ends = decodeEnds(*list)) return ends;
        }
    }
    return decodeEnds(*json);
}

std::vector<PassEnd> PassStore::readEnds() const { return endings().value_or(std::vector<PassEnd>{}); }

std::optional<std::map<std::string, PassRun>> PassStore::readRunsFile() const {
    const Path url = runsURL();
    if (!entryExists(url)) return std::map<std::string, PassRun>{};
    const auto text = readPlain(url);
    if (!text) return std::nullopt;
    const auto json = platform::parseJson(*text);
    if (!json || !json->is_object()) return std::nullopt;
    const auto runs = json->find("runs");
    if (runs == json->end() || !runs->is_object()) return std::nullopt;
    std::map<std::string, PassRun> result;
    for (const auto& [session, item] : runs->items()) {
        auto run = PassRun::fromJson(item);
        if (!run) return std::nullopt;
        result.emplace(session, std::move(*run));
    }
    return result;
}

std::map<std::string, PassRun> PassStore::readRuns() const {
    return readRunsFile().value_or(std::map<std::string, PassRun>{});
}

bool PassStore::revokeRequestsDamaged() const {
    const Path url = revokeRequestsURL();
    if (!entryExists(url)) return false;
    const auto text = readPlain(url);
    return !text || text->size() > revokeRequestsMaxBytes;
}

std::vector<PassStore::RevokeRequest> PassStore::revokeRequestEntries() const {
    const auto text = readPlain(revokeRequestsURL());
    if (!text || text->size() > revokeRequestsMaxBytes) return {};
    std::vector<RevokeRequest> entries;
    std::set<std::string> taken;
    std::size_t start = 0;
    while (start <= text->size()) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        const std::string_view line(text->data() + start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        const auto json = platform::parseJson(line);
        if (!json || !json->is_object()) continue;
        const auto id = platform::stringMember(*json, "id");
        if (!id || !RemoteRuleWriter::isPlainId(*id) || !taken.insert(*id).second) continue;
        const bool byUser = platform::stringMember(*json, "by") == std::optional<std::string>("user");
        entries.push_back({*id, byUser ? "user" : "claude"});
    }
    return entries;
}

std::vector<std::string> PassStore::revokeRequests() const {
    std::vector<std::string> ids;
    for (const auto& entry : revokeRequestEntries()) ids.push_back(entry.id);
    return ids;
}

void PassStore::ensureDirs() const {
    for (const Path& folder : {dir_, dir_ / "active"}) {
        makeFolders(folder);
        if (!isPlainFolder(folder)) throw ApprovalError::refused(folder.filename().string() + " is not a plain folder");
        ::chmod(folder.c_str(), 0700);
    }
}

void PassStore::writeExclusive(std::string_view bytes, const Path& url) {
    const int fd = ::open(url.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw ApprovalError::refused(url.filename().string() + " already exists");
    try {
        RemoteRuleWriter::writeAll(fd, bytes);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

void PassStore::writePrivate(const platform::Json& value, const Path& url) {
    const std::string bytes = encode(value);
    const Path temporary = url.parent_path() / ("." + url.filename().string() + "." + platform::newUUID());
    writeExclusive(bytes, temporary);
    if (::rename(temporary.c_str(), url.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw ApprovalError::refused("could not replace " + url.filename().string());
    }
}

void PassStore::writeEnds(const std::vector<PassEnd>& ends) const {
    platform::Json list = platform::Json::array();
    for (const auto& end : ends) list.push_back(end.toJson());
    writePrivate(platform::Json{{"revoked", list}}, revokedURL());
}

PassStore::Lock::Lock(const Path& dir) {
    makeFolders(dir);
    fd_ = ::open((dir / ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) throw ApprovalError::refused("could not open the passes lock");
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        // A body runs only while the lock is held; a file system that refuses locks stops here.
        ::close(fd_);
        throw ApprovalError::refused("could not lock the passes lock");
    }
}

PassStore::Lock::~Lock() {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
}

}  // namespace ApprovalCore
