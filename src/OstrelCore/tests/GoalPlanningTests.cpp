#include "OstrelCore/GoalPlanning.h"

#include "platform/Text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {
namespace {

using GoalPlanning::Ask;
using GoalPlanning::Topic;

Topic newGoal(std::string id, std::string wordsText, bool open = true) {
    return Topic{id, "New goal: " + wordsText, "New goal: " + wordsText, open};
}

FleetRole role(std::string name, std::optional<std::string> topic = std::nullopt) {
    FleetRole r;
    r.id = "r-" + name;
    r.name = std::move(name);
    r.topic = std::move(topic);
    return r;
}

FleetProposal proposal(std::string ask, std::optional<std::string> topic = std::nullopt) {
    FleetProposal p;
    p.ask = std::move(ask);
    p.title = "Plan";
    p.topic = std::move(topic);
    return p;
}

TEST(GoalPlanningTest, TextsAreExact) {
    EXPECT_EQ(GoalPlanning::titlePrefix, "New goal: ");
    EXPECT_EQ(GoalPlanning::titlePrefix.size(), 10u);
    EXPECT_EQ(GoalPlanning::planningLabel, "Planning…");
    EXPECT_EQ(GoalPlanning::planningDetail, "Claude is drafting the plan");
    EXPECT_EQ(GoalPlanning::sentToast, "Sent to Claude · drafting the plan");
}

TEST(GoalPlanningTest, WordsComeFromTheFirstMessageElseTheTitle) {
    struct Case {
        Topic topic;
        std::string words;
    };
    const std::vector<Case> cases = {
        {{"a", "New goal: Grow sign…", "  New goal:  Grow signups to 500 \n", true}, "Grow signups to 500"},
        {{"b", "New goal: Grow", "Just some words", true}, "Just some words"},
        {{"c", "New goal:  Hire two people ", std::nullopt, true}, "Hire two people"},
        {{"d", "New goal: Hire", " \n\t", true}, "Hire"},
        {{"e", "New goal: ", std::nullopt, true}, ""},
        {{"f", "Short", std::nullopt, true}, ""},
        {{"g", "New goal: x", "New goal:", true}, "New goal:"},
    };
    for (const auto& c : cases) EXPECT_EQ(GoalPlanning::words(c.topic), c.words) << c.topic.id;
}

TEST(GoalPlanningTest, NormalFormAndSameness) {
    EXPECT_EQ(GoalPlanning::norm("  Grow   SIGNUPS\n\tto 500…. "), "grow signups to 500");
    EXPECT_EQ(GoalPlanning::norm("...Grow."), "grow");
    EXPECT_EQ(GoalPlanning::norm(" \n "), "");
    EXPECT_EQ(GoalPlanning::norm("Café Öl"), "café öl");

    const std::string forty(40, 'a');
    struct Case {
        std::string a, b;
        bool same;
    };
    const std::vector<Case> cases = {
        {"", "", false},
        {"x", "", false},
        {"grow", "grow", true},
        {"grow", "grow signups", false},
        {forty, forty + " more", true},
        {forty + " more", forty, true},
        {forty.substr(1), forty.substr(1) + " more", false},
        {forty + "b", forty + "c", false},
    };
    for (const auto& c : cases) EXPECT_EQ(GoalPlanning::same(c.a, c.b), c.same) << c.a << " | " << c.b;
}

TEST(GoalPlanningTest, PendingWithoutFleet) {
    const std::vector<Topic> topics = {
        newGoal("a", "Grow signups"),
        newGoal("done", "Ship it", false),
        Topic{"plain", "Grow signups", "New goal: Grow signups", true},
        Topic{"empty", "New goal: ", std::nullopt, true},
        Topic{"titled", "New goal: Hire", std::nullopt, true},
    };
    EXPECT_EQ(GoalPlanning::pending(topics, nullptr),
              (std::vector<Ask>{{"a", "Grow signups"}, {"titled", "Hire"}}));
}

TEST(GoalPlanningTest, RolesAndProposalEndThePendingState) {
    const std::vector<Topic> topics = {newGoal("t", "Grow signups to 500")};
    struct Case {
        std::string name;
        std::vector<FleetRole> roles;
        std::optional<FleetProposal> proposal;
        bool pending;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, std::nullopt, true},
        {"role from the topic", {role("Something else", "t")}, std::nullopt, false},
        {"role of another topic", {role("Something else", "u")}, std::nullopt, true},
        {"role named alike", {role("grow  SIGNUPS to 500…")}, std::nullopt, false},
        {"role name with a period", {role("Grow signups to 500.")}, std::nullopt, false},
        {"role name beginning with the words", {role("Grow signups to 500 by March")}, std::nullopt, true},
        {"proposal with the prefixed ask", {}, proposal("New goal: Grow signups to 500"), false},
        {"proposal with the plain ask", {}, proposal("grow signups to 500"), false},
        {"proposal of the topic", {}, proposal("Other", "t"), false},
        {"proposal of another topic", {}, proposal("Other", "u"), true},
        {"proposal with an empty ask", {}, proposal(" "), true},
        {"proposal with a longer ask", {}, proposal("Grow signups to 500 and more"), true},
    };
    for (const auto& c : cases) {
        FleetState fleet;
        fleet.roles = c.roles;
        fleet.proposal = c.proposal;
        EXPECT_EQ(GoalPlanning::pending(topics, &fleet).size(), c.pending ? 1u : 0u) << c.name;
    }
}

