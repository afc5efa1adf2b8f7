#include "platform/PrivateFile.h"

#include "platform/Crypto.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

void ensurePrivateDirectory(const fs::path& directory) {
    std::error_code error;
    fs::create_directories(directory, error);
    if (error) throw fs::filesystem_error("could not create the folder", directory, error);
    if (::chmod(directory.c_str(), 0700) != 0) {
        throw fs::filesystem_error("could not make the folder private", directory,
                                   std::error_code(errno, std::generic_category()));
    }
}

fs::path temporaryPathFor(const fs::path& target) {
    return target.parent_path() /
           ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." + newUUID() + ".tmp");
}

bool writeNewFile(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t written = 0;
    bool ok = true;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        written += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) ::unlink(path.c_str());
    return ok;
}

void writeFileAtomically(const fs::path& target, std::string_view bytes) {
    const std::string name = target.filename().string();
    const fs::path temporary = temporaryPathFor(target);
    if (!writeNewFile(temporary, bytes)) throw FileError("could not write " + name);
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw FileError("could not replace " + name);
    }
    ::chmod(target.c_str(), 0600);
}

std::optional<std::string> readFile(const fs::path& path, size_t maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<size_t>(info.st_size) > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<size_t>(n));
        if (content.size() > maxBytes) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return content;
}

fs::path keepDamagedAside(const fs::path& path, std::string_view stamp) {
    fs::path aside = path;
    aside += ".damaged-" + std::string(stamp);
    for (int attempt = 1; fs::exists(aside); ++attempt) {
        aside = path;
        aside += ".damaged-" + std::string(stamp) + "-" + std::to_string(attempt);
    }
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        throw FileError("could not keep the damaged " + path.filename().string() + " aside");
    }
    return aside;
}

}  // namespace platform
