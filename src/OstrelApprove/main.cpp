// ostrel-approve: the command-line gate in front of every risky action, and the person's tool
// for approver devices and Work mode. The work is done by the OstrelApprove library.
#include "OstrelApprove/ApproveCommand.h"

int main(int argc, char** argv) { return OstrelApprove::runProcess(argc, argv); }
