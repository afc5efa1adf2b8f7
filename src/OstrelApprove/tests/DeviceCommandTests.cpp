// list, remove and enroll as the person runs them: at a terminal, with typed answers, and with
// the devices' requests written by openssl-made keys while the command waits.
#include "IsolatedHome.h"

#include "OstrelApprove/ApproveCommand.h"

#include <chrono>
#include <regex>
#include <thread>

namespace {

using ApproveHarness::Json;
using ApproveHarness::OpenSslKey;
using ApproveHarness::Outcome;
using ApproveHarness::TerminalSession;
namespace fs = std::filesystem;

class DeviceCommand : public IsolatedHome {
protected:
    // Runs at a terminal with the answers already typed; they wait there until they are read.
    Outcome atTerminal(const std::vector<std::string>& args, const std::string& typed = {}) {
        TerminalSession terminal(home.isolatedArgv(args));
        terminal.type(typed);
        return terminal.finish();
    }

    std::string approversText() const { return TestSupport::readText(home.configDir() / "approvers.json"); }
    fs::path workKeys() const { return home.configDir() / "approvers-work.json"; }
    fs::path pending() const { return home.configDir() / "approvers-pending.json"; }

    std::string verdictStart(const std::string& id) const { return "VERIFIED " + id + " approved by Anna’s iPhone"; }

    const std::string terminalOnly =
        " must be run by you in Terminal: it refuses input that isn't typed at a terminal. Nothing changed.\n";
};

std::string gateRefusal(const std::string& line) {
    return "This changes what Work mode may do: ask for it with request_approval (action: “" + line +
           "”), approve it with your touch, then run it with --approval <id>. Nothing changed.\n";
}

TEST_F(DeviceCommand, ListShowsEveryDeviceAndWhetherEachWorkKeyCounts) {
    OpenSslKey laptop(home.keyFolder("laptop"));
    OpenSslKey watch(home.keyFolder("watch"));
    OpenSslKey work(home.keyFolder("work"));
    OpenSslKey orphan(home.keyFolder("orphan"));
    OpenSslKey gone(home.keyFolder("gone"));
    home.enroll(laptop, "Build laptop", std::nullopt, std::nullopt);
    home.enroll(watch, "Desk Mac", std::nullopt, "userPresence");
    auto records = home.readJson(home.configDir() / "approvers.json");
    records.push_back({{"deviceId", "00000000000000aa"},
                       {"name", "Old tablet"},
                       {"publicKey", "not base64!"},
                       {"addedAt", "2026-01-02T03:04:05.000Z"}});
    home.writeJson(home.configDir() / "approvers.json", records);
    home.addWorkKey(work, *phone);
    home.addWorkKey(orphan, gone);
    const auto keys = home.readJson(workKeys());

    const auto entry = [&](const std::string& id, const std::string& label, const std::string& added,
                           const std::string& fingerprint) {
        return id + "  " + label + "  added " + added + "\n    fingerprint " + fingerprint + "\n";
    };
    const auto added = [&](int index) { return records[static_cast<size_t>(index)]["addedAt"].get<std::string>(); };
    const std::string expected =
        entry(phone->deviceId(), "Anna’s iPhone  Face ID", added(0), ApproveHarness::fingerprint(phone->publicKey())) +
        entry(laptop.deviceId(), "Build laptop  -", added(1), ApproveHarness::fingerprint(laptop.publicKey())) +
        entry(watch.deviceId(), "Desk Mac  Apple Watch or password", added(2),
              ApproveHarness::fingerprint(watch.publicKey())) +
        entry("00000000000000aa", "Old tablet  -", added(3), "malformed key") +
        entry(work.deviceId(), "Anna’s iPhone · Work mode  no touch; never money or claims", keys[0]["addedAt"],
              ApproveHarness::fingerprint(work.publicKey())) +
        entry(orphan.deviceId(),
              "Work mode key (NOT COUNTING: endorsing device " + gone.deviceId() +
                  " is gone or didn’t sign it)  no touch; never money or claims",
              keys[1]["addedAt"], ApproveHarness::fingerprint(orphan.publicKey()));

    const Outcome result = approve({"list"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
}

TEST_F(DeviceCommand, AWorkKeySignedByAnotherDeviceDoesNotCount) {
    OpenSslKey work(home.keyFolder("work"));
    OpenSslKey forger(home.keyFolder("forger"));
    home.addWorkKey(work, *phone, &forger);
    const Outcome result = approve({"list"});
    EXPECT_NE(result.out.find(work.deviceId() + "  Work mode key (NOT COUNTING: endorsing device " +
                              phone->deviceId() + " is gone or didn’t sign it)"),
              std::string::npos)
        << result.out;
}

TEST_F(DeviceCommand, ListWithoutTouchApproversShowsOnlyTheHint) {
    OpenSslKey work(home.keyFolder("work"));
    home.addWorkKey(work, *phone);
    home.writeJson(home.configDir() / "approvers.json", Json::array());
    const Outcome result = approve({"list"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "No devices enrolled. Run ostrel-approve enroll in Terminal to add one.\n");
}

TEST_F(DeviceCommand, ChangesOfTheApproversRefuseInputThatIsNotTyped) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"remove", phone->deviceId()}, "ostrel-approve remove" + terminalOnly},
        {{"remove"}, "ostrel-approve remove" + terminalOnly},
        {{"enroll"}, "ostrel-approve enroll" + terminalOnly},
        {{"enroll", "--work"}, "ostrel-approve enroll" + terminalOnly},
        // The Work-mode path has no terminal rule: its gate answers instead.
        {{"enroll", "now", "--work-mode"}, gateRefusal("ostrel-approve enroll now --work-mode")},
    };
    const std::string before = approversText();
    for (const auto& c : cases) {
        const Outcome result = approve(c.args, {"remove\nadd\n", {}});
        EXPECT_EQ(result.status, 1) << c.args.size();
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(approversText(), before);
    EXPECT_FALSE(fs::exists(pending()));
}

TEST_F(DeviceCommand, RemoveNeedsATouchApprovalOfTheExactLine) {
    OpenSslKey laptop(home.keyFolder("laptop"));
    home.enroll(laptop, "Build laptop");
    const std::string id = phone->deviceId();
    home.addSignedTask("other-line", "ostrel-approve remove " + laptop.deviceId(), *phone);
    const std::string before = approversText();

    const Outcome missing = atTerminal({"remove", id}, "remove\n");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, gateRefusal("ostrel-approve remove " + id));
    EXPECT_EQ(missing.out, "");

