#pragma once
// Paths and contents that pin a listed script and the folder around it: a canonical path, a
// bounded read of one regular file, the hash of a file and of a whole folder tree, and a scan
// of a folder for references to its parent. None of these throws; a failure gives no result,
// and callers treat a missing hash as a mismatch.
#include "ApprovalCore/WorkMode.h"
#include "platform/Crypto.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ApprovalCore::WorkMode {

// maxHashBytes (WorkMode.h) is the largest file that fileSHA256 reads, and the total of all
// file bytes that one tree hash or one parent scan may read.
// The most regular files that one tree hash or parent scan takes.
inline constexpr int maxTreeFiles = 2000;

// The path made absolute against the current folder, with "." and ".." removed and no final
// "/" (symbolic links are not resolved), as a standardised file URL gives it.
std::string standardizedPath(const std::string& path);

// The path made absolute and free of "." and "..", with its longest existing prefix resolved
// (symbolic links followed) and the missing components kept after it; with `fold`, brought to
// canonical composition and lower case. A path whose every prefix fails to resolve comes back
// unchanged.
std::string canonicalPath(const std::string& path, bool fold);

// Whether the path is the folder or lies inside it, both sides canonical and folded; a sibling
// whose name merely begins with the folder's name is not under it.
bool isUnder(const std::string& path, const std::string& folder);

// The bytes of a regular file of at most `max` bytes; without `followLinks` a symbolic link in
// the last component is refused. Absent for anything else, and for a file that grows past `max`.
std::optional<platform::Bytes> readRegular(const std::string& path, std::int64_t max, bool followLinks);

// The lowercase hexadecimal SHA-256 of a file's bytes, the file found by its canonical path.
std::optional<std::string> fileSHA256(const std::string& path);

// The hash of every regular file below a folder by relative path and content: absent when the
// tree holds a symbolic link or another special file, more than 2,000 files, or more than
// maxHashBytes in all. Folders themselves contribute nothing.
std::optional<std::string> treeSHA256(const std::string& folder);

// Whether any file below the folder contains "../"; also true when the folder is too large to
// scan within the bounds of a tree hash.
bool treeMentionsParent(const std::string& folder);

}  // namespace ApprovalCore::WorkMode
