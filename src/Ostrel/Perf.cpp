#include "Ostrel/Perf.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace Ostrel::Perf {

double mediaTime() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool enabledBy(const char* environmentValue) { return environmentValue != nullptr; }

Recorder::Recorder(bool enabled, Clock clock) : enabled_(enabled), clock_(std::move(clock)) {}

void Recorder::record(std::string_view name, double ms) {
    std::lock_guard guard(lock_);
    auto found = statistics_.find(std::string(name));
    if (found == statistics_.end()) found = statistics_.emplace(std::string(name), std::vector<double>{}).first;
    found->second.push_back(ms);
}

void Recorder::reset() {
    std::lock_guard guard(lock_);
    statistics_.clear();
}

Statistics Recorder::drain() {
    std::lock_guard guard(lock_);
    return std::exchange(statistics_, {});
}

Recorder::Interval::Interval(Recorder& recorder, std::string_view name) : recorder_(recorder), name_(name) {
    if (Signposts* signposts = recorder_.signposts_.load()) {
        id_ = recorder_.nextSignpost_.fetch_add(1);
        signposts->begin(name_, id_);
    }
    start_ = recorder_.now();
}

Recorder::Interval::~Interval() {
    // A destructor may run while an exception unwinds; losing one timing beats ending the process.
    try {
        const double end = recorder_.now();
        if (id_ != 0)
            if (Signposts* signposts = recorder_.signposts_.load()) signposts->end(name_, id_);
        recorder_.record(name_, (end - start_) * 1000);
    } catch (...) {
    }
}

namespace {

double twoPlaces(double value) { return std::round(value * 100) / 100; }

}  // namespace

std::map<std::string, double> summary(std::vector<double> values) {
    if (values.empty()) return {{"n", 0}};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const auto percentile = [&](double q) {
        const auto index = static_cast<std::size_t>(std::floor(static_cast<double>(n - 1) * q + 0.5));
        return values[std::min(n - 1, index)];
    };
    double sum = 0;
    for (double value : values) sum += value;
    return {
        {"n", static_cast<double>(n)},
        {"median", twoPlaces(percentile(0.5))},
        {"p90", twoPlaces(percentile(0.9))},
        {"max", twoPlaces(values.back())},
        {"mean", twoPlaces(sum / static_cast<double>(n))},
    };
}

Recorder& shared() {
    static Recorder recorder(enabledBy(std::getenv("OSTREL_PERF")));
    return recorder;
}

bool enabled() {
    static const bool on = shared().enabled();
    return on;
}

void record(std::string_view name, double ms) { shared().record(name, ms); }
void reset() { shared().reset(); }
Statistics drain() { return shared().drain(); }
void count(std::string_view name) {
    if (enabled()) shared().record(name, 0);
}
void setSignposts(Signposts* signposts) { shared().setSignposts(signposts); }

}  // namespace Ostrel::Perf
