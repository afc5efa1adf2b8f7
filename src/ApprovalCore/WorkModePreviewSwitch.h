#pragma once
// The process-wide answer to "is Work mode (preview) on for this computer?". Each process
// installs a reader at start; nothing installed means Work mode is not available.
#include <functional>
#include <optional>

namespace ApprovalCore::WorkModePreviewSwitch {

using Reader = std::function<bool()>;

// Stores the reader (or clears it with none); the last install wins.
void install(std::optional<Reader> reader);

// The installed reader, copied under the switch's lock; call it after this returns, so that
// a reader that blocks or takes other locks never holds up the switch.
std::optional<Reader> reader();

// The installed reader's answer, asked afresh every time; false when none is installed.
bool isOn();

}  // namespace ApprovalCore::WorkModePreviewSwitch
