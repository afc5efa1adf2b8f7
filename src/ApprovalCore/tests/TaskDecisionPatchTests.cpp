#include "ApprovalCore/TaskDecisionPatch.h"

#include "platform/Json.h"

#include <gtest/gtest.h>

namespace Patch = ApprovalCore::TaskDecisionPatch;
using ApprovalCore::ApprovalDecision;
using platform::OrderedJson;

namespace {

const char* const now = "2025-03-04T09:15:02.417Z";

// Keys deliberately out of alphabetical order, with keys the patch does not know.
const char* const tasksFile = R"([
  {},
  {"id": "t-plain", "title": "Deploy", "zeta": 1, "approval": {"state": "pending", "question": "Go?", "widget": "", "alpha": [1, 2.5, null]}, "updatedAt": "old"},
  {"id": "t-signed", "title": "Pay", "approval": {"state": "pending", "signed": {"nonce": "n-1", "action": "pay"}, "details": "https://x.example/a/b"}},
  {"id": "t-null", "approval": {"signed": null, "state": "pending"}},
  {"id": "t-done", "approval": {"state": "approved"}},
  {"id": "t-denied", "approval": {"state": "denied", "signed": {"nonce": "n-2"}}},
  {"id": "t-text", "approval": "pending"},
  {"id": "t-plain", "approval": {"state": "pending", "second": true}}
])";

OrderedJson taskOf(const std::string& bytes, size_t index) { return platform::parseOrderedJson(bytes)->at(index); }

}  // namespace

TEST(TaskDecisionPatch, DecidesOnlyWhenTheCardMayBeDecidedThisWay) {
    struct Case {
        const char* name;
        std::string taskId;
        ApprovalDecision decision;
        Patch::IfPending ifPending;
        std::optional<std::string> newState;  // absent: nothing may be written
    };
    const std::vector<Case> cases = {
        {"approve unsigned", "t-plain", ApprovalDecision::approve, Patch::anyState, "approved"},
        {"approve unsigned while pending", "t-plain", ApprovalDecision::approve, Patch::pendingUnsigned(), "approved"},
        {"decline unsigned", "t-plain", ApprovalDecision::decline, Patch::anyState, "denied"},
        {"unsigned card but a nonce expected", "t-plain", ApprovalDecision::decline, Patch::pendingWithNonce("n-1"),
         std::nullopt},
        {"approve signed", "t-signed", ApprovalDecision::approve, Patch::anyState, std::nullopt},
        {"approve signed with its nonce", "t-signed", ApprovalDecision::approve, Patch::pendingWithNonce("n-1"),
         std::nullopt},
        {"decline signed", "t-signed", ApprovalDecision::decline, Patch::anyState, "denied"},
        {"decline signed with its nonce", "t-signed", ApprovalDecision::decline, Patch::pendingWithNonce("n-1"),
         "denied"},
        {"decline signed, other nonce", "t-signed", ApprovalDecision::decline, Patch::pendingWithNonce("n-9"),
         std::nullopt},
        {"decline signed, no nonce given", "t-signed", ApprovalDecision::decline, Patch::pendingUnsigned(),
         std::nullopt},
        {"approve with signed null", "t-null", ApprovalDecision::approve, Patch::pendingUnsigned(), "approved"},
        {"already approved, any state", "t-done", ApprovalDecision::decline, Patch::anyState, "denied"},
        {"already approved, if pending", "t-done", ApprovalDecision::decline, Patch::pendingUnsigned(),
         std::nullopt},
        {"already denied, if pending", "t-denied", ApprovalDecision::decline, Patch::pendingWithNonce("n-2"),
         std::nullopt},
        {"approval is not an object", "t-text", ApprovalDecision::decline, Patch::anyState, std::nullopt},
        {"unknown id", "t-none", ApprovalDecision::decline, Patch::anyState, std::nullopt},
        {"empty id", "", ApprovalDecision::decline, Patch::anyState, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto patched = Patch::decided(tasksFile, c.taskId, c.decision, now, c.ifPending);
        ASSERT_EQ(patched.has_value(), c.newState.has_value()) << c.name;
        if (!patched) continue;
        const auto tasks = platform::parseOrderedJson(*patched);
        ASSERT_TRUE(tasks) << c.name;
        // The first task of that id is the one decided.
        const OrderedJson* task = nullptr;
        for (const auto& t : *tasks) {
            if (t.contains("id") && t["id"] == c.taskId) {
                task = &t;
                break;
            }
        }
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(task->at("approval").at("state"), *c.newState) << c.name;
        EXPECT_EQ(task->at("approval").at("decidedAt"), now) << c.name;
        EXPECT_EQ(task->at("updatedAt"), now) << c.name;
    }
}

TEST(TaskDecisionPatch, KeepsEveryOtherTaskAndKeyInItsOrder) {
    const auto patched = Patch::decided(tasksFile, "t-signed", ApprovalDecision::decline, now, Patch::anyState);
    ASSERT_TRUE(patched);
    const auto before = *platform::parseOrderedJson(tasksFile);
    auto after = *platform::parseOrderedJson(*patched);
    ASSERT_EQ(after.size(), before.size());

    OrderedJson expected = before;
    expected[2]["approval"]["state"] = "denied";
    expected[2]["approval"]["decidedAt"] = now;
    expected[2]["updatedAt"] = now;
    EXPECT_EQ(after, expected);

    // Key order survives (ordered comparison above) and is not the sorted order.
    std::vector<std::string> keys;
    for (auto it = after[2].begin(); it != after[2].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "approval", "updatedAt"}));
    std::vector<std::string> approvalKeys;
    for (auto it = after[2]["approval"].begin(); it != after[2]["approval"].end(); ++it) {
        approvalKeys.push_back(it.key());
    }
    EXPECT_EQ(approvalKeys, (std::vector<std::string>{"state", "signed", "details", "decidedAt"}));

    // Pretty, with plain slashes and whole numbers kept whole.
    EXPECT_NE(patched->find("\n  {"), std::string::npos);
    EXPECT_NE(patched->find("https://x.example/a/b"), std::string::npos);
    EXPECT_NE(patched->find("\"zeta\": 1,"), std::string::npos);
    EXPECT_EQ(taskOf(*patched, 1), before[1]);
    EXPECT_EQ(taskOf(*patched, 7), before[7]);
}

TEST(TaskDecisionPatch, OnlyTheFirstTaskOfAnIdIsDecided) {
    const auto patched = Patch::decided(tasksFile, "t-plain", ApprovalDecision::approve, now, Patch::anyState);
    ASSERT_TRUE(patched);
    EXPECT_EQ(taskOf(*patched, 1)["approval"]["state"], "approved");
    EXPECT_EQ(taskOf(*patched, 7)["approval"]["state"], "pending");
    EXPECT_FALSE(taskOf(*patched, 7).contains("updatedAt"));
}

TEST(TaskDecisionPatch, AnythingButAnArrayOfObjectsIsLeftAlone) {
    const std::vector<std::string> files = {
        "", "not json", "{}", R"({"id": "t"})", R"([{"id": "t", "approval": {}}, 3])",
        R"([{"id": "t", "approval": {}}, null])", "[\"t\"]"};
    for (const auto& file : files) {
        EXPECT_FALSE(Patch::decided(file, "t", ApprovalDecision::decline, now, Patch::anyState)) << file;
    }
    const auto empty = Patch::decided(R"([{"id": "t", "approval": {}}])", "t", ApprovalDecision::decline, now,
                                      Patch::anyState);
    ASSERT_TRUE(empty);
    EXPECT_EQ(taskOf(*empty, 0)["approval"]["state"], "denied");
}