    const Outcome wrong = atTerminal({"remove", id, "--approval", "other-line"}, "remove\n");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err.rfind("NOT VERIFIED: the action does not match", 0), 0u) << wrong.err;
    EXPECT_EQ(wrong.err.substr(wrong.err.size() - 18), "\nNothing changed.\n");
    EXPECT_EQ(approversText(), before);

    home.addSignedTask("rm-1", "ostrel-approve remove " + id, *phone);
    const Outcome removed = atTerminal({"remove", "--approval", "rm-1", id}, "  remove \t\n");
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(removed.out.rfind(verdictStart("rm-1"), 0), 0u) << removed.out;
    EXPECT_NE(removed.out.find("\nRemove Anna’s iPhone (" + id +
                               ")? Its approvals stop verifying. Type remove to confirm: Removed Anna’s iPhone.\n"),
              std::string::npos)
        << removed.out;
    const auto left = home.readJson(home.configDir() / "approvers.json");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["deviceId"], laptop.deviceId());
}

TEST_F(DeviceCommand, RemoveWantsTheExactWord) {
    const std::string id = phone->deviceId();
    const std::string before = approversText();
    struct Case {
        std::string name;
        std::string typed;
    };
    const std::vector<Case> cases = {
        {"capital letter", "Remove\n"},
        {"another word", "yes\n"},
        {"empty line", "\n"},
        {"end of input", "\x04"},
    };
    int spent = 0;
    for (const auto& c : cases) {
        const std::string approval = "rm-" + std::to_string(spent);
        home.addSignedTask(approval, "ostrel-approve remove " + id, *phone);
        const Outcome result = atTerminal({"remove", id, "--approval", approval}, c.typed);
        ++spent;
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.err, "Nothing changed.\n") << c.name;
        EXPECT_EQ(approversText(), before) << c.name;
        // The approval was spent before the question was asked.
        EXPECT_EQ(home.readJson(used()).size(), static_cast<size_t>(spent)) << c.name;
    }
}

