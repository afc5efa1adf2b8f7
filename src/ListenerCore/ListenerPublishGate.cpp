#include "ListenerCore/ListenerPublishGate.h"

#include "ListenerCore/ListenerTypes.h"

namespace ListenerCore {

bool ListenerPublishGate::due(const ListenerStatus& status, platform::TimePoint now) const {
    if (status.state == ListenerState::notListening) {
        return lastState_ == ListenerState::listening || lastState_ == ListenerState::answering;
    }
    if (!lastAt_) return true;
    if (lastState_ != status.state) return true;
    if (lastSince_ != status.since) return true;
    if (platform::secondsBetween(*lastAt_, now) >= ListenerPresence::republishEvery) return true;
    // A clock that went back would otherwise hold the next publication for as long as it went back.
    return now < *lastAt_;
}

void ListenerPublishGate::sent(const ListenerStatus& status, platform::TimePoint now) {
    lastState_ = status.state;
    lastSince_ = status.since;
    lastAt_ = now;
}

}  // namespace ListenerCore
