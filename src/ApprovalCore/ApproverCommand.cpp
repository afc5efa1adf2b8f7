#include "ApprovalCore/ApproverCommand.h"

#include "platform/Json.h"

#include <string_view>

namespace ApprovalCore::ApproverCommand {

namespace {

constexpr std::string_view safeCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+:@%,=";

std::string appendingComponent(const std::string& base, const std::string& component) {
    if (base.empty()) return component;
    if (base.back() == '/') return base + component;
    return base + "/" + component;
}

platform::Json hook(const std::string& matcher, const std::string& command, int timeout) {
    platform::Json inner = {{"type", "command"}, {"command", command}, {"timeout", timeout}};
    platform::Json entry = {{"matcher", matcher}, {"hooks", platform::Json::array({inner})}};
    return platform::Json::array({entry});
}

}  // namespace

std::string path(const std::string& bundlePath) { return appendingComponent(bundlePath, "bin/ostrel-approve"); }

std::string shellQuoted(const std::string& text) {
    const bool safe = !text.empty() && text.find_first_not_of(safeCharacters) == std::string::npos;
    if (safe) return text;
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    out += "'";
    return out;
}

std::string command(const std::string& bundlePath, const std::string& arguments) {
    return shellQuoted(path(bundlePath)) + " " + arguments;
}

std::string command(const std::string& bundlePath, const std::vector<std::string>& arguments) {
    std::string out = shellQuoted(path(bundlePath));
    for (const auto& argument : arguments) out += " " + shellQuoted(argument);
    return out;
}

std::string permissionHooksJSON(const std::string& bundlePath) {
    const std::string server = shellQuoted(appendingComponent(bundlePath, "bin/ostrel-mcp"));
    platform::Json hooks = {
        {"PermissionRequest", hook("*", "OSTREL_PERMISSION_WAIT=300 " + server + " permission-hook", 360)},
        {"Notification", hook("permission_prompt", server + " permission-notify", 15)},
    };
    try {
        return platform::writeJson(platform::Json{{"hooks", hooks}});
    } catch (const platform::Json::exception&) {
        return "{}";
    }
}

}  // namespace ApprovalCore::ApproverCommand
