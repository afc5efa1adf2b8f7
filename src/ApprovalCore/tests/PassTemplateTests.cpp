#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/PassTemplate.h"

#include "PassTextFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ApprovalCore {
namespace {

using PassTextFixture::shaA;
using PassTextFixture::shaB;

std::string refusalOf(const PassFields& fields, Unshipped unshipped = Unshipped::refuse) {
    try {
        PassBuild::build(fields, unshipped);
    } catch (const ApprovalError& error) {
        EXPECT_EQ(error.kind(), ApprovalError::Kind::refused);
        return error.sentence();
    }
    return "(built)";
}

TEST(PassTemplates, FindTakesTheExactIdOnly) {
    EXPECT_EQ(PassTemplates::find("billing@1")->name, "Billing for a practice");
    EXPECT_EQ(PassTemplates::find("quellit-release@1")->title, "Quellit {version} release prep");
    EXPECT_FALSE(PassTemplates::find("billing").has_value());
    EXPECT_FALSE(PassTemplates::find("Billing@1").has_value());
    EXPECT_FALSE(PassTemplates::find("billing@2").has_value());
    const auto jobs = PassTemplates::find("jobs@1");
    ASSERT_TRUE(jobs.has_value());
    EXPECT_FALSE(jobs->shipped);
    EXPECT_TRUE(jobs->standing);
    std::vector<std::string> ids;
    for (const auto& t : PassTemplates::all()) ids.push_back(t.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"billing@1", "workbench@1", "quellit-release@1", "jobs@1"}));
    EXPECT_EQ(PassTemplates::workbenchLines().size(), 27u);
    EXPECT_EQ(PassTemplates::quellitRelease().allows.size(), 33u);
}

TEST(PassBuild, BillingBuildsItsWholeTextByteForByte) {
    const auto pass = PassBuild::build(PassTextFixture::billing(), Unshipped::refuse);
    const std::string expected =
        "Quellit pass v1\n"
        "template: billing@1\n"
        "title: Billing for acme\n"
        "topic: T1\n"
        "asked: -\n"
        "for: session 0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\n"
        "subagents: yes\n"
        "from: 2026-11-12T23:30:00Z\n"
        "until: 2026-11-13T02:30:00Z\n"
        "ends: hours\n"
        "review: -\n"
        "params: practice=acme\n"
        "home: /home/a\n"
        "--- folders ---\n"
        "SCRATCH=/home/a/Claude Code/_scratch/billing-acme-20261112\n"
        "--- pins ---\n"
        "/home/a/.config/tolvane/ops/ro.mjs sha256=" + shaA + "\n"
        "/home/a/.config/tolvane/ops/billing.mjs sha256=" + shaB + "\n"
        "--- allows ---\n"
        "run node PIN:ro.mjs FILE:SCRATCH/**.sql [| FILTERS] [> SCRATCH/**]\n"
        "run node PIN:billing.mjs preview --practice acme [--month <month>] [| FILTERS] [> SCRATCH/**]\n"
        "run mkdir -p DIR:SCRATCH/**\n"
        "write SCRATCH/**\n"
        "agent delegado,general-purpose TAG";
    EXPECT_EQ(pass.text(), expected);
    EXPECT_EQ(RemotePassText::parse(expected), pass);
}

TEST(PassBuild, BillingWithAMonthFillsTheOptionalPart) {
    auto fields = PassTextFixture::billing();
    fields.params = {{"month", "2026-11"}, {"practice", "acme"}};  // out of template order
    const auto pass = PassBuild::build(fields, Unshipped::refuse);
    EXPECT_EQ(pass.allows[1],
              "run node PIN:billing.mjs preview --practice acme [--month 2026-11] [| FILTERS] [> SCRATCH/**]");
    EXPECT_EQ(pass.params, (std::vector<RemotePassText::Param>{{"practice", "acme"}, {"month", "2026-11"}}));
}

