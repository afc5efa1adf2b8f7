// The template table: every line a pass may ever grant is written here and nowhere else.
#include "ApprovalCore/PassTemplate.h"

namespace ApprovalCore {

std::string toString(PassParam::Kind kind) {
    switch (kind) {
        case PassParam::Kind::slug: return "slug";
        case PassParam::Kind::month: return "month";
        case PassParam::Kind::version: return "version";
        case PassParam::Kind::folder: return "folder";
    }
    return "slug";
}

std::optional<PassParam::Kind> passParamKindFromString(std::string_view raw) {
    if (raw == "slug") return PassParam::Kind::slug;
    if (raw == "month") return PassParam::Kind::month;
    if (raw == "version") return PassParam::Kind::version;
    if (raw == "folder") return PassParam::Kind::folder;
    return std::nullopt;
}

namespace PassTemplates {
namespace {

std::vector<PassLine> always(std::initializer_list<const char*> lines) {
    std::vector<PassLine> result;
    for (const char* line : lines) result.push_back({line, std::nullopt});
    return result;
}

PassTemplate makeBilling() {
    PassTemplate t;
    t.id = "billing@1";
    t.name = "Billing for a practice";
    t.title = "Billing for {practice}";
    t.params = {{"practice", PassParam::Kind::slug, true}, {"month", PassParam::Kind::month, false}};
    t.folders = {{"SCRATCH", "{home}/Claude Code/_scratch/billing-{practice}-{date}"}};
    t.pins = {{"ro.mjs", "{home}/.config/tolvane/ops/ro.mjs"}, {"billing.mjs", "{home}/.config/tolvane/ops/billing.mjs"}};
    t.npm = false;
    t.allows = always({
        "run node PIN:ro.mjs FILE:SCRATCH/**.sql [| FILTERS] [> SCRATCH/**]",
        "run node PIN:billing.mjs preview --practice {practice} [--month {month|<month>}] [| FILTERS] [> SCRATCH/**]",
        "run mkdir -p DIR:SCRATCH/**",
        "write SCRATCH/**",
        "agent delegado,general-purpose TAG",
    });
    t.words = {"Read Quomo Practice production (any practice), read-only, through ro.mjs",
               "Prepare files in its scratch folder", "Run the billing preview for {practice}",
               "Start helpers for this topic"};
    t.never = {"billing.mjs send-batch", "apply-migration", "Management API writes", "claim submit", "email"};
    t.runsCode = false;
    t.standing = false;
    t.shipped = true;
    return t;
}

PassTemplate makeWorkbench() {
    PassTemplate t;
    t.id = "workbench@1";
    t.name = "Workbench";
    t.title = "Workbench for {repo:name}";
    t.params = {{"repo", PassParam::Kind::folder, true}, {"worktrees", PassParam::Kind::folder, true}};
    t.folders = {{"REPO", "{repo}"}, {"WT", "{worktrees}"}};
    t.npm = true;
    t.allows = workbenchLines();
    t.words = {"Work in {repo:name} and its worktrees: read, edit, commit on local branches",
               "Run its tests and builds (this runs the project's own code)", "Stop stuck test processes",
               "Delete build folders inside the worktrees"};
    t.never = {"push",        "reset --hard",  "clean", "checkout -- <path>", "-c / --exec-path / core.hooksPath",
               "branch delete", "rm outside worktree build folders"};
    t.runsCode = true;
    t.standing = false;
    t.shipped = true;
    return t;
}

PassTemplate makeQuellitRelease() {
    PassTemplate t;
    t.id = "quellit-release@1";
    t.name = "Quellit release prep";
    t.title = "Quellit {version} release prep";
    t.params = {{"version", PassParam::Kind::version, true},
                {"repo", PassParam::Kind::folder, true},
                {"worktrees", PassParam::Kind::folder, true}};
    t.folders = {{"REPO", "{repo}"},
                 {"WT", "{worktrees}"},
                 {"SCRATCH", "{home}/Claude Code/_scratch/quellit-release-{version}-{date}"}};
    t.npm = true;
    t.allows = workbenchLines();
    for (auto& line : always({
             "run xcodebuild OPTS:xcodebuild-archive archive [| FILTERS] [> SCRATCH/**]",
             "run codesign <choice:--verify|-v|-dv|--display> [OPTS:codesign-verify] FILE:SCRATCH/** [| FILTERS]",
             "run spctl -a -vv [-t <choice:exec|install|open>] FILE:SCRATCH/** [| FILTERS]",
             "run xcrun stapler validate FILE:SCRATCH/** [| FILTERS]",
             "run mkdir -p DIR:SCRATCH/**",
             "write SCRATCH/**",
         })) {
        t.allows.push_back(std::move(line));
    }
    t.words = {"Build, test and archive Quellit {version} in a scratch folder", "Check signatures (read-only)",
               "Work in {repo:name} and its worktrees: read, edit, commit on local branches",
               "Run its tests and builds (this runs the project's own code)"};
    t.never = {"notarize submit", "TestFlight upload", "vercel", "tag push", "push to main", "Sparkle feed publish"};
    t.runsCode = true;
    t.standing = false;
    t.shipped = true;
    return t;
}

PassTemplate makeJobs() {
    PassTemplate t;
    t.id = "jobs@1";
    t.name = "Scheduled job runs";
    t.title = "Scheduled runs of {job}";
    t.params = {{"job", PassParam::Kind::slug, true}};
    t.pins = {{"job.mjs", "{home}/.quellit-jobs/{job}.mjs"}};
    t.npm = false;
    t.allows = always({"run node PIN:job.mjs --if-missed"});
    t.words = {"Run {job} on its schedule"};
    t.never = {"creating or changing a schedule"};
    t.runsCode = false;
    t.standing = true;
    t.shipped = false;
    return t;
}

}  // namespace

const std::vector<PassLine>& workbenchLines() {
    static const std::vector<PassLine> lines = [] {
        auto result = always({
            "run git [-C DIR:REPO+WT/**] status [OPTS:git-status] [| FILTERS]",
            "run git [-C DIR:REPO+WT/**] log [OPTS:git-log] [| FILTERS] [> WT/**]",
            "run git [-C DIR:REPO+WT/**] diff [OPTS:git-diff] [| FILTERS] [> WT/**]",
            "run git [-C DIR:REPO+WT/**] show [OPTS:git-log] [| FILTERS]",
            "run git [-C DIR:REPO+WT/**] branch [OPTS:git-branch] [| FILTERS]",
            "run git [-C DIR:REPO+WT/**] rev-parse [OPTS:git-rev-parse] [| FILTERS]",
            "run git [-C DIR:REPO+WT/**] merge-base [OPTS:git-merge-base]",
            "run git [-C DIR:REPO+WT/**] fetch [OPTS:git-fetch]",
            "run git [-C DIR:REPO+WT/**] worktree list [| FILTERS]",
            "run git [-C DIR:REPO+WT/**] worktree add DIR:WT/** [OPTS:git-worktree-add]",
            "run git [-C DIR:REPO+WT/**] add OPTS:git-add",
            "run git [-C DIR:REPO+WT/**] commit OPTS:git-commit",
            "run git [-C DIR:REPO+WT/**] stash [OPTS:git-stash] [| FILTERS]",
            "run git [-C DIR:REPO+WT/**] checkout <branch>",
            "run git [-C DIR:REPO+WT/**] switch [-c] <branch>",
            "run git [-C DIR:REPO+WT/**] merge --ff-only <revision>",
            "run swift <choice:build|test> [OPTS:swift] [| FILTERS] [> WT/**]",
            "run xcodebuild OPTS:xcodebuild <choice:build|test|build-for-testing|test-without-building> [| FILTERS] "
            "[> WT/**]",
            "run npm test [| FILTERS] [> WT/**]",
            "run npm run <choice:{npmScripts}> [| FILTERS] [> WT/**]",
            "run npx tsc -p FILE:REPO+WT/**.json [--noEmit] [| FILTERS]",
            "run node --test [OPTS:node-test] [| FILTERS] [> WT/**]",
            "run pkill -x <choice:xcodebuild|ibtoold|swift-build|swift-test|Simulator|simctl>",
            "run rm <choice:-r|-rf> BUILD:WT",
            "run mkdir -p DIR:REPO+WT/**",
            "write REPO/**",
            "write WT/**",
        });
        result[18].when = "npm:test";
        result[19].when = "npmScripts";
        return result;
    }();
    return lines;
}

const PassTemplate& billing() {
    static const PassTemplate value = makeBilling();
    return value;
}
const PassTemplate& workbench() {
    static const PassTemplate value = makeWorkbench();
    return value;
}
const PassTemplate& quellitRelease() {
    static const PassTemplate value = makeQuellitRelease();
    return value;
}
const PassTemplate& jobs() {
    static const PassTemplate value = makeJobs();
    return value;
}

const std::vector<PassTemplate>& all() {
    static const std::vector<PassTemplate> list = {billing(), workbench(), quellitRelease(), jobs()};
    return list;
}

std::optional<PassTemplate> find(std::string_view id) {
    for (const auto& candidate : all()) {
        if (candidate.id == id) return candidate;
    }
    return std::nullopt;
}

}  // namespace PassTemplates

}  // namespace ApprovalCore
