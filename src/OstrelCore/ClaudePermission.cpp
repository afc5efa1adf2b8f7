#include "OstrelCore/ClaudePermission.h"

#include "platform/Text.h"

namespace OstrelCore {
namespace {

using platform::Json;

std::optional<std::string> nonEmptyPrefix(const std::optional<std::string>& text, std::size_t count) {
    if (!text || text->empty()) return std::nullopt;
    return platform::prefixCharacters(*text, count);
}

std::string quoted(const std::string& key) { return "\"" + key + "\""; }

// The leading spaces and tabs of a 1-based line; empty outside the text.
std::string indentOf(const std::vector<std::string>& lines, int line) {
    if (line < 1 || static_cast<std::size_t>(line) > lines.size()) return {};
    const auto& text = lines[static_cast<std::size_t>(line) - 1];
    return text.substr(0, text.find_first_not_of(" \t") == std::string::npos ? text.size()
                                                                                : text.find_first_not_of(" \t"));
}

std::string joined(const std::vector<std::string>& items, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? separator : "") + items[i];
    return text;
}

}  // namespace

std::optional<ClaudePermission> ClaudePermission::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto text = platform::stringMember(json, "text");
    if (!text) return std::nullopt;
    ClaudePermission permission{*text, platform::stringMember(json, "file").value_or("~/.claude/settings.json"),
                                platform::stringMember(json, "section").value_or("autoMode.allow"), std::nullopt,
                                std::nullopt};
    const auto host = json.find("host");
    if (host != json.end() && host->is_object()) {
        const auto name = host->find("name");
        const auto user = host->find("user");
        const bool nameOk = name == host->end() || name->is_string();
        const bool userOk = user == host->end() || user->is_string();
        if (nameOk && userOk) {
            permission.hostName = nonEmptyPrefix(platform::stringMember(*host, "name"), 64);
            permission.hostUser = nonEmptyPrefix(platform::stringMember(*host, "user"), 32);
        }
    }
    return permission;
}

ClaudeRuleKind ClaudePermission::kind() const {
    if (section == "permissions.deny") return ClaudeRuleKind::deny;
    if (section == "permissions.allow") return ClaudeRuleKind::allow;
    return ClaudeRuleKind::autoAllow;
}

std::optional<std::string> ClaudePermission::hostLine() const {
    if (!hostName) return std::nullopt;
    return "On " + *hostName + (hostUser ? " · " + *hostUser : "");
}

bool ClaudePermission::isSettingsPath(std::string_view path) {
    if (!platform::startsWith(path, "~/") && !platform::startsWith(path, "/")) return false;
    if (platform::contains(path, "/../")) return false;
    return platform::endsWith(path, "/.claude/settings.json") || platform::endsWith(path, "/.claude/settings.local.json");
}

std::string ClaudeInsertion::jsonString(std::string_view text) {
    try {
        const std::string array = platform::writeJson(Json::array({std::string(text)}), platform::JsonLayout::Compact);
        if (array.size() < 2) return {};
        return array.substr(1, array.size() - 2);
    } catch (const std::exception&) {
        return {};  // text that is not UTF-8
    }
}

ClaudeInsertion ClaudeInsertion::plan(const std::string& rule, ClaudeRuleKind kind,
                                      const std::optional<std::string>& fileText) {
    return plan(std::vector<std::string>{rule}, kind, fileText);
}

ClaudeInsertion ClaudeInsertion::plan(const std::vector<std::string>& rules, ClaudeRuleKind kind,
                                      const std::optional<std::string>& fileText) {
    std::vector<std::string> items;
    for (const auto& rule : rules) items.push_back(jsonString(rule));
    const std::string pronoun = rules.size() == 1 ? "it" : "them";
    const auto keys = ClaudeRuleKinds::keys(kind);
    const std::string& outer = keys.at(0);
    const std::string& inner = keys.at(1);

    if (!fileText) {
        std::string snippet = "{\n  " + quoted(outer) + ": {\n    " + quoted(inner) + ": [\n";
        if (items.empty()) snippet += "\n";
        for (std::size_t i = 0; i < items.size(); ++i) {
            snippet += "      " + items[i] + (i + 1 < items.size() ? "," : "") + "\n";
        }
        snippet += "    ]\n  }\n}\n";
        return {snippet, std::nullopt, "This file doesn't exist yet. Create it, paste this as its whole content, and save."};
    }

    std::optional<ClaudeJSON::Result> parsed;
    try {
        parsed = ClaudeJSON::parse(*fileText);
    } catch (const ClaudeJSON::ParseError&) {
    }
    // Rules for pasting by hand: one a line, each with its comma.
    std::vector<std::string> byHand;
    for (const auto& item : items) byHand.push_back(item + ",");
    if (!parsed || !parsed->root.isObject()) {
        return {joined(byHand, "\n"), std::nullopt,
                "Quellit can't read this file, so add " + pronoun + " to the " + ClaudeRuleKinds::arrowPath(kind) +
                    " list by hand."};
    }

    // A member pasted before an existing one of the same key would be ignored: Claude Code keeps
    // the last. So a member of the wrong type is named, and the rules go in by hand once it is fixed.
    const auto wrongType = [&](const std::string& key, const char* expected) {
        return ClaudeInsertion{joined(byHand, "\n"), std::nullopt,
                               "“" + key + "” in this file isn't " + expected + ", so fix it and add " + pronoun +
                                   " to the " + ClaudeRuleKinds::arrowPath(kind) + " list by hand."};
    };

    const auto& root = parsed->root;
    const auto* outerNode = root.member(outer);
    if (outerNode && !outerNode->isObject()) return wrongType(outer, "an object");
    if (!outerNode) {
        const int line = root.line + 1;
        return {"  " + quoted(outer) + ": { " + quoted(inner) + ": [" + joined(items, ", ") + "] }" +
                    (root.members.empty() ? "" : ",") + "\n",
                line, "Paste " + pronoun + " at the start of line " + std::to_string(line) + ", then save."};
    }

    const auto textLines = platform::splitAtLineFeeds(*fileText);
    const auto* list = outerNode->member(inner);
    if (list && !list->isArray()) return wrongType(inner, "a list");
    if (!list) {
        const int line = outerNode->line + 1;
        return {indentOf(textLines, outerNode->line) + "  " + quoted(inner) + ": [" + joined(items, ", ") + "]" +
                    (outerNode->members.empty() ? "" : ",") + "\n",
                line,
                "Paste " + pronoun + " at the start of line " + std::to_string(line) + ", inside “" + outer +
                    "”, then save."};
    }

    if (list->elements.empty()) {
        return {joined(items, ", "), list->line,
                "Paste " + pronoun + " between the [ ] of “" + inner + "” on line " + std::to_string(list->line) +
                    ", then save."};
    }

    const int line = list->elements.front().line;
    const std::string indent = indentOf(textLines, line);
    std::string snippet;
    for (const auto& item : items) snippet += indent + item + ",\n";
    return {snippet, line, "Paste " + pronoun + " at the start of line " + std::to_string(line) + ", then save."};
}

}  // namespace OstrelCore
