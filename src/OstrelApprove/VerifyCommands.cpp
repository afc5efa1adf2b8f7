#include "OstrelApprove/VerifyCommands.h"

#include "ApprovalCore/ApprovalStatus.h"
#include "ApprovalCore/ApprovalVerdict.h"
#include "ApprovalCore/OrderVerification.h"
#include "ApprovalCore/SignedApproval.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdlib>

namespace OstrelApprove {

using ApprovalCore::ApprovalVerdict;
using ApprovalCore::OrderVerdict;

namespace {

const std::string verifyUsage = "usage: ostrel-approve verify <id> --action \"<exact text>\"";
const std::string orderUsage =
    "usage: ostrel-approve verify --order <messageId> --topic <topicId> --action \"<exact text>\"";
const std::string missingAction = "give the exact action with --action \"<text>\" or --action-file <path>";

bool requiresTouch(const std::vector<std::string>& args) {
    return args.size() > 2 && std::find(args.begin() + 2, args.end(), "--require-touch") != args.end();
}

}  // namespace

int verify(const ApproveCommand& command) {
    // Callers read the verdict line, so even a malformed line answers on standard output.
    const auto& args = command.args();
    const auto refuse = [&](const std::string& reason) {
        command.print(ApprovalVerdict::rejected(reason).line());
        return 1;
    };
    if (args.size() < 2 || platform::startsWith(args[1], "--")) return refuse(verifyUsage);
    const auto action = actionArg(args);
    if (!action) return refuse(missingAction);
    const auto verdict = command.files().verifyAndConsume(args[1], *action, requiresTouch(args), command.now());
    command.print(verdict.line());
    return verdict.isVerified() ? 0 : 1;
}

int verifyOrder(const ApproveCommand& command) {
    const auto& args = command.args();
    const auto refuse = [&](const std::string& reason) {
        command.print(OrderVerdict::rejected(reason).line());
        return 1;
    };
    const auto messageId = flagValue(args, "--order");
    if (!messageId) return refuse(orderUsage);
    const auto topicId = flagValue(args, "--topic");
    if (!topicId) return refuse(orderUsage);
    const auto action = actionArg(args);
    if (!action) return refuse(missingAction);
    const char* session = std::getenv("CLAUDE_CODE_SESSION_ID");
    const auto verdict = command.files().verifyOrderAndConsume(*messageId, *topicId, session ? session : "", *action,
                                                               command.now());
    command.print(verdict.line());
    return verdict.isVerified() ? 0 : 1;
}

int status(const ApproveCommand& command) {
    const auto& args = command.args();
    if (args.size() < 2 || platform::startsWith(args[1], "--")) command.failUsage();
    const bool requireTouch = requiresTouch(args);
    const auto report = command.files().status(args[1], requireTouch, command.now());
    command.print(report.line());
    if (!requireTouch) return 0;
    return report.state == ApprovalCore::ApprovalState::used ? 0 : 1;
}

int hash(const ApproveCommand& command) {
    const auto action = actionArg(command.args());
    if (!action) command.failUsage();
    command.print("sha256:" + ApprovalCore::SignedApproval::sha256Hex(*action));
    return 0;
}

}  // namespace OstrelApprove
