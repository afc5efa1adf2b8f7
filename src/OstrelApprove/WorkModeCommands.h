#pragma once
// The commands that show and change what Work mode may sign: the allow list of scripts pinned
// to their content, and the policy of repositories, paths, deploys and AI-chat sites. Showing
// is free; every change passes the touch-approval gate, after the checks that need no approval.
// Each returns the exit status.
#include "OstrelApprove/ApproveCommand.h"

namespace OstrelApprove {

int workAllow(const ApproveCommand& command);
int workPolicy(const ApproveCommand& command);

}  // namespace OstrelApprove
