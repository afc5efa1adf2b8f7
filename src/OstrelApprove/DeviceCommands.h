#pragma once
// The commands that change who may approve: enroll a device with a code typed on it, enroll
// the Work-mode key of an enrolled computer, list the devices and keys, and remove one. Each
// returns the exit status.
#include "OstrelApprove/ApproveCommand.h"

namespace OstrelApprove {

int list(const ApproveCommand& command);
int remove(const ApproveCommand& command);
int enroll(const ApproveCommand& command);
int enrollWorkMode(const ApproveCommand& command);

}  // namespace OstrelApprove
