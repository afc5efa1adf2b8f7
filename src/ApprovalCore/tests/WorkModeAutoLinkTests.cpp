// Work mode follows Auto mode: the table of steps for one topic's change.
#include "ApprovalCore/WorkModeAutoLink.h"

#include <gtest/gtest.h>

namespace ApprovalCore {
namespace {

using namespace WorkModeAutoLink;

State state(bool hasWorkKey, bool enabled, bool sessionActive, bool busy, bool switchByAuto, bool available = true) {
    return {available, hasWorkKey, enabled, sessionActive, busy, switchByAuto};
}

TEST(WorkModeAutoLink, StepsForEveryChange) {
    struct Case {
        const char* name;
        bool wasAuto;
        bool isAuto;
        int others;
        State state;
        Step step;
    };
    const Step explainKey = Step::explain(needsKey);
    const std::vector<Case> cases = {
        {"unavailable, on", false, true, 0, state(true, false, false, false, false, false), Step::nothing()},
        {"unavailable, no key", false, true, 0, state(false, false, false, false, false, false), Step::nothing()},
        {"unavailable, off", true, false, 0, state(true, true, true, false, true, false), Step::nothing()},
        {"on again", true, true, 0, state(true, false, false, false, false), Step::nothing()},
        {"off again", false, false, 0, state(true, true, true, false, true), Step::nothing()},
        {"on without key", false, true, 0, state(false, false, false, false, false), explainKey},
        {"on without key, session running", false, true, 2, state(false, true, true, true, false), explainKey},
        {"on, session running", false, true, 0, state(true, true, true, false, false), Step::nothing()},
        {"on, busy", false, true, 0, state(true, false, false, true, false), Step::nothing()},
        {"on, switch off", false, true, 3, state(true, false, false, false, false), Step::start(true)},
        {"on, switch on", false, true, 0, state(true, true, false, false, true), Step::start(false)},
        {"off, others in Auto", true, false, 1, state(true, true, true, true, true), Step::nothing()},
        {"off, session, Auto's switch", true, false, 0, state(true, true, true, false, true), Step::end(true)},
        {"off, session, person's switch", true, false, 0, state(true, true, true, true, false), Step::end(false)},
        {"off, starting, Auto's switch", true, false, 0, state(true, true, false, true, true), Step::cancelPrompt(true)},
        {"off, starting, switch off", true, false, 0, state(true, false, false, true, true), Step::cancelPrompt(false)},
        {"off, idle, Auto's switch on", true, false, 0, state(true, true, false, false, true), Step::end(true)},
        {"off, idle, Auto's switch gone", true, false, 0, state(true, false, false, false, true), Step::end(false)},
        {"off, idle, person's switch", true, false, 0, state(true, true, false, false, false), Step::nothing()},
    };
    for (const auto& c : cases) EXPECT_EQ(step(c.wasAuto, c.isAuto, c.others, c.state), c.step) << c.name;
    EXPECT_EQ(autoEnableLifetime, 10800);
    EXPECT_STREQ(needsKey, "Auto is on. Work mode didn’t start: set up its key in Settings › Security first.");
}

}  // namespace
}  // namespace ApprovalCore
