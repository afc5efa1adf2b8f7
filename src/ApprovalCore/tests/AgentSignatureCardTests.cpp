#include "ApprovalCore/AgentSignatureCard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ApprovalCore {
namespace {

const std::string command = "rm -rf build";
const std::string layout = std::string(AgentSignatureCard::detailsPrefix) + command;

SignedApprovalRequest request(int v, std::optional<std::string> details, const std::string& action = command) {
    return SignedApprovalRequest::make(v, action, std::nullopt, "nonce-1", "2025-03-04T09:10:00.000Z",
                                       "2025-03-04T09:20:00.000Z", std::move(details));
}

TEST(AgentSignatureCardTest, FormAndPlaceOfSigning) {
    struct Case {
        const char* name;
        SignedApprovalRequest request;
        bool isAgent;
        bool parses;
        std::optional<std::string> fromChip;
        std::optional<std::string> fromCard;
    };
    const std::string malformed = AgentSignatureCard::malformedHint;
    const std::string chip = AgentSignatureCard::chipHint;
    const std::vector<Case> cases = {
        {"sound agent request", request(2, layout), true, true, chip, std::nullopt},
        {"agent details with one more line feed", request(2, layout + "\n"), false, false, malformed, malformed},
        {"agent format without details", request(2, std::nullopt), false, false, malformed, malformed},
        {"agent format with other details", request(2, std::string("Cleans up")), false, false, malformed,
         malformed},
        {"format 1 carrying the agent layout", request(1, layout), true, false, malformed, malformed},
        {"format 1 with other details", request(1, std::string("Cleans up")), false, false, std::nullopt,
         std::nullopt},
        {"format 1 without details", request(1, std::nullopt), false, false, std::nullopt, std::nullopt},
        {"details name another command", request(2, std::string(AgentSignatureCard::detailsPrefix) + "ls"), false,
         false, malformed, malformed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AgentSignatureCard::isAgent(c.request), c.isAgent) << c.name;
        EXPECT_EQ(AgentSignatureCard::parse(c.request, std::nullopt).has_value(), c.parses) << c.name;
        EXPECT_EQ(AgentSignatureCard::signProblem(c.request, false), c.fromChip) << c.name;
        EXPECT_EQ(AgentSignatureCard::signProblem(c.request, true), c.fromCard) << c.name;
    }
}

TEST(AgentSignatureCardTest, ParsesTheQuestionLines) {
    const std::string question =
        "Clean the build folder\n"
        "What it does: deletes build/\n"
        "Checked by Quellit: the folder is inside the project\n"
        "\n"
        "Second line without a prefix\n"
        "Checked by Quellit: nothing else refers to it\n"
        "The agent's reason (its own words, not checked): the build is stale";
    const auto card = AgentSignatureCard::parse(request(2, layout), question);
    ASSERT_TRUE(card);
    const AgentSignatureCard expected{command, "Clean the build folder", "deletes build/",
                                      {"the folder is inside the project", "nothing else refers to it"},
                                      "the build is stale"};
    EXPECT_EQ(*card, expected);
}

TEST(AgentSignatureCardTest, LaterPrefixedLinesWinAndPrefixedFirstLineIsNoIntro) {
    const std::string question =
        "\n\nWhat it does: first\n"
        "Clean the build folder\n"
        "The agent's reason (its own words, not checked): one\n"
        "What it does: second\n"
        "The agent's reason (its own words, not checked): two\n"
        "The agent’s reason (its own words, not checked): curly apostrophe is no prefix";
    const auto card = AgentSignatureCard::parse(request(2, layout), question);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->intro, std::nullopt);
    EXPECT_EQ(card->does, "second");
    EXPECT_EQ(card->reason, "two");
    EXPECT_TRUE(card->facts.empty());

    const auto bare = AgentSignatureCard::parse(request(2, layout), std::nullopt);
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, (AgentSignatureCard{command, std::nullopt, std::nullopt, {}, std::nullopt}));
}

TEST(AgentSignatureCardTest, PromptReason) {
    struct Case {
        std::string action;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"cd build\nmake clean", "cd build make clean"},
        {"echo\ta", "echo a"},
        {"echo caf\u00E9 ok", "echo caf ok"},
        {"  ls    -la  ", "ls -la"},
        {"echo \u202Etxt", "echo txt"},
        {"", ""},
        {std::string(60, 'a'), std::string(60, 'a')},
        {std::string(61, 'a'), std::string(59, 'a') + "…"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AgentSignatureCard::promptReason(c.action), "run an agent’s command once: “" + c.shown + "”")
            << c.action;
    }
}

}  // namespace
}  // namespace ApprovalCore
