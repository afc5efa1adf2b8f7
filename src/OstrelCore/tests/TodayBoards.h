#pragma once
// Topics, messages and sub-to-do rules for the Today page's tests.
#include "OstrelCore/BoardViews.h"
#include "OstrelCore/TodayGroups.h"
#include "OstrelCore/TodayStatus.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace OstrelCore::TodayTesting {

inline BoardItem topic(const std::string& id, const std::string& turn = "claude") {
    BoardItem item;
    item.id = id;
    item.text = "Topic " + id;
    item.status = "open";
    item.turnRaw = turn;
    return item;
}

inline BoardItem closed(BoardItem item) {
    item.status = "done";
    return item;
}

inline BoardItem subOf(const std::string& id, const std::string& parent, const std::string& turn = "claude") {
    BoardItem item = topic(id, turn);
    item.parent = parent;
    return item;
}

inline BoardMessage message(const std::string& from, std::optional<std::string> at,
                            const std::string& text = "Hello.") {
    static int counter = 0;
    BoardMessage made;
    made.id = "m" + std::to_string(++counter);
    made.from = from;
    made.text = text;
    made.at = std::move(at);
    return made;
}

inline BoardMessage fyi(BoardMessage made) {
    made.fyi = true;
    return made;
}

inline BoardMessage quiet(BoardMessage made) {
    made.quiet = true;
    return made;
}

// Facts by topic id; topics not named have none.
struct FactTable {
    std::map<std::string, TodayFacts> byId;
    TodayGroups::Facts function() const {
        return [this](const BoardItem& item) {
            const auto found = byId.find(item.id);
            return found == byId.end() ? TodayFacts{} : found->second;
        };
    }
};

// Installs plain sub-to-do rules for the test's length: open plans named by id, the parent's
// status as its own Today status unless the test sets one, the first open sub-to-do as the
// next, and the first letter lowered before a lower-case one.
class WithSubtodoRules : public ::testing::Test {
protected:
    std::set<std::string> openPlans;
    std::map<std::string, TodayStatus> parentStatuses;

    void SetUp() override {
        TodayGroups::SubtodoRules rules;
        rules.hasOpenPlan = [this](const BoardItem& item) { return openPlans.contains(item.id); };
        rules.parentStatus = [this](const BoardItem& item, const std::vector<BoardItem>& all,
                                    const BoardCalendar& calendar, platform::TimePoint now) {
            const auto found = parentStatuses.find(item.id);
            return found != parentStatuses.end() ? found->second : BoardViews::todayStatus(item, all, calendar, now);
        };
        rules.nextSub = [](const BoardItem& parent, const std::vector<BoardItem>& all) -> std::optional<BoardItem> {
            const auto open = TodayGroups::openSubs(parent, all);
            if (open.empty()) return std::nullopt;
            return open.front();
        };
        rules.lowerFirst = [](const std::string& text) {
            std::string lowered = text;
            if (lowered.size() > 1 && std::isupper(static_cast<unsigned char>(lowered[0])) &&
                std::islower(static_cast<unsigned char>(lowered[1]))) {
                lowered[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowered[0])));
            }
            return lowered;
        };
        TodayGroups::installSubtodoRules(std::move(rules));
    }
    void TearDown() override { TodayGroups::installSubtodoRules({}); }
};

}  // namespace OstrelCore::TodayTesting
