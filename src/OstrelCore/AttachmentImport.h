#pragma once
// Files sent with a reply or a new topic are copied into the board's attachments/ folder,
// one folder per topic, under clean names that never replace an existing file, before the
// board is locked for writing. The copying itself is BoardFile::importFiles and
// BoardFile::importAttachment.
#include "OstrelCore/BoardAction.h"
#include "OstrelCore/BoardAttachment.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace OstrelCore {

// Where the local copy of an action's file (by index) lies, or none when there is no copy.
using FileLocator = std::function<std::optional<std::filesystem::path>(const BoardAction& action, std::size_t index)>;

// Action id to file index to the attachment made from that file.
using AttachmentImport = std::map<std::string, std::map<std::size_t, BoardAttachment>>;

// Larger files, declared or on disk, stay out.
inline constexpr std::int64_t attachmentSizeLimit = 10'485'760;
// Files of an action after these are never asked for.
inline constexpr std::size_t attachmentsPerAction = 5;

}  // namespace OstrelCore
