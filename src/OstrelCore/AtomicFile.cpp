#include "OstrelCore/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

namespace OstrelCore::AtomicFile {
namespace {

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

}  // namespace

void createPrivateFolders(const fs::path& folder) {
    std::vector<fs::path> missing;
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        std::error_code error;
        if (fs::exists(at, error)) break;
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) != 0) {
            if (errno == EEXIST && fs::is_directory(*it)) continue;  // made by another process meanwhile
            fail("could not create the folder", *it, errno);
        }
        // mkdir narrows by the umask but never widens; set the mode exactly.
        ::chmod(it->c_str(), 0700);
    }
}

void writeNewFile(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) fail("could not create the file", path, errno);
    size_t written = 0;
    int error = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        written += static_cast<size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(path.c_str());
        fail("could not write the file", path, error);
    }
}

bool moveInto(const fs::path& from, const fs::path& to, Replace replace) {
    const int flags = replace == Replace::Never ? RENAME_NOREPLACE : 0;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0) return true;
    if (replace == Replace::Never && errno == EEXIST) return false;
    if (replace == Replace::Never && errno == EINVAL) {
        // File systems without the no-replace rename still refuse a hard link onto an
        // existing name, which gives the same guarantee in two steps.
        if (::link(from.c_str(), to.c_str()) != 0) {
            if (errno == EEXIST) return false;
            fail("could not rename the file", to, errno);
        }
        ::unlink(from.c_str());
        return true;
    }
    fail("could not rename the file", to, errno);
}

}  // namespace OstrelCore::AtomicFile
