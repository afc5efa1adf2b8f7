#include "OstrelCore/PassRevokeRequests.h"

#include "ApprovalCore/SettingsRuleWriter.h"
#include "OstrelCore/ISO8601.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace OstrelCore::PassRevokeRequests {

namespace {

const char* sentence(Failure failure) {
    switch (failure) {
        case Failure::badId: return "the pass id is not a plain id";
        case Failure::notAPlainFolder: return "the passes folder is not a plain folder";
        case Failure::cannotWrite: return "couldn’t write the revoke request";
    }
    return "";
}

}  // namespace

Error::Error(Failure failure) : std::runtime_error(sentence(failure)), failure(failure) {}

std::filesystem::path fileURL(const std::filesystem::path& supportDir) {
    return supportDir / "passes" / "revoke-requests.jsonl";
}

bool validId(std::string_view id) { return ApprovalCore::RemoteRuleWriter::isPlainId(id); }

void append(std::string_view id, const std::filesystem::path& supportDir, platform::TimePoint now) {
    if (!validId(id)) throw Error(Failure::badId);
    const auto folder = supportDir / "passes";
    std::error_code ignored;
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder, ignored))) {
        std::filesystem::create_directories(folder, ignored);
        ::chmod(folder.c_str(), 0700);
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) throw Error(Failure::notAPlainFolder);

    const std::string line = "{\"at\":\"" + ISO8601::now(now) + "\",\"by\":\"user\",\"id\":\"" + std::string(id) + "\"}\n";
    const int fd = ::open(fileURL(supportDir).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw Error(Failure::cannotWrite);
    const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
    if (written != static_cast<ssize_t>(line.size())) throw Error(Failure::cannotWrite);
}

}  // namespace OstrelCore::PassRevokeRequests
