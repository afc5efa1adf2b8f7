#include "platform/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {

fs::path userHome() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] != '\0') {
        return fs::path(found->pw_dir);
    }
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0') return fs::path(home);
    return fs::path("/");
}

fs::path configDirectory(const fs::path& home) { return home / ".config" / "ostrel"; }

fs::path supportDirectory(const fs::path& home) { return home / ".local" / "share" / "Ostrel"; }

bool samePlace(const fs::path& a, const fs::path& b) {
    std::error_code error;
    const fs::path left = fs::weakly_canonical(a, error);
    if (error) return a.lexically_normal() == b.lexically_normal();
    const fs::path right = fs::weakly_canonical(b, error);
    if (error) return a.lexically_normal() == b.lexically_normal();
    return left == right;
}

std::optional<fs::path> testHome() {
    const char* value = std::getenv("OSTREL_HOME");
    if (!value) return std::nullopt;
    if (value[0] == '\0') {
        throw TestHomeError("OSTREL_HOME is set but empty. Set it to a folder for an isolated run, or unset it.");
    }
    const fs::path home(value);
    if (samePlace(home, userHome())) {
        throw TestHomeError("OSTREL_HOME names your real home folder. An isolated run needs a folder of its own.");
    }
    return home;
}

fs::path supportHome() {
    if (auto home = testHome()) return *home;
    return userHome();
}

}  // namespace platform
