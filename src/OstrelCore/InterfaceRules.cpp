#include "OstrelCore/InterfaceRules.h"

#include <algorithm>
#include <cmath>

namespace OstrelCore {

namespace SidebarPath {

std::vector<std::string> visible(const std::vector<std::string>& path,
                                 const std::function<bool(const std::string&)>& isList) {
    std::vector<std::string> shown;
    for (const std::string& entry : path)
        if (isList(entry)) shown.push_back(entry);
    return shown;
}

}  // namespace SidebarPath

namespace SplitMemory {

double restored(double stored) {
    if (std::isnan(stored) || stored <= 0) return standard;
    return std::clamp(stored, minimum, maximum);
}

std::optional<double> toSave(double width, double stored) {
    if (!std::isfinite(width) || width < minimum || width > maximum) return std::nullopt;
    if (std::fabs(width - stored) < 1) return std::nullopt;
    return std::round(width);
}

}  // namespace SplitMemory

namespace SwipeToReply {

bool shouldBegin(double startX, double dx, double dy) {
    return startX > edgeInset && dx > 0 && dominance * std::fabs(dy) <= dx;
}

double slide(double dx, bool reduceMotion) {
    if (std::isnan(dx) || dx <= 0) return 0;
    if (reduceMotion) return std::min(dx * reducedSlide / trigger, reducedSlide);
    if (dx <= trigger) return dx;
    return std::min(trigger + (dx - trigger) * 0.3, maxSlide);
}

double progress(double dx) {
    if (std::isnan(dx) || dx <= 0) return 0;
    return std::min(dx / trigger, 1.0);
}

bool isArmed(double dx) { return dx >= trigger; }

}  // namespace SwipeToReply

}  // namespace OstrelCore