TEST_F(DeviceCommand, AnIdOfAWorkKeyRemovesOnlyThatKey) {
    // A Work-mode key that shares the touch approver's id: the key is the one removed.
    home.addWorkKey(*phone, *phone);
    OpenSslKey other(home.keyFolder("other"));
    home.addWorkKey(other, *phone);
    const std::string id = phone->deviceId();
    const std::string before = approversText();
    home.addSignedTask("rm-work", "ostrel-approve remove " + id, *phone);

    const Outcome result = atTerminal({"remove", id, "--approval", "rm-work"}, "remove\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\nRemove the Work mode key " + id +
                              "? Work mode stops signing at once. Type remove to confirm: Removed the Work mode key " +
                              id + ".\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(approversText(), before);
    const auto keys = home.readJson(workKeys());
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0]["deviceId"], other.deviceId());
}

TEST_F(DeviceCommand, RemoveOfAnUnknownIdOrNoIdSpendsNothing) {
    home.addSignedTask("rm-x", "ostrel-approve remove 0123456789abcdef", *phone);
    const Outcome unknown = atTerminal({"remove", "0123456789abcdef", "--approval", "rm-x"}, "remove\n");
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "No enrolled device with id 0123456789abcdef.\n");

    const Outcome noId = atTerminal({"remove", "--approval", "rm-x"}, "remove\n");
    EXPECT_EQ(noId.status, 2);
    EXPECT_EQ(noId.err, OstrelApprove::usageText() + "\n");
    EXPECT_FALSE(fs::exists(used()));
}

class EnrollCommand : public DeviceCommand {
protected:
    // The code the command shows, read from its terminal.
    static std::string codeIn(const std::string& shown) {
        std::smatch match;
        const std::regex code("Code:  ([0-9A-Z]{4}-[0-9A-Z]{4})\n");
        if (!std::regex_search(shown, match, code)) return "";
        return match[1];
    }

    static std::string header(const std::string& code) {
        return "\nAdd a device that can approve Claude’s risky actions.\n\n    Code:  " + code +
               "\n\nOn your iPhone, or in the Quellit panel on this Mac, open an approval request, choose\n“Set up "
               "Face ID approval” (on the Mac: “Set up approval on this Mac”, or “Set up Apple\nWatch or password” "
               "to replace an older Touch ID-only key) and type this code there.\nWaiting up to 10 minutes… "
               "(Ctrl-C stops)\n\n";
    }

    static std::string found(const std::string& name, const std::string& method, const OpenSslKey& key) {
        return "Found " + name + " (" + method + ").\n    Device id     " + key.deviceId() + "\n    Fingerprint   " +
               ApproveHarness::fingerprint(key.publicKey()) +
               "\n\nThe device shows its fingerprint under the code you typed. Check that they match.\n";
    }

    void forgetEveryDevice() { fs::remove(home.configDir() / "approvers.json"); }
};