TEST(PassBuild, WorkbenchWithoutNpmLeavesOutTheTwoNpmLines) {
    const auto pass = PassBuild::build(PassTextFixture::workbench(), Unshipped::refuse);
    EXPECT_EQ(pass.title, "Workbench for app");
    EXPECT_EQ(pass.folders, (std::vector<RemotePassText::Folder>{{"REPO", "/home/a/code/app"},
                                                                  {"WT", "/home/a/code/app-wt"}}));
    EXPECT_TRUE(pass.pins.empty());
    ASSERT_EQ(pass.allows.size(), 25u);
    EXPECT_EQ(pass.allows.front(), "run git [-C DIR:REPO+WT/**] status [OPTS:git-status] [| FILTERS]");
    EXPECT_EQ(pass.allows[17],
              "run xcodebuild OPTS:xcodebuild <choice:build|test|build-for-testing|test-without-building> "
              "[| FILTERS] [> WT/**]");
    EXPECT_EQ(pass.allows[18], "run npx tsc -p FILE:REPO+WT/**.json [--noEmit] [| FILTERS]");
    EXPECT_EQ(pass.allows.back(), "write WT/**");
}

TEST(PassBuild, PinnedNpmScriptsAddPinsAndTheirLines) {
    auto fields = PassTextFixture::workbench();
    fields.npm = {{"test", shaA}, {"lint", shaB}};
    const auto pass = PassBuild::build(fields, Unshipped::refuse);
    EXPECT_EQ(pass.pins, (std::vector<RemotePassText::Pin>{{"npm:lint", shaB}, {"npm:test", shaA}}));
    ASSERT_EQ(pass.allows.size(), 27u);
    EXPECT_EQ(pass.allows[18], "run npm test [| FILTERS] [> WT/**]");
    EXPECT_EQ(pass.allows[19], "run npm run <choice:lint|test> [| FILTERS] [> WT/**]");

    fields.npm = {{"build", shaA}};  // "npm test" is only for a pinned test script
    const auto built = PassBuild::build(fields, Unshipped::refuse);
    ASSERT_EQ(built.allows.size(), 26u);
    EXPECT_EQ(built.allows[18], "run npm run <choice:build> [| FILTERS] [> WT/**]");
}

TEST(PassBuild, ReleaseAddsItsScratchFolderAndSixLines) {
    auto fields = PassTextFixture::workbench();
    fields.templateId = "quellit-release@1";
    fields.params = {{"repo", "/home/a/code/app"}, {"version", "1.8.72"}, {"worktrees", "/home/a/code/app-wt"}};
    const auto pass = PassBuild::build(fields, Unshipped::refuse);
    EXPECT_EQ(pass.title, "Quellit 1.8.72 release prep");
    EXPECT_EQ(pass.folder("SCRATCH"), "/home/a/Claude Code/_scratch/quellit-release-1.8.72-20261112");
    EXPECT_EQ(pass.params.front(), (RemotePassText::Param{"version", "1.8.72"}));
    ASSERT_EQ(pass.allows.size(), 31u);
    EXPECT_EQ(pass.allows.back(), "write SCRATCH/**");
}

TEST(PassBuild, TheWindowFollowsTheKindOfEnding) {
    using Ends = RemotePassText::Ends;
    struct Case {
        Ends ends;
        std::string until;
        std::string review;
        std::string result;
    };
    const std::string from = "2026-11-12T20:00:00Z";
    const std::vector<Case> cases = {
        {Ends::task, "2026-11-13T04:00:00Z", "-", "(built)"},
        {Ends::task, "2026-11-13T04:00:01Z", "-", "a task pass lasts at most 8 hours"},
        {Ends::task, "2026-11-12T22:00:00Z", "-", "(built)"},
        {Ends::task, "2026-11-12T20:00:01Z", "-", "(built)"},
        {Ends::task, "2026-11-12T22:00:00Z", "2026-12-01", "review is only for standing passes"},
        {Ends::hours, "2026-11-12T21:00:00Z", "-", "(built)"},
        {Ends::hours, "2026-11-12T23:00:00Z", "-", "(built)"},
        {Ends::hours, "2026-11-13T04:00:00Z", "-", "(built)"},
        {Ends::hours, "2026-11-12T22:00:00Z", "-", "hours must be 1, 3 or 8"},
        {Ends::hours, "2026-11-12T21:00:01Z", "-", "hours must be 1, 3 or 8"},
        {Ends::hours, "2026-11-12T21:00:00Z", "", "review is only for standing passes"},
        {Ends::standing, "2026-11-13T04:00:00Z", "2026-12-01", "no template of this version can be standing"},
        {Ends::task, "2026-11-12T20:00:00Z", "-", "until must be after from"},
        {Ends::task, "2026-11-12T19:00:00Z", "-", "until must be after from"},
        {Ends::task, "2026-11-12T22:00:00.000Z", "-", "from and until must be UTC times like 2026-11-12T20:00:00Z"},
    };
    for (const auto& c : cases) {
        auto fields = PassTextFixture::workbench();
        fields.ends = c.ends;
        fields.until = c.until;
        fields.review = c.review;
        EXPECT_EQ(refusalOf(fields), c.result) << c.until << " " << toString(c.ends);
    }
    auto badFrom = PassTextFixture::workbench();
    badFrom.from = "2026-11-12T20:00:00+00:00";
    EXPECT_EQ(refusalOf(badFrom), "from and until must be UTC times like 2026-11-12T20:00:00Z");
}

