#include "OstrelCore/ScreenAwake.h"

namespace OstrelCore {

void ScreenAwake::hold(const std::string& holder) {
    holders_.insert(holder);
    apply();
}

void ScreenAwake::release(const std::string& holder) {
    holders_.erase(holder);
    apply();
}

void ScreenAwake::didEnterBackground() {
    inBackground_ = true;
    if (target_.isIdleTimerDisabled()) target_.setIdleTimerDisabled(false);
}

void ScreenAwake::willEnterForeground() {
    inBackground_ = false;
    apply();
}

void ScreenAwake::apply() {
    const bool wanted = !holders_.empty() && !inBackground_;
    if (target_.isIdleTimerDisabled() != wanted) target_.setIdleTimerDisabled(wanted);
}

}  // namespace OstrelCore
