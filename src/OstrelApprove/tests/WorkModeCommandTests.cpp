// work-allow and work-policy as the person runs them: what is checked before the touch approval
// is spent, what is written after it, and how the lists and the policy read back.
#include "IsolatedHome.h"

#include "ApprovalCore/WorkModePolicy.h"
#include "OstrelApprove/ApproveCommand.h"

#include <algorithm>
#include <cctype>

namespace {

using ApproveHarness::Json;
using ApproveHarness::Outcome;
namespace fs = std::filesystem;

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string joined(const std::vector<std::string>& words, const std::string& separator) {
    std::string out;
    for (const auto& word : words) out += (out.empty() ? "" : separator) + word;
    return out;
}

const std::string verdictPrefix = "VERIFIED ";

class WorkModeCommand : public IsolatedHome {
protected:
    void SetUp() override {
        IsolatedHome::SetUp();
        if (IsSkipped()) return;
        TestSupport::writeText(home.path() / "bin" / "run.sh", script);
        TestSupport::writeText(home.path() / "bin" / "helper.txt", "helper\n");
        ownHome = ApproveHarness::passwordHome();
    }

    // The file hash and folder-tree hash of ~/bin/run.sh, made by hand from the tree format:
    // one line per file, its path below the folder (from the "/"), a tab and its hash.
    std::string scriptHash() const { return ApproveHarness::sha256Hex(TestSupport::readText(home.path() / "bin/run.sh")); }
    std::string treeHash() const {
        return ApproveHarness::sha256Hex("/helper.txt\t" + ApproveHarness::sha256Hex("helper\n") + "\n/run.sh\t" +
                                         scriptHash());
    }

    // Runs a changing command with a fresh touch approval of exactly its line.
    Outcome approved(const std::string& approval, const std::vector<std::string>& args) {
        std::string line = "ostrel-approve";
        for (const auto& arg : args) line += " " + arg;
        home.addSignedTask(approval, line, *phone);
        std::vector<std::string> withApproval = args;
        withApproval.insert(withApproval.begin() + 1, {"--approval", approval});
        return approve(withApproval);
    }

    fs::path allowFile() const { return home.configDir() / "workmode-allow.json"; }
    fs::path policyFile() const { return home.configDir() / "workmode-policy.json"; }
    size_t spent() const { return fs::exists(used()) ? home.readJson(used()).size() : 0; }

    const std::string script = "#!/bin/sh\necho hello\n";
    std::string ownHome;
};

std::string gateRefusal(const std::string& line) {
    return "This changes what Work mode may do: ask for it with request_approval (action: “" + line +
           "”), approve it with your touch, then run it with --approval <id>. Nothing changed.\n";
}

TEST_F(WorkModeCommand, HashPrintsWhatAddNeeds) {
    const Outcome result = approve({"work-allow", "hash", "~/bin/run.sh"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "--sha256 " + scriptHash() + " --tree " + treeHash() + "\n");
    EXPECT_EQ(approve({"work-allow", "hash", ownHome + "/bin/run.sh"}).out, result.out);
}

TEST_F(WorkModeCommand, HashRefusesPathsItCannotPin) {
    fs::create_directories(home.path() / "linked");
    TestSupport::writeText(home.path() / "linked" / "run.sh", script);
    fs::create_symlink(home.path() / "bin" / "helper.txt", home.path() / "linked" / "helper.txt");
    const std::string namedPath = "Give the path as commands name it: absolute or ~/…\n";
    struct Case {
        std::string path;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"bin/run.sh", namedPath},
        {"~/bin/../bin/run.sh", namedPath},
        {ownHome + "/bin/..x/run.sh", namedPath},
        {"~user/run.sh", namedPath},
        {"~/linked/run.sh", "Can’t read " + ownHome +
                                "/linked/run.sh or its folder (symlinks, over 2000 files or 64 MB are refused). "
                                "Nothing changed.\n"},
        {"~/bin/missing.sh", "Can’t read " + ownHome +
                                 "/bin/missing.sh or its folder (symlinks, over 2000 files or 64 MB are refused). "
                                 "Nothing changed.\n"},
    };
    for (const auto& c : cases) {
        const Outcome result = approve({"work-allow", "hash", c.path});
        EXPECT_EQ(result.status, 1) << c.path;
        EXPECT_EQ(result.err, c.err) << c.path;
        EXPECT_EQ(result.out, "") << c.path;
    }
}

TEST_F(WorkModeCommand, AddPinsTheScriptOnceTheApprovalIsSpent) {
    // Upper-case hex is accepted, and "--interpreter" given last names no interpreter.
    const Outcome added = approved("a-1", {"work-allow", "add", "~/bin/run.sh", "--sha256", upper(scriptHash()),
                                           "--tree", upper(treeHash()), "--interpreter"});
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out.rfind(verdictPrefix + "a-1 approved by Anna’s iPhone", 0), 0u) << added.out;
    EXPECT_NE(added.out.find("\nWork mode may sign `~/bin/run.sh …` while it is sha256:" + scriptHash() +
                             " and its folder tree sha256:" + treeHash() + ".\nAllowed.\n"),
              std::string::npos)
        << added.out;
    const Json rule = {{"path", "~/bin/run.sh"},
                       {"file", ownHome + "/bin/run.sh"},
                       {"sha256", scriptHash()},
                       {"treeSHA256", treeHash()}};
    EXPECT_EQ(home.readJson(allowFile()), Json::array({rule}));

