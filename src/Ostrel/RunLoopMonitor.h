#pragma once
// Records every busy pass of the main thread: the stretch from the moment the main event loop
// wakes to the moment it is about to wait again. The application drives it from its event loop
// (Qt's event dispatcher announces both moments as awake and aboutToBlock), handing in the
// monotonic time of each; after-commit callbacks ride on the same about-to-wait moment.
//
// Everything here belongs to the main thread; nothing is locked.
#include "Ostrel/Perf.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace Ostrel::Perf {

// One busy pass of the main thread, in seconds of mediaTime().
struct Pass {
    double start = 0;
    double end = 0;
    bool operator==(const Pass&) const = default;
};

struct Busy {
    double total = 0;    // milliseconds inside the window
    double maxPass = 0;  // the longest single contribution, 0 when none
    int count = 0;       // passes that overlap the window
    bool operator==(const Busy&) const = default;
};

// How busy the main thread was between two times: each pass that overlaps the window (merely
// touching an edge is not overlapping) contributes the part of it inside the window.
Busy busy(const std::vector<Pass>& passes, double from, double to);

class RunLoopMonitor {
public:
    // A long run keeps a bounded history: reaching one more than this drops the oldest `trimmed`.
    static constexpr std::size_t maxPasses = 20000;
    static constexpr std::size_t trimmed = 10000;
    // The name under which cursor changes are timed, as the drivers read it.
    static constexpr const char* cursorProbe = "NSCursor.set";

    explicit RunLoopMonitor(Recorder& recorder) : recorder_(recorder) {}

    // Starts recording passes and timing cursor changes. Does nothing, and says so, when the
    // recorder is off or the monitor is already installed; once installed it stays installed.
    bool install();
    bool isInstalled() const { return installed_; }

    // The event loop has just woken.
    void afterWaiting(double now);
    // The event loop is about to wait, its drawing committed: the after-commit callbacks run
    // first, then the pass that began at the last wake (or at the last wait, when no wake came
    // in between) is recorded.
    void beforeWaiting(double now);

    // Calls `body` once, with the time of the loop's next about-to-wait moment.
    void afterCommit(std::function<void(double)> body);

    // Runs the change of cursor, timed under "NSCursor.set" once the monitor is installed.
    void setCursor(const std::function<void()>& change);

    const std::vector<Pass>& passes() const { return passes_; }
    Busy busy(double from, double to) const { return Perf::busy(passes_, from, to); }

private:
    Recorder& recorder_;
    bool installed_ = false;
    std::optional<double> passStart_;
    std::vector<Pass> passes_;
    std::vector<std::function<void(double)>> afterCommit_;
};

// The monitor of the process's main event loop, over the process's recorder.
RunLoopMonitor& monitor();
bool installRunLoopMonitor();
void afterCommit(std::function<void(double)> body);
Busy busy(double from, double to);

}  // namespace Ostrel::Perf
