#include "ApprovalCore/RecordFile.h"

#include <system_error>

namespace ApprovalCore::RecordFile {

bool isPresent(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found && !error;
}

void keepAside(const std::filesystem::path& path, platform::TimePoint now) {
    const auto aside = platform::keepDamagedAside(path, platform::stampMillis(now));
    platform::log::warning("approvals", path.filename().string() + " could not be read; kept it aside as " +
                                            aside.filename().string() + " before rewriting it");
}

}  // namespace ApprovalCore::RecordFile
