#pragma once
// Puts Work mode's real screens behind the verifier's classifier hook: the risk screen, the
// allow reasons against this computer's repositories, and the Gmail unlock window.
#include "ApprovalCore/WorkModeRepoContext.h"
#include "ApprovalCore/WorkModeVerify.h"

#include <optional>

namespace ApprovalCore::WorkModeClassifiers {

// The classifiers, with the allow reasons asking `repo` about folders (in context, no tree
// hash; an empty file hash stands for WorkMode::fileSHA256).
WorkModeVerify::Classifiers make(std::optional<WorkModeRepoContext> repo);

// Installs make(WorkModeRepoContext::system()) for the whole process. A process that verifies
// Work-mode signatures calls this once at start.
void installSystem();

}  // namespace ApprovalCore::WorkModeClassifiers
