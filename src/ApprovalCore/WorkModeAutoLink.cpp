#include "ApprovalCore/WorkModeAutoLink.h"

namespace ApprovalCore::WorkModeAutoLink {

Step step(bool wasAuto, bool isAuto, int otherAutoTopics, const State& state) {
    if (!state.available || wasAuto == isAuto) return Step::nothing();
    if (isAuto) {
        if (!state.hasWorkKey) return Step::explain(needsKey);
        if (state.sessionActive || state.busy) return Step::nothing();
        return Step::start(!state.enabled);
    }
    // Another topic still in Auto mode still needs Work mode.
    if (otherAutoTopics != 0) return Step::nothing();
    // Only a switch that Auto itself turned on is turned off again.
    const bool revoke = state.enabled && state.switchByAuto;
    if (state.busy) return state.sessionActive ? Step::end(revoke) : Step::cancelPrompt(revoke);
    if (state.sessionActive || state.switchByAuto) return Step::end(revoke);
    return Step::nothing();
}

}  // namespace ApprovalCore::WorkModeAutoLink