TEST(PassBuild, OnlyTheUnshippedJobsTemplateMayStand) {
    const auto jobs = PassTextFixture::jobs();
    EXPECT_EQ(refusalOf(jobs), "unknown template jobs@1");
    const auto pass = PassBuild::build(jobs, Unshipped::allow);
    EXPECT_EQ(pass.title, "Scheduled runs of nightly");
    EXPECT_EQ(pass.pins, (std::vector<RemotePassText::Pin>{{"/home/a/.quellit-jobs/nightly.mjs", shaA}}));
    EXPECT_EQ(pass.allows, (std::vector<std::string>{"run node PIN:job.mjs --if-missed"}));

    struct Case {
        std::string until;
        std::string review;
        std::string result;
    };
    const std::string tooLong = "a standing pass lasts at most 30 days and needs a review date";
    const std::vector<Case> cases = {
        {"2026-12-01T00:00:00Z", "2026-12-01", "(built)"},
        {"2026-12-01T00:00:01Z", "2026-12-01", tooLong},
        {"2026-11-02T00:00:00Z", "-", tooLong},
        {"2026-11-02T00:00:00Z", "2026-12-1", tooLong},
        {"2026-11-02T00:00:00Z", "1999-12-01", tooLong},
    };
    for (const auto& c : cases) {
        auto fields = jobs;
        fields.until = c.until;
        fields.review = c.review;
        EXPECT_EQ(refusalOf(fields, Unshipped::allow), c.result) << c.until << " " << c.review;
    }
    for (const auto* id : {"billing@1", "workbench@1", "quellit-release@1"}) {
        auto fields = id == std::string("billing@1") ? PassTextFixture::billing() : PassTextFixture::workbench();
        if (id == std::string("quellit-release@1")) fields.params.push_back({"version", "1.0.0"});
        fields.templateId = id;
        fields.ends = RemotePassText::Ends::standing;
        fields.review = "2026-12-01";
        EXPECT_EQ(refusalOf(fields, Unshipped::allow), "no template of this version can be standing") << id;
    }
}

