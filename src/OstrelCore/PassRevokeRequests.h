#pragma once
// The phone's request to revoke a pass, handed to the approval core's pass store as one line of
// passes/revoke-requests.jsonl. This writer only appends; the pass store reads and acts.
#include "platform/Time.h"

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace OstrelCore::PassRevokeRequests {

enum class Failure { badId, notAPlainFolder, cannotWrite };

struct Error : std::runtime_error {
    Failure failure;
    explicit Error(Failure failure);
};

std::filesystem::path fileURL(const std::filesystem::path& supportDir);

// 1 to 80 characters, each an ASCII letter, an ASCII digit or a hyphen.
bool validId(std::string_view id);

// One line {"at":…,"by":"user","id":…} written with a single append, so concurrent writers never
// interleave within a line. Throws Error.
void append(std::string_view id, const std::filesystem::path& supportDir, platform::TimePoint now);

}  // namespace OstrelCore::PassRevokeRequests
