#pragma once
// Request fields of passes that build, for the tests of passes and their cards.
#include "ApprovalCore/PassTemplate.h"
#include "ApprovalCore/RemotePassText.h"

#include <string>

namespace PassTextFixture {

inline const std::string home = "/home/a";
inline const std::string session = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
inline const std::string shaA(64, 'a');
inline const std::string shaB(64, 'b');

// A workbench task pass of eight hours for the pass's own topic runs.
inline ApprovalCore::PassFields workbench() {
    ApprovalCore::PassFields fields;
    fields.home = home;
    fields.topic = "T7x2";
    fields.asked = "M88q";
    fields.binding = ApprovalCore::RemotePassText::Binding::runs("T7x2");
    fields.subagents = false;
    fields.from = "2026-11-12T20:00:00Z";
    fields.until = "2026-11-13T04:00:00Z";
    fields.ends = ApprovalCore::RemotePassText::Ends::task;
    fields.review = "-";
    fields.templateId = "workbench@1";
    fields.params = {{"repo", "/home/a/code/app"}, {"worktrees", "/home/a/code/app-wt"}};
    return fields;
}

// A billing pass of three hours for a session, with both pinned files.
inline ApprovalCore::PassFields billing() {
    ApprovalCore::PassFields fields;
    fields.home = home;
    fields.topic = "T1";
    fields.asked = "-";
    fields.binding = ApprovalCore::RemotePassText::Binding::session(session);
    fields.subagents = true;
    fields.from = "2026-11-12T23:30:00Z";
    fields.until = "2026-11-13T02:30:00Z";
    fields.ends = ApprovalCore::RemotePassText::Ends::hours;
    fields.review = "-";
    fields.templateId = "billing@1";
    fields.params = {{"practice", "acme"}};
    fields.pins = {{"/home/a/.config/tolvane/ops/ro.mjs", shaA}, {"/home/a/.config/tolvane/ops/billing.mjs", shaB}};
    return fields;
}

// A standing pass of the unshipped jobs template.
inline ApprovalCore::PassFields jobs() {
    ApprovalCore::PassFields fields;
    fields.home = home;
    fields.topic = "T9";
    fields.asked = "M1";
    fields.binding = ApprovalCore::RemotePassText::Binding::runs("T9");
    fields.from = "2026-11-01T00:00:00Z";
    fields.until = "2026-12-01T00:00:00Z";
    fields.ends = ApprovalCore::RemotePassText::Ends::standing;
    fields.review = "2026-12-01";
    fields.templateId = "jobs@1";
    fields.params = {{"job", "nightly"}};
    fields.pins = {{"/home/a/.quellit-jobs/nightly.mjs", shaA}};
    return fields;
}

}  // namespace PassTextFixture
