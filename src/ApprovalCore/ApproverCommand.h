#pragma once
// The ostrel-approve command lines the application shows the person to paste into a
// terminal, and the Claude Code hook settings that send permission prompts to ostrel-mcp.
#include <string>
#include <vector>

namespace ApprovalCore::ApproverCommand {

// The installed ostrel-approve: "bin/ostrel-approve" inside the install prefix, joined with
// one slash whether or not the prefix ends in one.
std::string path(const std::string& bundlePath);

// A word that a POSIX shell reads back as exactly the given text.
std::string shellQuoted(const std::string& text);

// The quoted program, a space, then the argument text as given. The text is not quoted:
// only fixed texts such as "enroll" belong here.
std::string command(const std::string& bundlePath, const std::string& arguments);
// The quoted program followed by each argument quoted on its own, for lines that carry ids
// ({"remove", deviceId} or {"enroll", "--work-mode", "--approval", requestId}).
std::string command(const std::string& bundlePath, const std::vector<std::string>& arguments);

// The "hooks" settings of Claude Code that run "bin/ostrel-mcp" of the install prefix for
// permission requests and permission notifications, as pretty JSON ("{}" if that fails).
std::string permissionHooksJSON(const std::string& bundlePath);

}  // namespace ApprovalCore::ApproverCommand
