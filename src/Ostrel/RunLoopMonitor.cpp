#include "Ostrel/RunLoopMonitor.h"

#include <algorithm>
#include <utility>

namespace Ostrel::Perf {

Busy busy(const std::vector<Pass>& passes, double from, double to) {
    Busy result;
    for (const Pass& pass : passes) {
        if (!(from < pass.end && pass.start < to)) continue;
        const double part = (std::min(to, pass.end) - std::max(from, pass.start)) * 1000;
        result.total += part;
        result.maxPass = std::max(result.maxPass, part);
        ++result.count;
    }
    return result;
}

bool RunLoopMonitor::install() {
    if (!recorder_.enabled() || installed_) return false;
    installed_ = true;
    return true;
}

void RunLoopMonitor::afterWaiting(double now) {
    if (installed_) passStart_ = now;
}

void RunLoopMonitor::beforeWaiting(double now) {
    // A callback that asks for another commit waits for the next pass, not this one.
    auto due = std::exchange(afterCommit_, {});
    for (auto& body : due) body(now);

    if (!installed_) return;
    if (passStart_) {
        passes_.push_back({*passStart_, now});
        if (passes_.size() > maxPasses) passes_.erase(passes_.begin(), passes_.begin() + trimmed);
    }
    passStart_ = now;
}

void RunLoopMonitor::afterCommit(std::function<void(double)> body) { afterCommit_.push_back(std::move(body)); }

void RunLoopMonitor::setCursor(const std::function<void()>& change) {
    if (!installed_) {
        change();
        return;
    }
    const double start = recorder_.now();
    change();
    recorder_.record(cursorProbe, (recorder_.now() - start) * 1000);
}

RunLoopMonitor& monitor() {
    static RunLoopMonitor instance(shared());
    return instance;
}

bool installRunLoopMonitor() { return monitor().install(); }
void afterCommit(std::function<void(double)> body) { monitor().afterCommit(std::move(body)); }
Busy busy(double from, double to) { return monitor().busy(from, to); }

}  // namespace Ostrel::Perf
