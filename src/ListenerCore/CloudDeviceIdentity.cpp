#include "ListenerCore/CloudDeviceIdentity.h"

namespace ListenerCore::CloudDeviceIdentity {

Decision keep(const std::optional<std::string>& storedHost, const std::optional<std::string>& currentHost) {
    if (!currentHost || currentHost->empty()) return Decision::stamp;
    if (!storedHost) return Decision::renew;
    return *storedHost == *currentHost ? Decision::keep : Decision::renew;
}

}  // namespace ListenerCore::CloudDeviceIdentity