TEST(PassBuild, EveryRefusalOfTheFieldsHasItsSentence) {
    using Change = std::function<void(PassFields&)>;
    struct Case {
        std::string name;
        Change change;
        std::string sentence;
    };
    const std::string sha64(64, 'c');
    const std::vector<Case> cases = {
        {"unknown template", [](PassFields& f) { f.templateId = "nope@1"; }, "unknown template nope@1"},
        {"macOS home", [](PassFields& f) { f.home = "/Users/a"; },
         "the home folder is not a plain /home/<name> path"},
        {"home with slash", [](PassFields& f) { f.home = "/home/a/"; }, "the home folder is not a plain /home/<name> path"},
        {"nested home", [](PassFields& f) { f.home = "/home/a/b"; }, "the home folder is not a plain /home/<name> path"},
        {"dotted home", [](PassFields& f) { f.home = "/home/.a"; }, "the home folder is not a plain /home/<name> path"},
        {"topic", [](PassFields& f) { f.topic = "T 1"; }, "the topic or the message it answers is not a plain id"},
        {"empty asked", [](PassFields& f) { f.asked = ""; }, "the topic or the message it answers is not a plain id"},
        {"long topic",
         [](PassFields& f) {
             f.topic = std::string(81, 'a');
             f.binding = RemotePassText::Binding::runs(f.topic);
         },
         "the topic or the message it answers is not a plain id"},
        {"runs of another topic", [](PassFields& f) { f.binding = RemotePassText::Binding::runs("T8"); },
         "runs must be for the pass's own topic"},
        {"upper-case session",
         [](PassFields& f) { f.binding = RemotePassText::Binding::session("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"); },
         "bad session id"},
        {"empty session", [](PassFields& f) { f.binding = RemotePassText::Binding::session(""); }, "bad session id"},
        {"twice", [](PassFields& f) { f.params.push_back({"repo", "/home/a/code/other"}); }, "a parameter is given twice"},
        {"unknown parameter", [](PassFields& f) { f.params.push_back({"branch", "main"}); }, "unknown parameter branch"},
        {"missing parameter", [](PassFields& f) { f.params.pop_back(); }, "missing parameter worktrees"},
        {"npm script name", [](PassFields& f) { f.npm = {{"deploy", std::string(64, 'a')}}; },
         "npm script deploy is not a test, build or check script"},
        {"npm sha256", [](PassFields& f) { f.npm = {{"test", std::string(64, 'A')}}; },
         "npm script test has no plain sha256"},
        {"file pin on workbench", [](PassFields& f) { f.pins = {{"/home/a/x.mjs", std::string(64, 'a')}}; },
         "unknown pin /home/a/x.mjs"},
    };
    for (const auto& c : cases) {
        auto fields = PassTextFixture::workbench();
        c.change(fields);
        EXPECT_EQ(refusalOf(fields), c.sentence) << c.name;
    }

    const std::vector<Case> billingCases = {
        {"practice", [](PassFields& f) { f.params = {{"practice", "Acme"}}; },
         "parameter practice must be a short lowercase name (letters, digits, -)"},
        {"practice dash first", [](PassFields& f) { f.params = {{"practice", "-acme"}}; },
         "parameter practice must be a short lowercase name (letters, digits, -)"},
        {"month", [](PassFields& f) { f.params = {{"practice", "acme"}, {"month", "2026-13"}}; },
         "parameter month must be a month like 2026-11"},
        {"npm on billing", [](PassFields& f) { f.npm = {{"test", std::string(64, 'a')}}; },
         "this template pins no npm scripts"},
        {"missing pin", [](PassFields& f) { f.pins.erase("/home/a/.config/tolvane/ops/billing.mjs"); },
         "missing pin for billing.mjs"},
        {"pin not a sha256", [](PassFields& f) { f.pins["/home/a/.config/tolvane/ops/ro.mjs"] = "abc"; },
         "the pin ro.mjs is not a sha256"},
        {"extra pin", [](PassFields& f) { f.pins["/home/a/.config/tolvane/ops/x.mjs"] = std::string(64, 'a'); },
         "unknown pin /home/a/.config/tolvane/ops/x.mjs"},
    };
    for (const auto& c : billingCases) {
        auto fields = PassTextFixture::billing();
        c.change(fields);
        EXPECT_EQ(refusalOf(fields), c.sentence) << c.name;
    }

    auto release = PassTextFixture::workbench();
    release.templateId = "quellit-release@1";
    release.params.push_back({"version", "1.8"});
    EXPECT_EQ(refusalOf(release), "parameter version must be a version like 1.8.72");
}

TEST(PassBuild, FolderParametersStayPlainInsideTheHomeAndAwayFromSettings) {
    const std::string plain = "parameter repo must be a plain folder path (no //, . or .., no trailing /)";
    const std::string inside = "parameter repo must be a folder inside the home folder";
    const std::string forbidden = "parameter repo may not be a settings, key or Library folder";
    struct Case {
        std::string repo;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {"/home/a/code/app", "(built)"},
        {"/home/a/Library/x", forbidden},
        {"/home/a/LIBRARY/x", forbidden},
        {"/home/a/.ssh", forbidden},
        {"/home/a/.aws/x", forbidden},
        {"/home/a/.gnupg", forbidden},
        {"/home/a/.config/ostrel", forbidden},
        {"/home/a/.local/share/Ostrel", forbidden},
        {"/home/a/code/.claude/x", forbidden},
        {"/home/a/code/.CLAUDE", forbidden},
        {"/home/a/x/.mcp.json", forbidden},
        {"/home/a/x/.claude.json", forbidden},
        {"/home/a/.quellit-listener", forbidden},
        {"/home/a/code/", plain},
        {"/home/a//code", plain},
        {"/home/a/./code", plain},
        {"/home/a/code/../b", plain},
        {"/home/a/co;de", plain},
        {"/home/a/co\tde", plain},
        {"/home/a/caf\xC3\xA9", plain},
        {"/home/a/" + std::string(393, 'x'), plain},
        {"/home/b/code", inside},
        {"/home/ab/code", inside},
        {"/home/a", inside},
        {"relative/code", plain},
    };
    for (const auto& c : cases) {
        auto fields = PassTextFixture::workbench();
        fields.params[0].value = c.repo;
        EXPECT_EQ(refusalOf(fields), c.sentence) << c.repo;
    }
}