TEST_F(EnrollCommand, TheFirstDeviceIsAddedWithTheCodeAlone) {
    forgetEveryDevice();
    OpenSslKey decoy(home.keyFolder("decoy"));
    OpenSslKey stale(home.keyFolder("stale"));
    OpenSslKey bob(home.keyFolder("bob"));

    TerminalSession terminal(home.isolatedArgv({"enroll"}));
    const std::string code = codeIn(terminal.readUntil("(Ctrl-C stops)\n\n"));
    ASSERT_FALSE(code.empty());
    const std::string other = code == "AAAA-AAAA" ? "BBBB-BBBB" : "AAAA-AAAA";
    home.postEnrollment(decoy, "Decoy", other);
    home.postEnrollment(stale, "Old phone", other, 700);
    terminal.readUntil("Ignored a request from “Decoy”");
    // Two more passes see the same requests; neither is reported again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    home.postEnrollment(bob, "Bob’s iPhone", code);
    terminal.readUntil("approve: ");
    terminal.type("add\n");
    const Outcome result = terminal.finish();

    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, header(code) + "Ignored a request from “Decoy”: it wasn’t made with this code.\n" +
                              found("Bob’s iPhone", "Face ID", bob) +
                              "Type add to let Bob’s iPhone approve: Added Bob’s iPhone. Its approvals now verify; "
                              "ostrel-approve list shows every device.\n");
    const auto approvers = home.readJson(home.configDir() / "approvers.json");
    ASSERT_EQ(approvers.size(), 1u);
    EXPECT_EQ(approvers[0]["deviceId"], bob.deviceId());
    EXPECT_EQ(approvers[0]["name"], "Bob’s iPhone");
    EXPECT_EQ(approvers[0]["publicKey"], bob.publicKey());
    EXPECT_EQ(approvers[0]["biometry"], "faceID");
    const auto requests = home.readJson(pending());
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["deviceId"], decoy.deviceId());
    EXPECT_EQ(requests[1]["deviceId"], stale.deviceId());
}

TEST_F(EnrollCommand, TheDeviceMustReportHowItUnlocks) {
    struct Case {
        std::string name;
        std::optional<std::string> biometry;
        std::optional<std::string> unlock;
        std::string method;
        std::string note;  // the line after the fingerprint, if any
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"nothing reported", std::nullopt, std::nullopt, "no unlock method reported", "", false},
        {"an unknown unlock word", std::nullopt, "retina", "no unlock method reported", "", false},
        {"a Mac with its password", std::nullopt, "userPresence", "Apple Watch or password",
         "    This Mac approves with Touch ID, your Apple Watch or its login password.\n", true},
        {"a computer with its signing passphrase", std::nullopt, "passphrase", "signing passphrase",
         "    This computer approves with its signing passphrase.\n", true},
    };
    int index = 0;
    for (const auto& c : cases) {
        forgetEveryDevice();
        fs::remove(pending());
        OpenSslKey device(home.keyFolder("device-" + std::to_string(index++)));
        TerminalSession terminal(home.isolatedArgv({"enroll"}));
        const std::string code = codeIn(terminal.readUntil("(Ctrl-C stops)\n\n"));
        home.postEnrollment(device, "Desk", code, 5, c.biometry, c.unlock);
        terminal.type("add\n");
        const Outcome result = terminal.finish();
        const std::string shown = header(code) + found("Desk", c.method, device) + c.note;
        if (c.accepted) {
            EXPECT_EQ(result.status, 0) << c.name;
            EXPECT_EQ(result.out, shown + "Type add to let Desk approve: Added Desk. Its approvals now verify; "
                                          "ostrel-approve list shows every device.\n")
                << c.name;
            EXPECT_TRUE(fs::exists(home.configDir() / "approvers.json")) << c.name;
        } else {
            EXPECT_EQ(result.status, 1) << c.name;
            EXPECT_EQ(result.out, shown) << c.name;
            EXPECT_EQ(result.err,
                      "This device reported no Touch ID, Face ID, Apple Watch or password. Nothing changed.\n")
                << c.name;
            EXPECT_FALSE(fs::exists(home.configDir() / "approvers.json")) << c.name;
        }
    }
}

