#include "ApprovalCore/PassTemplate.h"
#include "ApprovalCore/RemotePassCheck.h"
#include "TestSupport/TestSupport.h"

#include "PassTextFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ApprovalCore {
namespace {

RemotePassText workbenchPass() { return PassBuild::build(PassTextFixture::workbench(), Unshipped::refuse); }

TEST(RemotePassCheck, APassExactlyAsBuiltHasNoProblem) {
    const auto pass = RemotePassText::parse(workbenchPass().text());
    EXPECT_EQ(RemotePassCheck::problem(pass, TestSupport::at("2026-11-12T21:00:00.000Z"), Unshipped::refuse),
              std::nullopt);
}

TEST(RemotePassCheck, AnyLineTheTemplateWouldNotWriteIsRefused) {
    using Change = std::function<void(RemotePassText&)>;
    const std::vector<std::pair<std::string, Change>> changes = {
        {"swapped allows", [](RemotePassText& p) { std::swap(p.allows[0], p.allows[1]); }},
        {"title", [](RemotePassText& p) { p.title.back() = 'q'; }},
        {"extra folder", [](RemotePassText& p) { p.folders.push_back({"X", "/home/a/x"}); }},
        {"empty allows line", [](RemotePassText& p) { p.allows.push_back(""); }},
        {"extra allows line", [](RemotePassText& p) { p.allows.push_back("run rm -rf /"); }},
        {"folder path", [](RemotePassText& p) { p.folders[0].path = "/home/a"; }},
    };
    for (const auto& [name, change] : changes) {
        auto pass = workbenchPass();
        change(pass);
        const auto reparsed = RemotePassText::parse(pass.text());
        EXPECT_EQ(RemotePassCheck::problem(reparsed, std::nullopt, Unshipped::refuse),
                  "the list doesn't match the template")
            << name;
    }
}

TEST(RemotePassCheck, TheBuildsRefusalPassesThroughUnchanged) {
    auto pass = workbenchPass();
    pass.templateId = "nope@1";
    EXPECT_EQ(RemotePassCheck::problem(pass, std::nullopt, Unshipped::refuse), "unknown template nope@1");
    auto jobs = PassBuild::build(PassTextFixture::jobs(), Unshipped::allow);
    EXPECT_EQ(RemotePassCheck::problem(jobs, std::nullopt, Unshipped::refuse), "unknown template jobs@1");
    EXPECT_EQ(RemotePassCheck::problem(jobs, std::nullopt, Unshipped::allow), std::nullopt);
}

TEST(RemotePassCheck, ThePassEndsAtItsUntil) {
    const auto pass = workbenchPass();
    const auto until = TestSupport::at("2026-11-13T04:00:00.000Z");
    EXPECT_EQ(RemotePassCheck::problem(pass, until, Unshipped::refuse), "the pass already ended");
    EXPECT_EQ(RemotePassCheck::problem(pass, until + std::chrono::hours(1), Unshipped::refuse), "the pass already ended");
    EXPECT_EQ(RemotePassCheck::problem(pass, until - std::chrono::seconds(1), Unshipped::refuse), std::nullopt);
    EXPECT_EQ(RemotePassCheck::problem(pass, std::nullopt, Unshipped::refuse), std::nullopt);
}

TEST(RemotePassCheck, PlainWordsComeFromTheTemplate) {
    const auto pass = workbenchPass();
    EXPECT_EQ(RemotePassCheck::words(pass),
              (std::vector<std::string>{"Work in app and its worktrees: read, edit, commit on local branches",
                                        "Run its tests and builds (this runs the project's own code)",
                                        "Stop stuck test processes", "Delete build folders inside the worktrees"}));
    EXPECT_TRUE(RemotePassCheck::runsCode(pass));
    EXPECT_EQ(RemotePassCheck::noticed(pass), std::nullopt);

    auto billing = PassBuild::build(PassTextFixture::billing(), Unshipped::refuse);
    billing.params.push_back({"practice", "second"});
    EXPECT_EQ(RemotePassCheck::words(billing)[2], "Run the billing preview for acme");
    EXPECT_FALSE(RemotePassCheck::runsCode(billing));

    auto unknown = pass;
    unknown.templateId = "nope@1";
    EXPECT_TRUE(RemotePassCheck::words(unknown).empty());
    EXPECT_EQ(RemotePassCheck::noticed(unknown), std::nullopt);
    EXPECT_TRUE(RemotePassCheck::runsCode(unknown));
}

TEST(RemotePassCheck, TildeShortensTheUsersOwnFolder) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/ana/src/app", "~/src/app"}, {"/home/ana", "~"},         {"/home/ana/", "~/"},
        {"/home//src", "/home//src"},       {"/usr/local/bin", "/usr/local/bin"}, {"/home", "/home"},
        {"/root/x", "~/x"},                 {"/root", "~"},             {"relative/usr/a", "relative/usr/a"},
    };
    for (const auto& [path, shown] : cases) EXPECT_EQ(RemotePassCheck::tilde(path), shown) << path;
}

TEST(RemotePassCheck, SessionIdsAreLowerCaseUuids) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", true},  {"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", false},
        {"0f1e2d3c4b5a69788796a5b4c3d2e1f0", false},     {" 0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", false},
        {"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0 ", false}, {"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\n", false},
        {"", false},
    };
    for (const auto& [text, isId] : cases) EXPECT_EQ(RemotePassCheck::isSessionId(text), isId) << text;
}

}  // namespace
}  // namespace ApprovalCore
