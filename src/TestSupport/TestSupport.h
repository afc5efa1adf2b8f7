#pragma once
// Helpers for tests: each test works in folders of its own and never touches the real home.
#include "platform/Time.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace TestSupport {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it when
// the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// A fixed time from a stamp such as "2025-03-04T09:15:02.417Z"; fails the test when it does not read.
platform::TimePoint at(const std::string& stamp);

void writeText(const fs::path& path, const std::string& text);
std::string readText(const fs::path& path);
// The permission bits of a file or folder (such as 0600).
unsigned modeOf(const fs::path& path);

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};
// Runs a program with arguments (no shell), waiting for it to end.
CommandResult run(const std::vector<std::string>& arguments, const std::string& input = {});

// Runs `body` in `count` forked children at once and returns each child's exit status.
std::vector<int> inChildren(int count, const std::function<int(int index)>& body);

// The folder of the outside test vectors, or empty when it is not beside the checkout.
fs::path vectorsDirectory();

}  // namespace TestSupport
