#include "ListenerCore/ListenerBannerGate.h"

namespace ListenerCore {

bool ListenerBannerGate::update(const ListenerStatus& status, platform::TimePoint now) {
    const bool lookedBefore = looked_;
    looked_ = true;
    if (!status.wantsBanner()) {
        offSince_.reset();
        return false;
    }
    if (!offSince_) {
        if (lookedBefore) {
            offSince_ = now;
        } else {
            const auto since = status.since.value_or(platform::distantPast());
            offSince_ = since < now ? since : now;
        }
    }
    return visible(now);
}

bool ListenerBannerGate::visible(platform::TimePoint now) const {
    return offSince_ && platform::secondsBetween(*offSince_, now) >= grace;
}

std::optional<platform::TimePoint> ListenerBannerGate::showsAt(platform::TimePoint now) const {
    if (!offSince_ || visible(now)) return std::nullopt;
    return platform::addSeconds(*offSince_, grace);
}

}  // namespace ListenerCore
