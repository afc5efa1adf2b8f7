#pragma once
// The file steps that the board store and its history share: private folders, a fully
// written and flushed new file, and a rename that may be told never to replace.
#include <filesystem>
#include <string_view>

namespace OstrelCore::AtomicFile {

namespace fs = std::filesystem;

// Creates the folder and every missing folder above it with mode 0700; folders that already
// exist keep their mode. Throws std::filesystem::filesystem_error.
void createPrivateFolders(const fs::path& folder);

// Creates `path` (it must not exist) with mode 0600, writes all bytes and flushes them to
// the disk. On failure the partial file is removed and std::filesystem::filesystem_error is
// thrown.
void writeNewFile(const fs::path& path, std::string_view bytes);

enum class Replace { Existing, Never };

// Renames within one folder in one step. With Replace::Never an existing target is left
// alone and the answer is false; other failures throw std::filesystem::filesystem_error.
bool moveInto(const fs::path& from, const fs::path& to, Replace replace);

}  // namespace OstrelCore::AtomicFile
