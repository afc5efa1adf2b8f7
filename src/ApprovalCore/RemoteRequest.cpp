#include "ApprovalCore/RemoteRequest.h"

#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/RemoteRuleCheck.h"
#include "platform/Text.h"

#include <algorithm>

namespace ApprovalCore {

std::string toString(RemoteKind kind) {
    switch (kind) {
        case RemoteKind::rule: return "rule";
        case RemoteKind::script: return "script";
        case RemoteKind::pass: return "pass";
    }
    return "";
}

std::optional<RemoteKind> remoteKindFromString(std::string_view raw) {
    if (raw == "rule") return RemoteKind::rule;
    if (raw == "script") return RemoteKind::script;
    if (raw == "pass") return RemoteKind::pass;
    return std::nullopt;
}

std::optional<RemoteKind> remoteKindOf(std::string_view text) {
    // A carriage return never ends the line: a CR LF text keeps it in its first line, which
    // then matches no header.
    const std::string_view first = text.substr(0, text.find('\n'));
    if (first == "Quellit rule v1") return RemoteKind::rule;
    if (first == "Quellit script v1") return RemoteKind::script;
    if (first == "Quellit pass v1") return RemoteKind::pass;
    return std::nullopt;
}

const std::vector<std::string>& RemoteRuleText::sections() {
    static const std::vector<std::string> list = {"autoMode.allow", "permissions.allow"};
    return list;
}

std::string RemoteRuleText::text() const {
    return std::string(header) + "\nfile: " + file + "\nsection: " + section + "\nrule: " + rule;
}

RemoteRuleText RemoteRuleText::parse(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t from = 0;
    while (true) {
        const auto feed = text.find('\n', from);
        lines.push_back(text.substr(from, feed == std::string_view::npos ? std::string_view::npos : feed - from));
        if (feed == std::string_view::npos) break;
        from = feed + 1;
    }
    if (lines.size() != 4 || lines[0] != header) throw ApprovalError::refused("not a rule request in its exact form");
    const auto value = [&](size_t index, std::string_view prefix, const char* key) {
        if (!platform::startsWith(lines[index], prefix)) {
            throw ApprovalError::refused(std::string("line “") + key + "” is missing");
        }
        return std::string(lines[index].substr(prefix.size()));
    };
    RemoteRuleText parsed;
    parsed.file = value(1, "file: ", "file");
    parsed.section = value(2, "section: ", "section");
    parsed.rule = value(3, "rule: ", "rule");
    if (auto problem = RemoteRuleCheck::fileShapeProblem(parsed.file)) throw ApprovalError::refused(*problem);
    if (std::find(sections().begin(), sections().end(), parsed.section) == sections().end()) {
        throw ApprovalError::refused("only autoMode.allow or permissions.allow can get a rule");
    }
    if (auto problem = RemoteRuleCheck::textProblem(parsed.rule)) throw ApprovalError::refused(*problem);
    if (parsed.text() != text) throw ApprovalError::refused("the request text is not in its exact form");
    if (auto reason = RemoteRuleCheck::refusal(parsed.section, parsed.rule, parsed.file)) {
        throw ApprovalError::refused(*reason);
    }
    return parsed;
}

}  // namespace ApprovalCore