TEST_F(EnrollCommand, OnceADeviceApprovesEnrollmentNeedsATouchApproval) {
    const Outcome refused = atTerminal({"enroll"}, "add\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, gateRefusal("ostrel-approve enroll"));
    EXPECT_EQ(refused.out, "");

    // With the approval, the same device enrolling again replaces its record.
    home.addSignedTask("add-1", "ostrel-approve enroll", *phone);
    TerminalSession terminal(home.isolatedArgv({"enroll", "--approval", "add-1"}));
    const std::string shown = terminal.readUntil("(Ctrl-C stops)\n\n");
    EXPECT_EQ(shown.rfind(verdictStart("add-1"), 0), 0u) << shown;
    home.postEnrollment(*phone, "Anna’s new iPhone", codeIn(shown));
    terminal.type("add\n");
    const Outcome result = terminal.finish();
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    const auto approvers = home.readJson(home.configDir() / "approvers.json");
    ASSERT_EQ(approvers.size(), 1u);
    EXPECT_EQ(approvers[0]["name"], "Anna’s new iPhone");
}

TEST_F(EnrollCommand, AWorkModeKeyNeedsATouchApprovalAndAnEndorsement) {
    OpenSslKey oldWork(home.keyFolder("old-work"));
    home.addWorkKey(oldWork, *phone);
    OpenSslKey plain(home.keyFolder("plain"));
    OpenSslKey wrong(home.keyFolder("wrong"));
    OpenSslKey work(home.keyFolder("work"));
    home.addSignedTask("wk-1", "ostrel-approve enroll --work-mode", *phone);

    TerminalSession terminal(home.isolatedArgv({"enroll", "--work-mode", "--approval", "wk-1"}));
    const std::string shown = terminal.readUntil("(Ctrl-C stops)\n\n");
    const std::string code = codeIn(shown);
    ASSERT_FALSE(code.empty()) << shown;
    const std::string other = code == "AAAA-AAAA" ? "BBBB-BBBB" : "AAAA-AAAA";
    // A device's own enrollment, even with the right code, is not a Work-mode key.
    home.postEnrollment(plain, "Plain phone", code);
    home.postEnrollment(wrong, "Wrong Mac", other, 5, std::nullopt, "passphrase", phone.get());
    home.postEnrollment(work, "Anna’s Mac", code, 5, std::nullopt, "passphrase", phone.get());
    terminal.readUntil("without a touch: ");
    terminal.type("add\n");
    const Outcome result = terminal.finish();

    const std::string name = "Anna’s iPhone · Work mode";
    const std::string verdictEnd = shown.substr(0, shown.find('\n') + 1);
    EXPECT_EQ(verdictEnd.rfind(verdictStart("wk-1"), 0), 0u) << shown;
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              verdictEnd + "\nAdd the Work mode key of a Mac that is already enrolled here.\n\n    Code:  " + code +
                  "\n\nOn that Mac: Quellit › Settings › Signed approvals › Work mode › “Set up Work mode key”, type "
                  "this code and confirm\nwith Touch ID, Apple Watch or password. Its Work mode key then signs "
                  "Claude’s requests WITHOUT a touch while you are\nat that Mac and it stays unlocked: never money, "
                  "claims, agents’ commands, or anything not on the allow-list.\nWaiting up to 10 minutes… (Ctrl-C "
                  "stops)\n\n" +
                  "Ignored a Work mode request from “Wrong Mac”: wrong code, or not endorsed by a device enrolled "
                  "here.\n" +
                  "Found " + name + ", endorsed by device " + phone->deviceId() + ".\n    Work key id   " +
                  work.deviceId() + "\n    Fingerprint   " + ApproveHarness::fingerprint(work.publicKey()) +
                  "\n\nThe Mac shows this fingerprint under the code you typed. Check that they match.\n" +
                  "    (The MacBook Air’s Settings › Work mode shows the same fingerprint for its Work mode key.)\n" +
                  "Type add to let " + name + " sign without a touch: Added " + name +
                  ". It signs nothing until Work mode is turned on there and a session is started with your "
                  "touch.\n");
    // One Work-mode key per endorsing device: the older key is gone.
    const auto keys = home.readJson(workKeys());
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0]["deviceId"], work.deviceId());
    EXPECT_EQ(keys[0]["parentDeviceId"], phone->deviceId());
    const auto requests = home.readJson(pending());
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["deviceId"], plain.deviceId());
    EXPECT_EQ(requests[1]["deviceId"], wrong.deviceId());
}

}  // namespace
