#include "OstrelApprove/DeviceCommands.h"

#include "ApprovalCore/RecordFile.h"
#include "ApprovalCore/SignedApproval.h"
#include "ApprovalCore/WorkModeKey.h"
#include "platform/Crypto.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

namespace OstrelApprove {

using ApprovalCore::ApprovalFiles;
using ApprovalCore::ApproverEnrollment;
using ApprovalCore::ApproverRecord;
using ApprovalCore::WorkApproverRecord;
namespace SignedApproval = ApprovalCore::SignedApproval;

namespace {

constexpr auto pollPause = std::chrono::milliseconds(700);
constexpr double window = SignedApproval::enrollmentWindow;

std::string fingerprintOf(const std::string& publicKey, const std::string& unreadable) {
    const auto key = platform::base64Decode(publicKey);
    return key ? SignedApproval::fingerprint(*key) : unreadable;
}

// Read-change-write of one list under its lock. A damaged file is kept aside rather than
// replaced by less; the errors of the lock, the keeping aside and the write pass through.
template <class Record>
void rewrite(const ApproveCommand& command, const ApprovalFiles::Path& url,
             const std::function<void(std::vector<Record>&)>& change) {
    const auto& files = command.files();
    files.locked(url, ApprovalFiles::standardWait, [&] {
        auto records = ApprovalCore::RecordFile::listForRewrite<Record>(url, command.now());
        change(records);
        files.writePrivate(records, url);
    });
}

template <class Record>
void rewriteOrFail(const ApproveCommand& command, const ApprovalFiles::Path& url,
                   const std::function<void(std::vector<Record>&)>& change) {
    try {
        rewrite<Record>(command, url, change);
    } catch (const std::exception& error) {
        command.fail("Could not update " + url.filename().string() + ": " + error.what(), 1);
    }
}

void dropPendingOf(const ApproveCommand& command, const std::string& deviceId) {
    rewriteOrFail<ApproverEnrollment>(command, command.files().pendingURL(), [&](auto& requests) {
        std::erase_if(requests, [&](const ApproverEnrollment& r) { return r.deviceId == deviceId; });
    });
}

// Polls the pending requests until `match` accepts one or the ten minutes are over. Each
// request that does not match is reported once at most, through `report`, when it is recent.
template <class Found>
std::optional<Found> waitForRequest(const ApproveCommand& command,
                                    const std::function<std::optional<Found>(const ApproverEnrollment&)>& match,
                                    const std::function<bool(const ApproverEnrollment&)>& considered,
                                    const std::function<bool(platform::TimePoint requested, platform::TimePoint now)>& recent,
                                    const std::function<void(const ApproverEnrollment&)>& report) {
    const auto deadline = platform::addSeconds(command.now(), window);
    std::set<std::string> reported;
    while (command.now() < deadline) {
        for (const auto& request : command.files().pending()) {
            if (!considered(request)) continue;
            if (auto found = match(request)) return found;
            if (!reported.insert(request.deviceId + request.requestedAt).second) continue;
            const auto requested = SignedApproval::date(request.requestedAt);
            if (requested && recent(*requested, command.now())) report(request);
        }
        std::this_thread::sleep_for(pollPause);
    }
    return std::nullopt;
}

struct FoundDevice {
    ApproverEnrollment request;
    ApproverRecord record;
};

struct FoundWorkKey {
    ApproverEnrollment request;
    WorkApproverRecord record;
};

}  // namespace

int list(const ApproveCommand& command) {
    const auto approvers = command.files().approvers();
    if (approvers.empty()) {
        command.print("No devices enrolled. Run ostrel-approve enroll in Terminal to add one.");
        return 0;
    }
    for (const auto& approver : approvers) {
        const std::string method = (!approver.biometry && !approver.unlock) ? "-" : approver.methodLabel();
        command.print(approver.deviceId + "  " + approver.name + "  " + method + "  added " + approver.addedAt +
                      "\n    fingerprint " + fingerprintOf(approver.publicKey, "malformed key"));
    }
    for (const auto& key : command.files().workApproverRecords()) {
        const auto counted = key.approver(approvers);
        const std::string label = counted ? counted->name
                                          : "Work mode key (NOT COUNTING: endorsing device " + key.parentDeviceId +
                                                " is gone or didn’t sign it)";
        command.print(key.deviceId + "  " + label + "  no touch; never money or claims  added " + key.addedAt +
                      "\n    fingerprint " + fingerprintOf(key.publicKey, "malformed key"));
    }
    return 0;
}

int remove(const ApproveCommand& command) {
    command.requireHuman("remove");
    const auto rest = withoutApproval(command.args());
    if (rest.size() < 2) command.failUsage();
    const std::string& id = rest[1];
    const auto& files = command.files();
    const auto approvers = files.approvers();

    const auto workKeys = files.workApproverRecords();
    const bool isWorkKey = std::any_of(workKeys.begin(), workKeys.end(),
                                       [&](const WorkApproverRecord& key) { return key.deviceId == id; });
    const auto device = std::find_if(approvers.begin(), approvers.end(),
                                     [&](const ApproverRecord& record) { return record.deviceId == id; });
    if (!isWorkKey && device == approvers.end()) command.fail("No enrolled device with id " + id + ".", 1);

    // Once a device approves, a program that merely owns a terminal must not remove approvers
    // on its own: the person signs this exact command line first.
    if (!approvers.empty()) command.requireTouchApproval();

    if (isWorkKey) {
        const auto answer =
            command.ask("Remove the Work mode key " + id + "? Work mode stops signing at once. Type remove to confirm: ");
        if (answer != "remove") command.fail("Nothing changed.", 1);
        rewriteOrFail<WorkApproverRecord>(command, files.workApproversURL(), [&](auto& records) {
            std::erase_if(records, [&](const WorkApproverRecord& r) { return r.deviceId == id; });
        });
        command.print("Removed the Work mode key " + id + ".");
        return 0;
    }

    const std::string name = device->name;
    const auto answer = command.ask("Remove " + name + " (" + id +
                                    ")? Its approvals stop verifying. Type remove to confirm: ");
    if (answer != "remove") command.fail("Nothing changed.", 1);
    rewriteOrFail<ApproverRecord>(command, files.approversURL(), [&](auto& records) {
        std::erase_if(records, [&](const ApproverRecord& r) { return r.deviceId == id; });
    });
    command.print("Removed " + name + ".");
    return 0;
}

int enroll(const ApproveCommand& command) {
    command.requireHuman("enroll");
    const auto& files = command.files();
    // The very first device is added by the terminal rule alone; every later one also needs an
    // approval signed on a device that is already enrolled.
    if (!files.approvers().empty()) command.requireTouchApproval();

    const std::string code = SignedApproval::newEnrollmentCode();
    command.print(
        "\nAdd a device that can approve Claude’s risky actions.\n\n    Code:  " + code +
        "\n\nOn your iPhone, or in the Quellit panel on this Mac, open an approval request, choose\n“Set up Face ID "
        "approval” (on the Mac: “Set up approval on this Mac”, or “Set up Apple\nWatch or password” to replace an "
        "older Touch ID-only key) and type this code there.\nWaiting up to 10 minutes… (Ctrl-C stops)\n");

    const auto found = waitForRequest<FoundDevice>(
        command,
        [&](const ApproverEnrollment& request) -> std::optional<FoundDevice> {
            auto record = SignedApproval::checkEnrollment(request, code, command.now());
            if (!record) return std::nullopt;
            return FoundDevice{request, std::move(*record)};
        },
        [](const ApproverEnrollment&) { return true; },
        [](platform::TimePoint requested, platform::TimePoint now) {
            return requested > platform::addSeconds(now, -window);
        },
        [&](const ApproverEnrollment& request) {
            command.print("Ignored a request from “" + request.name + "”: it wasn’t made with this code.");
        });
    if (!found) command.fail("No device answered with the code in 10 minutes. Nothing changed.", 1);

    const ApproverRecord& record = found->record;
    const std::string method =
        (!record.biometry && !record.unlock) ? "no unlock method reported" : record.methodLabel();
    command.print("Found " + record.name + " (" + method + ").\n    Device id     " + record.deviceId +
                  "\n    Fingerprint   " + fingerprintOf(record.publicKey, "?") +
                  "\n\nThe device shows its fingerprint under the code you typed. Check that they match.");

    using ApprovalCore::ApprovalUnlock;
    // A computer's own key opened with the signing passphrase proves presence as a device
    // password does.
    const bool provesPresence = record.biometry || record.unlock == ApprovalUnlock::userPresence ||
                                record.unlock == ApprovalUnlock::passphrase;
    if (!provesPresence) {
        command.fail("This device reported no Touch ID, Face ID, Apple Watch or password. Nothing changed.", 1);
    }
    if (record.unlock == ApprovalUnlock::userPresence) {
        command.print("    This Mac approves with Touch ID, your Apple Watch or its login password.");
    } else if (record.unlock == ApprovalUnlock::passphrase) {
        command.print("    This computer approves with its signing passphrase.");
    }
    if (command.ask("Type add to let " + record.name + " approve: ") != "add") command.fail("Nothing changed.", 1);

    rewriteOrFail<ApproverRecord>(command, files.approversURL(), [&](auto& records) {
        std::erase_if(records, [&](const ApproverRecord& r) { return r.deviceId == record.deviceId; });
        records.push_back(record);
    });
    dropPendingOf(command, found->request.deviceId);
    command.print("Added " + record.name + ". Its approvals now verify; ostrel-approve list shows every device.");
    return 0;
}

int enrollWorkMode(const ApproveCommand& command) {
    command.requireTouchApproval();
    const auto& files = command.files();
    if (files.approvers().empty()) {
        command.fail("Enroll that Mac itself first (ostrel-approve enroll). Nothing changed.", 1);
    }

    const std::string code = SignedApproval::newEnrollmentCode();
    command.print(
        "\nAdd the Work mode key of a Mac that is already enrolled here.\n\n    Code:  " + code +
        "\n\nOn that Mac: Quellit › Settings › Signed approvals › Work mode › “Set up Work mode key”, type this code "
        "and confirm\nwith Touch ID, Apple Watch or password. Its Work mode key then signs Claude’s requests WITHOUT "
        "a touch while you are\nat that Mac and it stays unlocked: never money, claims, agents’ commands, or anything "
        "not on the allow-list.\nWaiting up to 10 minutes… (Ctrl-C stops)\n");

    const std::string timeout = "No Work mode key answered with the code in 10 minutes. Nothing changed.";
    const auto found = waitForRequest<FoundWorkKey>(
        command,
        [&](const ApproverEnrollment& request) -> std::optional<FoundWorkKey> {
            auto record = ApprovalCore::WorkModeKey::check(request, code, files.approvers(), command.now());
            if (!record) return std::nullopt;
            return FoundWorkKey{request, std::move(*record)};
        },
        [](const ApproverEnrollment& request) { return request.workParent.has_value(); },
        [](platform::TimePoint requested, platform::TimePoint now) {
            return requested >= platform::addSeconds(now, -window);
        },
        [&](const ApproverEnrollment& request) {
            command.print("Ignored a Work mode request from “" + request.name +
                          "”: wrong code, or not endorsed by a device enrolled here.");
        });
    if (!found) command.fail(timeout, 1);

    const WorkApproverRecord& record = found->record;
    const auto approver = record.approver(files.approvers());
    if (!approver) command.fail(timeout, 1);
    command.print("Found " + approver->name + ", endorsed by device " + record.parentDeviceId +
                  ".\n    Work key id   " + record.deviceId + "\n    Fingerprint   " +
                  fingerprintOf(record.publicKey, "?") +
                  "\n\nThe Mac shows this fingerprint under the code you typed. Check that they match.");
    command.print("    (The MacBook Air’s Settings › Work mode shows the same fingerprint for its Work mode key.)");
    if (command.ask("Type add to let " + approver->name + " sign without a touch: ") != "add") {
        command.fail("Nothing changed.", 1);
    }

    rewriteOrFail<WorkApproverRecord>(command, files.workApproversURL(), [&](auto& records) {
        records = ApprovalCore::WorkModeKey::adding(std::move(records), record);
    });
    dropPendingOf(command, found->request.deviceId);
    command.print("Added " + approver->name +
                  ". It signs nothing until Work mode is turned on there and a session is started with your touch.");
    return 0;
}

}  // namespace OstrelApprove
