#pragma once
// Small rules of the phone's views, kept apart from any view so that each can be tested alone:
// which entries of a navigation path the sidebar shows, the remembered width of a split view's
// side column, and the geometry of the swipe on a message that starts a reply. Distances are in
// points.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

namespace SidebarPath {

// The entries that are lists, in order; `isList` is asked once per entry, first to last.
std::vector<std::string> visible(const std::vector<std::string>& path,
                                 const std::function<bool(const std::string&)>& isList);

}  // namespace SidebarPath

namespace SplitMemory {

inline constexpr double minimum = 320;  // the widths that may be kept, bounds included
inline constexpr double maximum = 520;
inline constexpr double standard = 400;

// The width to open with: the standard width when nothing usable is stored (zero, less, or not
// a number), otherwise the stored width brought into the range.
double restored(double stored);
// The width to store after the divider moved, to the nearest whole point; none when it is out
// of range or not finite, or when it moved less than a point from what is stored.
std::optional<double> toSave(double width, double stored);

}  // namespace SplitMemory

namespace SwipeToReply {

inline constexpr double trigger = 56;      // letting go beyond this replies
inline constexpr double maxSlide = 70;     // the furthest a message slides
inline constexpr double reducedSlide = 14; // the same with reduced motion
inline constexpr double edgeInset = 20;    // the touch must start beyond this x
inline constexpr double dominance = 2;     // horizontal movement over vertical

// A forward drag, started beyond the edge inset, that is mostly horizontal.
bool shouldBegin(double startX, double dx, double dy);
// How far the message is drawn aside: the drag itself up to the trigger, then damped.
double slide(double dx, bool reduceMotion);
// The share of the way to replying, 0 to 1.
double progress(double dx);
bool isArmed(double dx);

}  // namespace SwipeToReply

}  // namespace OstrelCore
