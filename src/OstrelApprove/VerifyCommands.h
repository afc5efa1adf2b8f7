#pragma once
// The commands that answer about one approval or order: verify it once, verify a typed order,
// report its state, and hash an action text. Each returns the exit status.
#include "OstrelApprove/ApproveCommand.h"

namespace OstrelApprove {

int verify(const ApproveCommand& command);
int verifyOrder(const ApproveCommand& command);
int status(const ApproveCommand& command);
int hash(const ApproveCommand& command);

}  // namespace OstrelApprove
