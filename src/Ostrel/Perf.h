#pragma once
// The application's developer instrumentation, off in normal use. When the process starts with
// OSTREL_PERF set (to anything, even nothing), named probes time their work and collect the
// durations by name, and the run-loop monitor (RunLoopMonitor.h) records every busy pass of the
// main thread; scripted drivers then read and summarise what was collected.
//
// A probe on a process without the variable costs one check of a flag: no clock, no lock, no
// allocation.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Ostrel::Perf {

using Statistics = std::map<std::string, std::vector<double>>;

// Seconds on the monotonic clock, the time base of every probe and pass.
double mediaTime();

// Whether a value of OSTREL_PERF turns the recorder on: any value, even empty, does.
bool enabledBy(const char* environmentValue);

// Where a timed probe marks the start and end of its work for an outside profiler. The process
// has none unless one is installed with setSignposts.
class Signposts {
public:
    virtual ~Signposts() = default;
    virtual void begin(std::string_view name, std::uint64_t id) = 0;
    virtual void end(std::string_view name, std::uint64_t id) = 0;
};

// The durations collected by name, in milliseconds, in order of recording. Recording may come
// from any thread; a lock serialises it.
class Recorder {
public:
    using Clock = std::function<double()>;

    explicit Recorder(bool enabled, Clock clock = mediaTime);

    bool enabled() const { return enabled_; }
    double now() const { return clock_(); }

    // Records whatever the switch says; the probes consult it.
    void record(std::string_view name, double ms);
    void reset();
    // Everything recorded so far; the recorder is left empty.
    Statistics drain();

    // Runs the work; when on, times it between signposts and records the milliseconds.
    template <class Body>
    decltype(auto) measure(std::string_view name, Body&& body);
    // When on, records an event as zero milliseconds, so that the count of entries counts events.
    void count(std::string_view name) {
        if (enabled_) record(name, 0);
    }

    void setSignposts(Signposts* signposts) { signposts_ = signposts; }

private:
    // Ends the signpost and records the duration when the work ends, by return or by exception.
    class Interval {
    public:
        Interval(Recorder& recorder, std::string_view name);
        ~Interval();
        Interval(const Interval&) = delete;
        Interval& operator=(const Interval&) = delete;

    private:
        Recorder& recorder_;
        std::string_view name_;
        std::uint64_t id_ = 0;
        double start_ = 0;
    };

    const bool enabled_;
    Clock clock_;
    std::atomic<Signposts*> signposts_{nullptr};
    std::atomic<std::uint64_t> nextSignpost_{1};
    std::mutex lock_;
    Statistics statistics_;
};

template <class Body>
decltype(auto) Recorder::measure(std::string_view name, Body&& body) {
    if (!enabled_) return std::forward<Body>(body)();
    Interval interval(*this, name);
    return std::forward<Body>(body)();
}

// The statistics of one list of durations: "n", and "median", "p90", "max" and "mean" to two
// decimal places. An empty list gives {"n": 0} alone.
std::map<std::string, double> summary(std::vector<double> values);

// The process's recorder, on when OSTREL_PERF was set at first use.
Recorder& shared();
bool enabled();

void record(std::string_view name, double ms);
void reset();
Statistics drain();
void count(std::string_view name);
void setSignposts(Signposts* signposts);

template <class Body>
decltype(auto) measure(std::string_view name, Body&& body) {
    if (!enabled()) return std::forward<Body>(body)();
    return shared().measure(name, std::forward<Body>(body));
}

}  // namespace Ostrel::Perf