TEST(PassBuild, ParameterOrderDoesNotChangeTheText) {
    auto reordered = PassTextFixture::workbench();
    std::swap(reordered.params[0], reordered.params[1]);
    EXPECT_EQ(PassBuild::build(reordered, Unshipped::refuse).text(),
              PassBuild::build(PassTextFixture::workbench(), Unshipped::refuse).text());
}

TEST(PassBuild, AnOverlongPassIsRefused) {
    auto fields = PassTextFixture::workbench();
    fields.params = {{"repo", "/home/a/" + std::string(390, 'r')}, {"worktrees", "/home/a/" + std::string(390, 'w')}};
    for (const auto* name : {"test", "build", "lint", "check", "typecheck"}) {
        for (int i = 0; i < 3; ++i) {
            fields.npm[std::string(name) + ":" + std::string(40, static_cast<char>('a' + i))] = std::string(64, 'e');
        }
    }
    EXPECT_EQ(refusalOf(fields), "the pass is longer than 4000 characters");
}

TEST(PassBuild, FillReplacesPlaceholdersAsWritten) {
    const std::map<std::string, std::string> values = {{"repo", "/home/a/code/app"}, {"x", "1"}, {"empty", ""}};
    struct Case {
        std::string pattern;
        std::string result;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"plain", "plain"},
        {"{x}-{x}", "1-1"},
        {"{missing}", ""},
        {"{missing|<d>}", "<d>"},
        {"{x|<d>}", "1"},
        {"{empty|<d>}", ""},
        {"{x|a|b}", "1"},
        {"{missing|a|b}", "a|b"},
        {"{repo:name}", "app"},
        {"{missing:name}", ""},
        {"open { here", "open { here"},
        {"lone } here", "lone } here"},
        {"{a{x}", ""},
        {"{{x}}", "}"},
    };
    for (const auto& c : cases) EXPECT_EQ(PassBuild::fill(c.pattern, values), c.result) << c.pattern;
    EXPECT_EQ(PassBuild::fill("{r:name}", {{"r", "/a/b/"}}), "b");
    EXPECT_EQ(PassBuild::fill("{r:name}", {{"r", "/"}}), "");
}

TEST(PassBuild, FolderTestsReadPathsPieceByPiece) {
    struct Plain {
        std::string path;
        bool plain;
    };
    const std::vector<Plain> plains = {
        {"/a", true},  {"/a/b", true},   {"/", false},     {"a/b", false},
        {"/a/", false}, {"/a//b", false}, {"/a/./b", false}, {"/a/../b", false},
        {"/a/..b", true}, {"/" + std::string(399, 'x'), true}, {"/" + std::string(400, 'x'), false},
    };
    for (const auto& c : plains) EXPECT_EQ(PassBuild::plainFolder(c.path), c.plain) << c.path;

    struct Forbidden {
        std::string path;
        bool forbidden;
    };
    const std::vector<Forbidden> cases = {
        {"/home/a", true},          {"/home/a/code", false},         {"/home/a/code/Library", false},
        {"/home/a/library/x", true}, {"/home/a/code/.ssh", false},    {"/home/a/code/.mcp.json/x", true},
        {"/home/a/.Claude", true},  {"/home/a/.local", true},        {"/home/a/.configs", false},
    };
    for (const auto& c : cases) EXPECT_EQ(PassBuild::forbiddenFolder(c.path, "/home/a"), c.forbidden) << c.path;
}

}  // namespace
}  // namespace ApprovalCore
