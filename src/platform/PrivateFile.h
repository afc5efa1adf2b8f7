#pragma once
// Private, atomic file writes and bounded reads.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

namespace fs = std::filesystem;

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Creates the folder and its missing parents, then sets its mode to 0700 (narrowing a
// folder that already existed with a wider mode). Throws std::filesystem::filesystem_error.
void ensurePrivateDirectory(const fs::path& directory);

// The temporary name a write uses beside its target: ".<name>.<pid>.<UUID>.tmp".
fs::path temporaryPathFor(const fs::path& target);

// Creates a new file (mode 0600) that must not exist yet, never following a link at the name,
// writes all the bytes and flushes them. False when it cannot be made or written whole; a
// file it made and could not finish is removed, and nothing else is touched.
bool writeNewFile(const fs::path& path, std::string_view bytes);

// Writes the bytes to a new temporary file (mode 0600) in the target's folder, flushes it,
// renames it over the target in one step and sets the target's mode to 0600. The target's
// folder must exist. Throws FileError "could not write <name>" when the temporary file cannot
// be made or written, and "could not replace <name>" (after removing the temporary file) when
// the rename fails; the old content then stays as it was.
void writeFileAtomically(const fs::path& target, std::string_view bytes);

// The whole content of a regular file, or absent when it is missing, unreadable or larger
// than `maxBytes`.
std::optional<std::string> readFile(const fs::path& path, size_t maxBytes = 64 * 1024 * 1024);

// Moves a file that could not be read aside as "<name>.damaged-<stamp>" before a write
// replaces it, so that nothing it held is lost. Returns the new path; throws FileError.
fs::path keepDamagedAside(const fs::path& path, std::string_view stamp);

}  // namespace platform
