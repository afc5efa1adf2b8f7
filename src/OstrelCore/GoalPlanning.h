#pragma once
// Goals being planned: when the person asks for a new goal, the application opens a topic titled
// "New goal: " and the person's words, and Claude drafts a plan that ends as a proposal and then
// a goal. Until a goal or a proposal takes the request up, the goals view shows it as a goal
// being planned; a request just sent shows at once, before its topic reaches the board.
// Pure rules over values.
#include "OstrelCore/Fleet.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore::GoalPlanning {

inline constexpr std::string_view titlePrefix = "New goal: ";
inline constexpr std::string_view planningLabel = "Planning…";
inline constexpr std::string_view planningDetail = "Claude is drafting the plan";
inline constexpr std::string_view sentToast = "Sent to Claude · drafting the plan";

// One board topic as these rules see it.
struct Topic {
    std::string id;
    std::string title;
    std::optional<std::string> firstText;  // the text of the topic's first message
    bool isOpen = true;                    // its status is not "done"
    bool operator==(const Topic&) const = default;
};

// One goal being planned; the id is empty for the placeholder of a request just sent.
struct Ask {
    std::string id;
    std::string text;
    bool operator==(const Ask&) const = default;
};

// What the person asked for: the first message without the title prefix, else the title's words.
std::string words(const Topic& topic);
// Lower-cased, white space runs made single blanks, ellipses, periods and blanks trimmed off the ends.
std::string norm(std::string_view text);
// Two comparison forms name the same request: equal, or the shorter (of at least 40 characters)
// begins the longer. Empty forms are never the same.
bool same(const std::string& a, const std::string& b);

// The requests that no goal or proposal has taken up yet, in topic order, the last three at most.
std::vector<Ask> pending(const std::vector<Topic>& topics, const FleetState* fleet);
// The pending asks without repeats, plus a placeholder for the text just sent unless it is
// already shown somewhere.
std::vector<Ask> display(const std::vector<Topic>& topics, const FleetState* fleet,
                         const std::optional<std::string>& justSent);

}  // namespace OstrelCore::GoalPlanning