    // Adding the same path again replaces the rule.
    const Outcome again = approved("a-2", {"work-allow", "add", "~/bin/run.sh", "--interpreter", "/bin/sh",
                                           "--sha256", scriptHash(), "--tree", treeHash()});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("Work mode may sign `/bin/sh ~/bin/run.sh …`"), std::string::npos) << again.out;
    Json withInterpreter = rule;
    withInterpreter["interpreter"] = "/bin/sh";
    EXPECT_EQ(home.readJson(allowFile()), Json::array({withInterpreter}));

    const Outcome listed = approve({"work-allow"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, "/bin/sh ~/bin/run.sh  sha256:" + scriptHash() + "\n");
}

TEST_F(WorkModeCommand, AddRefusesBeforeTheApprovalWhatItCanCheck) {
    fs::create_directories(home.path() / "secret");
    TestSupport::writeText(home.path() / "secret" / "run.sh", script);
    home.writeJson(policyFile(), {{"touchOnlyRepos", Json::array()},
                                  {"touchOnlyPaths", {"~/secret"}},
                                  {"vercelProjects", Json::array()},
                                  {"owners", Json::array()}});
    const std::string sha = scriptHash();
    const std::string tree = treeHash();
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"work-allow", "add", "~/bin/run.sh", "--sha256", sha},
         "Name the content you allow: add --sha256 <hex> --tree <hex> (ostrel-approve work-allow hash ~/bin/run.sh "
         "prints them). Nothing changed.\n"},
        {{"work-allow", "add", "~/bin/run.sh", "--sha256", sha, "--tree"},
         "Name the content you allow: add --sha256 <hex> --tree <hex> (ostrel-approve work-allow hash ~/bin/run.sh "
         "prints them). Nothing changed.\n"},
        {{"work-allow", "add", "~/bin/run.sh", "--sha256", tree, "--tree", tree},
         "~/bin/run.sh no longer has the content you approved (sha256 / tree differ). Nothing changed.\n"},
        {{"work-allow", "add", "~/secret/run.sh", "--sha256", sha, "--tree", tree},
         "~/secret/run.sh is under ~/secret, which always needs your touch. Nothing changed.\n"},
        {{"work-allow", "remove", "bin/run.sh"}, "Give the path as commands name it: absolute or ~/…\n"},
    };
    int index = 0;
    for (const auto& c : cases) {
        const Outcome result = approved("early-" + std::to_string(index++), c.args);
        EXPECT_EQ(result.status, 1) << c.err;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "") << c.err;
    }
    EXPECT_EQ(spent(), 0u);
    EXPECT_FALSE(fs::exists(allowFile()));
}

