#pragma once
// Where Quellit keeps its files on this computer.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform {

namespace fs = std::filesystem;

inline constexpr const char* kBundleIdentifier = "com.kestrow.ostrel";

// The home of the current user from the password database (looked up by the real user id);
// the process's HOME only when the database has no entry or no directory for the user.
fs::path userHome();

// The configuration folder of a home: <home>/.config/ostrel.
fs::path configDirectory(const fs::path& home);
// The support folder of a home: <home>/.local/share/Ostrel.
fs::path supportDirectory(const fs::path& home);

class TestHomeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The home of an isolated test run, from OSTREL_HOME: absent when the variable is not set.
// Throws TestHomeError, with a sentence for the person, when it is set but empty or when it
// resolves (symbolic links followed) to the real home.
std::optional<fs::path> testHome();

// The home whose support folder this process uses: the test home when there is one,
// otherwise the user's home.
fs::path supportHome();

// Whether two paths name the same folder once symbolic links are followed.
bool samePlace(const fs::path& a, const fs::path& b);

}  // namespace platform
