#pragma once
// The plain text of a second-generation card (what a device that cannot draw it shows, ending
// with the reply the person can type) and its fingerprint: the parts a tap depends on, so that a
// change to them makes older taps stale and a change to anything else does not.
#include "OstrelCore/WidgetV2.h"

#include <string>

namespace OstrelCore {

namespace WidgetV2Text {
std::string text(const WidgetV2& widget);
}

namespace WidgetV2Rev {
std::string string(const WidgetV2& widget);
}

}  // namespace OstrelCore