TEST_F(WorkModeCommand, AddRefusesAnInterpreterThatIsNotAnAbsoluteExecutable) {
    // Kept out of the script's folder, whose tree hash the approval names.
    TestSupport::writeText(home.path() / "tools" / "notes.txt", "not a program\n");
    for (const std::string& interpreter : std::vector<std::string>{"sh", ownHome + "/tools/notes.txt", "/no/such/shell"}) {
        const Outcome result =
            approved("i-" + std::to_string(spent()), {"work-allow", "add", "~/bin/run.sh", "--interpreter", interpreter,
                                                      "--sha256", scriptHash(), "--tree", treeHash()});
        EXPECT_EQ(result.status, 1) << interpreter;
        EXPECT_EQ(result.err, "--interpreter needs an absolute path to an executable.\n") << interpreter;
    }
    // Each approval was spent before the interpreter was looked at.
    EXPECT_EQ(spent(), 3u);
    EXPECT_FALSE(fs::exists(allowFile()));
}

TEST_F(WorkModeCommand, ChangesWithoutAMatchingApprovalChangeNothing) {
    const Outcome missing = approve({"work-allow", "remove", "~/bin/run.sh"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, gateRefusal("ostrel-approve work-allow remove ~/bin/run.sh"));

    home.addSignedTask("for-another", "ostrel-approve work-allow remove ~/bin/other.sh", *phone);
    const Outcome wrong = approve({"work-allow", "remove", "~/bin/run.sh", "--approval", "for-another"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err.rfind("NOT VERIFIED: the action does not match", 0), 0u) << wrong.err;
    EXPECT_EQ(wrong.err.substr(wrong.err.size() - 18), "\nNothing changed.\n");
    EXPECT_FALSE(fs::exists(allowFile()));
}

TEST_F(WorkModeCommand, RemoveOfAPathNeverAllowedRewritesTheListUnchanged) {
    const Json rules = Json::array({{{"path", "/opt/a.sh"}, {"file", "/opt/a.sh"}, {"sha256", "00"}}});
    home.writeJson(allowFile(), rules);
    const Outcome result = approved("r-1", {"work-allow", "remove", "~/bin/never.sh"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.substr(result.out.size() - 10), "\nRemoved.\n");
    EXPECT_EQ(home.readJson(allowFile()), rules);

    const Outcome removed = approved("r-2", {"work-allow", "remove", "/opt/a.sh"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(home.readJson(allowFile()), Json::array());
    EXPECT_EQ(approve({"work-allow", "list"}).out, "No scripts allowed for Work mode.\n");
}

TEST_F(WorkModeCommand, ListMarksRulesWhoseScriptOrFolderChanged) {
    const std::string file = ownHome + "/bin/run.sh";
    const std::string changedNote = "  (CHANGED since allowed: Work mode won’t sign it)";
    home.writeJson(allowFile(),
                   Json::array({{{"path", "~/bin/run.sh"},
                                 {"file", file},
                                 {"sha256", scriptHash()},
                                 {"treeSHA256", treeHash()},
                                 {"interpreter", "/bin/bash"}},
                                {{"path", file}, {"file", file}, {"sha256", scriptHash()}},
                                {{"path", "/gone.sh"}, {"file", "/gone.sh"}, {"sha256", scriptHash()},
                                 {"treeSHA256", treeHash()}}}));
    const Outcome before = approve({"work-allow", "list"});
    EXPECT_EQ(before.status, 0);
    EXPECT_EQ(before.out, "/bin/bash ~/bin/run.sh  sha256:" + scriptHash() + "\n" + file + "  sha256:" +
                              scriptHash() + changedNote + "\n/gone.sh  sha256:" + scriptHash() + changedNote + "\n");

    // A new file beside the script changes the folder tree, so the pinned rule changes too.
    TestSupport::writeText(home.path() / "bin" / "new.txt", "x");
    EXPECT_EQ(approve({"work-allow", "list"}).out.rfind("/bin/bash ~/bin/run.sh  sha256:" + scriptHash() + changedNote +
                                                         "\n", 0),
              0u);
}

class WorkPolicyCommand : public WorkModeCommand {};

TEST_F(WorkPolicyCommand, ShowPrintsSevenLabelledLines) {
    const std::string merge = joined(ApprovalCore::WorkModePolicy::defaultMergeRepos(), ", ");
    struct Case {
        Json policy;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {{{"touchOnlyRepos", {"acme/secret", "acme/keys"}},
          {"touchOnlyPaths", Json::array()},
          {"vercelProjects", {"~/web", "~/site"}},
          {"vercelLinks", {{"~/web", "team_1/prj_1"}}},
          {"touchOnlyVercelProjects", Json::array()},
          {"owners", {"acme"}}},
         "touch-only repos:  acme/secret, acme/keys\n"
         "touch-only paths:  \n"
         "merge repos:       " +
             merge +
             "\n"
             "vercel projects:   ~/web → team_1/prj_1, ~/site → (no link: list it again)\n"
             "vercel touch-only: (none)\n"
             "GitHub owners:     acme\n"
             "AI chat sites:     (none: every Quellit Browser card needs your touch)\n"},
        {{{"touchOnlyRepos", Json::array()},
          {"touchOnlyPaths", {"~/secret", "/srv"}},
          {"vercelProjects", Json::array()},
          {"owners", Json::array()},
          {"mergeRepos", {"acme/tools"}},
          {"aiChatSites", {"claude.ai", "chatgpt.com"}}},
         "touch-only repos:  \n"
         "touch-only paths:  ~/secret, /srv\n"
         "merge repos:       acme/tools\n"
         "vercel projects:   (none)\n"
         "vercel touch-only: (not classified: every --prod needs your touch; list the folders again)\n"
         "GitHub owners:     \n"
         "AI chat sites:     claude.ai, chatgpt.com\n"},
    };
    for (const auto& c : cases) {
        home.writeJson(policyFile(), c.policy);
        for (const auto& args : std::vector<std::vector<std::string>>{
                 {"work-policy"}, {"work-policy", "show"}, {"work-policy", "show", "extra"}}) {
            const Outcome result = approve(args);
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.out, c.shown) << args.size();
        }
    }
}

TEST_F(WorkPolicyCommand, ChangesApplyToTheirListUnderTheLock) {
    home.writeJson(policyFile(), {{"touchOnlyRepos", {"a/b", "c/d"}},
                                  {"touchOnlyPaths", Json::array()},
                                  {"vercelProjects", {"~/web", "~/site"}},
                                  {"vercelLinks", {{"~/web", "team_1/prj_1"}, {"~/site", "team_1/prj_2"}}},
                                  {"owners", Json::array()},
                                  {"aiChatSites", {"claude.ai"}}});
    auto mergeRepos = ApprovalCore::WorkModePolicy::defaultMergeRepos();
    mergeRepos.push_back("acme/tools");
    struct Case {
        std::vector<std::string> args;
        std::string key;
        Json expected;
    };
    const std::vector<Case> cases = {
        // Adding a present value moves it to the end, once.
        {{"work-policy", "touch-only-repo", "add", "a/b"}, "touchOnlyRepos", {"c/d", "a/b"}},
        {{"work-policy", "touch-only-repo", "add", "a/b"}, "touchOnlyRepos", {"c/d", "a/b"}},
        {{"work-policy", "touch-only-repo", "remove", "c/d"}, "touchOnlyRepos", {"a/b"}},
        {{"work-policy", "touch-only-path", "add", "~/keys"}, "touchOnlyPaths", {"~/keys"}},
        // Without mergeRepos the default list is where a change starts.
        {{"work-policy", "merge-repo", "add", "acme/tools"}, "mergeRepos", mergeRepos},
        // A host with a www label or capitals is stored once, plain and lower-case.
        {{"work-policy", "ai-chat-site", "add", "WWW.Claude.AI"}, "aiChatSites", {"claude.ai"}},
        {{"work-policy", "ai-chat-site", "add", "Perplexity.ai"}, "aiChatSites", {"claude.ai", "perplexity.ai"}},
        {{"work-policy", "ai-chat-site", "remove", "www.claude.ai"}, "aiChatSites", {"perplexity.ai"}},
        {{"work-policy", "vercel-project", "remove", "~/web"}, "vercelProjects", {"~/site"}},
    };
    int index = 0;
    for (const auto& c : cases) {
        const std::string approval = "p-" + std::to_string(index++);
        const Outcome result = approved(approval, c.args);
        EXPECT_EQ(result.status, 0) << approval << ": " << result.err;
        EXPECT_EQ(result.out.rfind(verdictPrefix + approval + " approved by", 0), 0u) << result.out;
        EXPECT_EQ(result.out.substr(result.out.size() - 10), "\nUpdated.\n") << approval;
        EXPECT_EQ(home.readJson(policyFile())[c.key], c.expected) << approval;
    }
    EXPECT_EQ(home.readJson(policyFile())["vercelLinks"], Json({{"~/site", "team_1/prj_2"}}));
    EXPECT_EQ(spent(), cases.size());
}

TEST_F(WorkPolicyCommand, AVercelProjectIsListedWithItsLink) {
    TestSupport::writeText(home.path() / "web" / ".vercel" / "project.json",
                           R"({"orgId":"team_1","projectId":"prj_1"})");
    const Outcome result = approved("v-1", {"work-policy", "vercel-project", "add", "~/web", "team_1/prj_1"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The folder is no git repository, so production deploys stay touch-only.
    EXPECT_NE(result.out.find("\nteam_1/prj_1 is touch-only for production ("), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("): Work mode may deploy previews of ~/web, never --prod.\nUpdated.\n"),
              std::string::npos)
        << result.out;
    const auto policy = home.readJson(policyFile());
    EXPECT_EQ(policy["vercelProjects"], Json({"~/web"}));
    EXPECT_EQ(policy["vercelLinks"], Json({{"~/web", "team_1/prj_1"}}));
    EXPECT_EQ(policy["touchOnlyVercelProjects"], Json({"team_1/prj_1"}));
}

TEST_F(WorkPolicyCommand, RefusesBeforeTheApprovalWhatItCanCheck) {
    TestSupport::writeText(home.path() / "web" / ".vercel" / "project.json",
                           R"({"orgId":"team_1","projectId":"prj_1"})");
    const std::string usage = OstrelApprove::usageText() + "\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"work-policy", "merge-repo", "add", "tools"}, 1, "Give the repo as owner/name. Nothing changed.\n"},
        {{"work-policy", "merge-repo", "add", "acme/tools/x"}, 1, "Give the repo as owner/name. Nothing changed.\n"},
        {{"work-policy", "ai-chat-site", "add", "example.com"}, 1,
         "Give one of chatgpt.com, claude.ai, gemini.google.com, perplexity.ai. Nothing changed.\n"},
        {{"work-policy", "vercel-project", "add", "~/web"}, 1,
         "Name the Vercel project too: vercel-project add <folder> <orgId>/<projectId>. Nothing changed.\n"},
        {{"work-policy", "vercel-project", "add", "~/web", "team_1/prj_2"}, 1,
         "~/web/.vercel/project.json isn’t team_1/prj_2 (or can’t be read safely: no symlinks, no monorepo link, no "
         "scope in vercel.json). Nothing changed.\n"},
        {{"work-policy", "touch-only-repo", "toggle", "a/b"}, 2, usage},
        {{"work-policy", "touch-only-repo", "add", "a/b", "extra"}, 2, usage},
        // A kind that could never change anything does not use up the approval.
        {{"work-policy", "owner", "add", "acme"}, 2, usage},
        // The approval names the line by its words joined with spaces, so a word with a blank
        // could stand for another line.
        {{"work-policy", "touch-only-path", "add", "~/my keys"}, 1,
         "This command line can’t be approved word for word: an argument holds white space or a control character. "
         "Nothing changed.\n"},
    };
    int index = 0;
    for (const auto& c : cases) {
        const Outcome result = approved("early-" + std::to_string(index++), c.args);
        EXPECT_EQ(result.status, c.status) << c.err;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "") << c.err;
    }
    EXPECT_EQ(spent(), 0u);
    EXPECT_FALSE(fs::exists(policyFile()));
}

TEST_F(WorkPolicyCommand, ADamagedPolicyIsKeptAsideBeforeItIsReplaced) {
    TestSupport::writeText(policyFile(), "{\"touchOnlyRepos\": [");
    const Outcome result = approved("d-1", {"work-policy", "touch-only-repo", "add", "a/b"});
    EXPECT_EQ(result.status, 0) << result.err;
    const auto repos = home.readJson(policyFile())["touchOnlyRepos"];
    ASSERT_TRUE(repos.is_array());
    EXPECT_EQ(repos.back(), "a/b");
    int kept = 0;
    for (const auto& entry : fs::directory_iterator(home.configDir())) {
        if (entry.path().filename().string().rfind("workmode-policy.json.damaged-", 0) != 0) continue;
        ++kept;
        EXPECT_EQ(TestSupport::readText(entry.path()), "{\"touchOnlyRepos\": [");
    }
    EXPECT_EQ(kept, 1);
}

}  // namespace
