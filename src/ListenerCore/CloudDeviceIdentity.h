#pragma once
// Whether this computer may keep the identifier under which the cloud knows it. The identifier
// is stored with a fingerprint of the machine it was made on, so that a copied home folder on
// another machine does not pose as this one.
#include <optional>
#include <string>

namespace ListenerCore::CloudDeviceIdentity {

enum class Decision {
    keep,   // the stored identifier belongs to this machine: use it
    stamp,  // keep using it and record the current fingerprint as the stored one
    renew,  // do not use it here: forget it and obtain a new one
};

// Without a current fingerprint nothing can be compared, so the identifier is kept and stamped;
// otherwise only an exactly equal stored fingerprint keeps it.
Decision keep(const std::optional<std::string>& storedHost, const std::optional<std::string>& currentHost);

}  // namespace ListenerCore::CloudDeviceIdentity