TEST(GoalPlanningTest, OnlyTheLastThreePendingAreKept) {
    const std::vector<Topic> topics = {newGoal("1", "One"), newGoal("2", "Two"), newGoal("3", "Three"),
                                       newGoal("4", "Four")};
    EXPECT_EQ(GoalPlanning::pending(topics, nullptr),
              (std::vector<Ask>{{"2", "Two"}, {"3", "Three"}, {"4", "Four"}}));
}

TEST(GoalPlanningTest, DisplayDropsRepeatedAsks) {
    const std::vector<Topic> topics = {newGoal("1", "Grow signups"), newGoal("2", "grow  signups."),
                                       newGoal("3", "Hire")};
    EXPECT_EQ(GoalPlanning::display(topics, nullptr, std::nullopt),
              (std::vector<Ask>{{"1", "Grow signups"}, {"3", "Hire"}}));
}

TEST(GoalPlanningTest, DisplayAddsAPlaceholderUnlessTheTextIsShown) {
    const std::string form45 = "grow weekly signups from the landing page now";  // 45 characters
    const std::string form30 = "grow weekly signups from the l";                  // 30 characters
    ASSERT_EQ(form45.size(), 45u);
    ASSERT_EQ(form30.size(), 30u);
    const std::string longer45 = form45 + " fast";  // 50 characters, begins with form45
    const std::string longer30 = form30 + "anding page now fast";

    struct Case {
        std::string name;
        std::vector<Topic> topics;
        std::vector<FleetRole> roles;
        std::optional<FleetProposal> proposal;
        std::optional<std::string> sent;
        bool placeholder;
    };
    const std::vector<Case> cases = {
        {"nothing sent", {newGoal("1", "Grow")}, {}, std::nullopt, std::nullopt, false},
        {"only blanks sent", {}, {}, std::nullopt, std::string(" \n \t"), false},
        {"new text", {newGoal("1", "Grow")}, {}, std::nullopt, std::string(" Hire two people\n"), true},
        {"same as a pending ask", {newGoal("1", "Grow signups")}, {}, std::nullopt, std::string("GROW signups…"), false},
        {"extends a long pending ask", {newGoal("1", form45)}, {}, std::nullopt, longer45, false},
        {"extends a short pending ask", {newGoal("1", form30)}, {}, std::nullopt, longer30, true},
        {"words of a done topic", {newGoal("1", "Grow signups", false)}, {}, std::nullopt, std::string("Grow signups"),
         false},
        {"taken by a role", {}, {role("Grow signups")}, std::nullopt, std::string("grow signups"), false},
        {"the proposal's ask", {}, {}, proposal("Grow signups"), std::string("grow signups"), false},
        {"the proposal's prefixed ask", {}, {}, proposal("Grow signups"), std::string("New goal: grow signups"), false},
        {"an untitled topic's words", {Topic{"1", "Grow", "Grow signups", true}}, {}, std::nullopt,
         std::string("Grow signups"), true},
    };
    for (const auto& c : cases) {
        FleetState fleet;
        fleet.roles = c.roles;
        fleet.proposal = c.proposal;
        const auto shown = GoalPlanning::display(c.topics, &fleet, c.sent);
        const auto before = GoalPlanning::display(c.topics, &fleet, std::nullopt);
        if (c.placeholder) {
            ASSERT_EQ(shown.size(), before.size() + 1) << c.name;
            EXPECT_EQ(shown.back(), (Ask{"", platform::trimWhitespaceAndNewlines(*c.sent)})) << c.name;
            EXPECT_EQ(std::vector<Ask>(shown.begin(), shown.end() - 1), before) << c.name;
        } else {
            EXPECT_EQ(shown, before) << c.name;
        }
    }
}

TEST(GoalPlanningTest, PlaceholderKeepsTheTrimmedTextNotItsForm) {
    EXPECT_EQ(GoalPlanning::display({}, nullptr, std::string("  Hire Two  People… \n")),
              (std::vector<Ask>{{"", "Hire Two  People…"}}));
}

}  // namespace
}  // namespace OstrelCore
