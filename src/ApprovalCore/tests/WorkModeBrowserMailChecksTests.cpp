#include "ApprovalCore/WorkModeBrowserMailChecks.h"

#include <gtest/gtest.h>

#include <functional>

namespace ApprovalCore {
namespace {

using namespace WorkModeAllow;

const std::string browserRefusal =
    "Work mode signs a browser step only when it is a plain AI chat question on a chat you approved for it. This one "
    "needs your touch.";
const std::string gmailRefusal =
    "Work mode signs a Gmail unlock only for Quomo or Morvath, for 5, 10, 15 or 30 minutes, with a plain reason "
    "(letters, digits, spaces, . , ' -). This one needs your touch.";

std::vector<std::string> stepLines(const std::string& site = "claude.ai", const std::string& name = "Claude") {
    return {
        "browser-act v1",
        "site: " + site,
        "tab: 3 · New chat",
        "do: key · type the question",
        "effect: asks " + name + " a question (an AI chat, not a public post)",
        "counts as: an AI chat question, not a post",
        "text: 42 chars · sha256 0123456789abcdef (shown in full below)",
        "after reading: " + site,
        "gravik: no concerns",
        "session: ses_abc",
        "element: fp 12ab",
        "request: p_0123abcd",
    };
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

WorkModePolicy approving(std::vector<std::string> sites) {
    WorkModePolicy policy = WorkModePolicy::standard();
    policy.aiChatSites = std::move(sites);
    return policy;
}

TEST(WorkModeBrowserMailChecks, AIChatBase) {
    EXPECT_EQ(aiChatBase("claude.ai"), "claude.ai");
    EXPECT_EQ(aiChatBase("WWW.ChatGPT.com"), "chatgpt.com");
    EXPECT_EQ(aiChatBase("gemini.google.com"), "gemini.google.com");
    EXPECT_EQ(aiChatBase("www.perplexity.ai"), "perplexity.ai");
    EXPECT_EQ(aiChatBase("evil-claude.ai"), std::nullopt);
    EXPECT_EQ(aiChatBase("m.claude.ai"), std::nullopt);
    EXPECT_EQ(aiChatHosts().size(), 4u);
}

TEST(WorkModeBrowserMailChecks, BrowserQuestionShapes) {
    using Change = std::function<void(std::vector<std::string>&)>;
    struct Case {
        std::string name;
        Change change;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"as made", [](auto&) {}, true},
        {"plain tab", [](auto& l) { l[2] = "tab: 3"; }, true},
        {"question of 1", [](auto& l) { l[6] = "text: 1 chars · sha256 0123456789abcdef (shown in full below)"; }, true},
        {"question of 4000", [](auto& l) { l[6] = "text: 4000 chars · sha256 0123456789abcdef (shown in full below)"; }, true},
        {"question of 0", [](auto& l) { l[6] = "text: 0 chars · sha256 0123456789abcdef (shown in full below)"; }, false},
        {"question of 4001", [](auto& l) { l[6] = "text: 4001 chars · sha256 0123456789abcdef (shown in full below)"; }, false},
        {"short hash", [](auto& l) { l[6] = "text: 4 chars · sha256 0123456789abcde (shown in full below)"; }, false},
        {"11 lines", [](auto& l) { l.pop_back(); }, false},
        {"13 lines", [](auto& l) { l.push_back(""); }, false},
        {"safety judge", [](auto& l) { l[8] = "gravik: one concern"; }, false},
        {"effect name", [](auto& l) { l[4] = "effect: asks ChatGPT a question (an AI chat, not a public post)"; }, false},
        {"counts line", [](auto& l) { l[5] = "counts as: an AI chat question, not a post."; }, false},
        {"first line", [](auto& l) { l[0] = "browser-act v2"; }, false},
        {"after reading other site", [](auto& l) { l[7] = "after reading: chatgpt.com"; }, false},
        {"click, not key", [](auto& l) { l[3] = "do: click · send"; }, false},
        {"tab text without dot", [](auto& l) { l[2] = "tab: 3 New chat"; }, false},
        {"session", [](auto& l) { l[9] = "session: abc"; }, false},
        {"element", [](auto& l) { l[10] = "element: 12ab"; }, false},
        {"request", [](auto& l) { l[11] = "request: p_0123abc"; }, false},
        {"unknown site", [](auto& l) { l[1] = "site: example.com"; l[7] = "after reading: example.com"; }, false},
        {"key without space", [](auto& l) { l[1] = "site:claude.ai"; }, false},
        {"carriage return", [](auto& l) { l[11] += "\r"; }, false},
        {"too long", [](auto& l) { l[3] += std::string(6000, 'x'); }, false},
    };
    const WorkModePolicy policy = approving({"claude.ai"});
    for (const Case& c : cases) {
        auto lines = stepLines();
        c.change(lines);
        const auto reason = browserQuestionReason(joinLines(lines), policy, true);
        EXPECT_EQ(reason, c.accepted ? std::nullopt : std::optional<std::string>(browserRefusal)) << c.name;
    }
}

TEST(WorkModeBrowserMailChecks, BrowserQuestionSites) {
    const std::string notOn = "Work mode isn’t on for AI chat questions on chatgpt.com (work-policy ai-chat-site add "
                              "chatgpt.com). It needs your touch.";
    const std::string chat = joinLines(stepLines("www.chatgpt.com", "ChatGPT"));
    EXPECT_EQ(browserQuestionReason(chat, approving({"ChatGPT.com"}), true), std::nullopt);
    EXPECT_EQ(browserQuestionReason(chat, approving({"www.chatgpt.com"}), true), std::nullopt);
    EXPECT_EQ(browserQuestionReason(chat, approving({"claude.ai", "openai.com"}), true), notOn);
    EXPECT_EQ(browserQuestionReason(chat, WorkModePolicy::standard(), true), notOn);
    for (const auto& [host, name] : aiChatHosts()) {
        EXPECT_EQ(browserQuestionReason(joinLines(stepLines(host, name)), WorkModePolicy::standard(), false), std::nullopt)
            << host;
    }
}

TEST(WorkModeBrowserMailChecks, GmailUnlock) {
    struct Case {
        std::string text;
        std::optional<int> minutes;
    };
    const std::string reason200(200, 'a');
    const std::vector<Case> cases = {
        {"Unlock gmail-quomo for 5 minutes: check the invoice thread", 5},
        {"Unlock gmail-quomo for 10 minutes: read Ana's reply, then file it.", 10},
        {"Unlock gmail-morvath for 15 minutes: x", 15},
        {"Unlock gmail-morvath for 30 minutes: look-up 2", 30},
        {"Unlock gmail-quomo for 5 minutes: " + reason200, 5},
        {"Unlock gmail-quomo for 5 minutes: " + reason200 + "a", std::nullopt},
        {"Unlock gmail-quomo for 20 minutes: check mail", std::nullopt},
        {"Unlock gmail-other for 5 minutes: check mail", std::nullopt},
        {"Unlock gmail-quomo for 5 minutes: ", std::nullopt},
        {"Unlock gmail-quomo for 5 minutes:  check", std::nullopt},
        {"Unlock gmail-quomo for 5 minutes: check ", std::nullopt},
        {"Unlock gmail-quomo for 5 minutes: 12345", std::nullopt},
        {"Unlock gmail-quomo for 5 minutes: check!", std::nullopt},
        {"Unlock gmail-quomo for 5 minutes: check\nmail", std::nullopt},
        {"Unlock gmail-quomo for 5 minutes: café", std::nullopt},
        {"Unlock gmail-Quomo for 5 minutes: check", std::nullopt},
        {"Unlock gmail-quomo for 5 minutes check", std::nullopt},
        {"unlock gmail-quomo for 5 minutes: check", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gmailUnlockReason(c.text), c.minutes ? std::nullopt : std::optional<std::string>(gmailRefusal)) << c.text;
        EXPECT_EQ(gmailUnlockWindow(c.text), c.minutes) << c.text;
    }
    EXPECT_EQ(gmailUnlockCanonical("quomo", 10, "x"), "Unlock gmail-quomo for 10 minutes: x");
    EXPECT_TRUE(isGmailUnlock("Unlock gmail-anything"));
    EXPECT_FALSE(isGmailUnlock("Unlock Gmail-quomo"));
}

}  // namespace
}  // namespace ApprovalCore
