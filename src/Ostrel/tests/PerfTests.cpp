#include "Ostrel/Perf.h"
#include "Ostrel/RunLoopMonitor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace Ostrel::Perf {
namespace {

using Summary = std::map<std::string, double>;

TEST(PerfSummaryTest, Statistics) {
    std::vector<double> oneToTen;
    for (int i = 10; i >= 1; --i) oneToTen.push_back(i);  // unsorted on purpose
    const struct {
        const char* what;
        std::vector<double> values;
        Summary expected;
    } cases[] = {
        {"empty", {}, {{"n", 0}}},
        {"one value", {5}, {{"n", 1}, {"median", 5}, {"p90", 5}, {"max", 5}, {"mean", 5}}},
        {"four values", {4, 1, 3, 2}, {{"n", 4}, {"median", 3}, {"p90", 4}, {"max", 4}, {"mean", 2.5}}},
        {"halves away from zero", {0.125}, {{"n", 1}, {"median", 0.13}, {"p90", 0.13}, {"max", 0.13}, {"mean", 0.13}}},
        {"one to ten", oneToTen, {{"n", 10}, {"median", 6}, {"p90", 9}, {"max", 10}, {"mean", 5.5}}},
        {"three values", {10, 1, 5}, {{"n", 3}, {"median", 5}, {"p90", 10}, {"max", 10}, {"mean", 5.33}}},
    };
    for (const auto& c : cases) {
        const Summary got = summary(c.values);
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (const auto& [key, value] : c.expected) EXPECT_DOUBLE_EQ(got.at(key), value) << c.what << " " << key;
    }
}

TEST(PerfRecorderTest, RecordsByNameInOrderAndDrains) {
    Recorder recorder(false);  // recording directly does not ask the switch
    recorder.record("closeTopic", 3.5);
    recorder.record("ChatText.body", 0);
    recorder.record("closeTopic", 1.25);
    EXPECT_EQ(recorder.drain(), (Statistics{{"closeTopic", {3.5, 1.25}}, {"ChatText.body", {0}}}));
    EXPECT_TRUE(recorder.drain().empty());

    recorder.record("a", 1);
    recorder.reset();
    recorder.record("b", 2);
    EXPECT_EQ(recorder.drain(), (Statistics{{"b", {2}}}));
}

TEST(PerfRecorderTest, OffProbesOnlyRunTheirWork) {
    Recorder recorder(false, [] {
        ADD_FAILURE() << "an idle probe read the clock";
        return 0.0;
    });
    int runs = 0;
    EXPECT_EQ(recorder.measure("closeTopic", [&] { return ++runs * 7; }), 7);
    recorder.measure("closeTopic", [&] { ++runs; });
    recorder.count("BoardStore.dirEvent");
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(recorder.drain().empty());
}

TEST(PerfRecorderTest, OnProbesTimeAndCount) {
    double now = 100;
    Recorder recorder(true, [&] { return now; });
    const std::string result = recorder.measure("NotesModel.document", [&] {
        now += 0.0125;
        return std::string("done");
    });
    EXPECT_EQ(result, "done");
    recorder.measure("NotesModel.document", [&] { now += 0.002; });
    recorder.count("BoardStore.dirEvent");
    recorder.count("BoardStore.dirEvent");

    const Statistics got = recorder.drain();
    ASSERT_EQ(got.at("NotesModel.document").size(), 2u);
    EXPECT_NEAR(got.at("NotesModel.document")[0], 12.5, 1e-6);
    EXPECT_NEAR(got.at("NotesModel.document")[1], 2, 1e-6);
    EXPECT_EQ(got.at("BoardStore.dirEvent"), (std::vector<double>{0, 0}));
}

class RecordingSignposts : public Signposts {
public:
    std::vector<std::string> events;
    void begin(std::string_view name, std::uint64_t id) override {
        events.push_back("begin " + std::string(name) + " " + std::to_string(id));
    }
    void end(std::string_view name, std::uint64_t id) override {
        events.push_back("end " + std::string(name) + " " + std::to_string(id));
    }
};

TEST(PerfRecorderTest, SignpostsPairUpAroundTheWork) {
    double now = 0;
    Recorder recorder(true, [&] { return now; });
    RecordingSignposts signposts;
    recorder.setSignposts(&signposts);
    recorder.measure("outer", [&] {
        signposts.events.push_back("work");
        recorder.measure("inner", [&] { now += 1; });
    });
    ASSERT_EQ(signposts.events.size(), 5u);
    EXPECT_EQ(signposts.events[2].rfind("begin inner ", 0), 0u);
    EXPECT_EQ(signposts.events[1], "work");
    const std::string outerId = signposts.events[0].substr(std::string("begin outer ").size());
    const std::string innerId = signposts.events[2].substr(std::string("begin inner ").size());
    EXPECT_NE(outerId, innerId);
    EXPECT_EQ(signposts.events[3], "end inner " + innerId);
    EXPECT_EQ(signposts.events[4], "end outer " + outerId);
}

TEST(PerfRecorderTest, WorkThatThrowsIsStillTimedAndEnded) {
    double now = 0;
    Recorder recorder(true, [&] { return now; });
    RecordingSignposts signposts;
    recorder.setSignposts(&signposts);
    EXPECT_THROW(recorder.measure("failing",
                                  [&]() -> int {
                                      now += 0.004;
                                      throw std::runtime_error("no");
                                  }),
                 std::runtime_error);
    const Statistics got = recorder.drain();
    ASSERT_EQ(got.at("failing").size(), 1u);
    EXPECT_NEAR(got.at("failing")[0], 4, 1e-9);
    ASSERT_EQ(signposts.events.size(), 2u);
    EXPECT_EQ(signposts.events[1].rfind("end failing ", 0), 0u);
}

TEST(PerfRecorderTest, RecordingFromManyThreadsLosesNothing) {
    Recorder recorder(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&recorder, t] {
            for (int i = 0; i < 2000; ++i) {
                recorder.record("shared", t);
                recorder.count("thread" + std::to_string(t));
            }
        });
    for (auto& thread : threads) thread.join();
    const Statistics got = recorder.drain();
    EXPECT_EQ(got.at("shared").size(), 8000u);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(got.at("thread" + std::to_string(t)).size(), 2000u);
}

TEST(PerfRecorderTest, AnyValueOfTheVariableTurnsItOn) {
    EXPECT_FALSE(enabledBy(nullptr));
    EXPECT_TRUE(enabledBy(""));
    EXPECT_TRUE(enabledBy("0"));
    EXPECT_TRUE(enabledBy("1"));
}

// The process's own recorder follows OSTREL_PERF. CTest runs this suite once without the
// variable and once with it set to nothing.
TEST(PerfEnvironment, ProcessRecorderFollowsTheVariable) {
    const bool expected = std::getenv("OSTREL_PERF") != nullptr;
    EXPECT_EQ(enabled(), expected);

    reset();
    const int value = measure("closeTopic", [] { return 42; });
    count("BoardStore.dirEvent");
    EXPECT_EQ(value, 42);
    const Statistics got = drain();
    EXPECT_EQ(got.count("closeTopic"), expected ? 1u : 0u);
    EXPECT_EQ(got.count("BoardStore.dirEvent"), expected ? 1u : 0u);

    EXPECT_EQ(installRunLoopMonitor(), expected);
    EXPECT_FALSE(installRunLoopMonitor());
    EXPECT_EQ(monitor().isInstalled(), expected);
}

}  // namespace
}  // namespace Ostrel::Perf
