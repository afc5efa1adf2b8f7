#include "OstrelCore/ClaudeSettingsReader.h"

#include "platform/Json.h"
#include "platform/PrivateFile.h"
#include "platform/Text.h"

#include <unicode/utf8.h>

#include <system_error>

namespace OstrelCore {
using platform::trimSpacesAndTabs;

namespace {

namespace fs = std::filesystem;

bool isUTF8(std::string_view bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    int32_t at = 0;
    while (at < length) {
        UChar32 c = 0;
        U8_NEXT(data, at, length, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace

namespace ClaudeRuleKinds {

std::string_view rawValue(ClaudeRuleKind kind) {
    switch (kind) {
    case ClaudeRuleKind::autoAllow: return "autoMode.allow";
    case ClaudeRuleKind::allow: return "permissions.allow";
    case ClaudeRuleKind::deny: return "permissions.deny";
    }
    return "";
}

std::optional<ClaudeRuleKind> fromRawValue(std::string_view raw) {
    for (const auto kind : allCases) {
        if (rawValue(kind) == raw) return kind;
    }
    return std::nullopt;
}

std::string_view label(ClaudeRuleKind kind) {
    switch (kind) {
    case ClaudeRuleKind::autoAllow: return "Auto mode";
    case ClaudeRuleKind::allow: return "Allow";
    case ClaudeRuleKind::deny: return "Deny";
    }
    return "";
}

std::vector<std::string> keys(ClaudeRuleKind kind) {
    std::vector<std::string> pieces;
    std::string piece;
    for (const char c : rawValue(kind)) {
        if (c == '.') {
            if (!piece.empty()) pieces.push_back(piece);
            piece.clear();
        } else {
            piece.push_back(c);
        }
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

std::string arrowPath(ClaudeRuleKind kind) {
    std::string path;
    for (const auto& key : keys(kind)) path += (path.empty() ? "" : " → ") + key;
    return path;
}

}  // namespace ClaudeRuleKinds

std::string ClaudeRule::id() const {
    return std::string(ClaudeRuleKinds::rawValue(kind)) + ":" + std::to_string(line) + ":" + text;
}

std::string ClaudeRule::meta() const {
    if (kind == ClaudeRuleKind::autoAllow) return "Auto mode";
    return std::string(ClaudeRuleKinds::label(kind)) + " · " + toolLabel(text);
}

std::string ClaudeRule::toolLabel(std::string_view text) {
    const std::string name = trimSpacesAndTabs(text.substr(0, text.find('(')));
    if (name == "Bash") return "command";
    if (name == "Read" || name == "Glob" || name == "Grep" || name == "LS") return "read";
    if (name == "Edit" || name == "Write" || name == "MultiEdit" || name == "NotebookEdit") return "edit";
    if (name == "WebFetch" || name == "WebSearch") return "web";
    if (platform::startsWith(name, "mcp__")) return "connector";
    if (platform::startsWith(name, "Skill")) return "skill";
    if (!name.empty()) return "tool";
    return "rule";
}

namespace ClaudeSettingsReader {

const ClaudeJSON::Node* node(const ClaudeJSON::Node& root, const std::vector<std::string>& path) {
    const ClaudeJSON::Node* current = &root;
    for (const auto& key : path) {
        current = current->member(key);
        if (!current) return nullptr;
    }
    return current;
}

ClaudeSettingsState parse(std::string_view text) {
    ClaudeJSON::Result parsed;
    try {
        parsed = ClaudeJSON::parse(text);
    } catch (const ClaudeJSON::ParseError& error) {
        return ClaudeSettingsState::unreadable(error.message() + ".", error.line());
    } catch (const std::exception&) {
        return ClaudeSettingsState::unreadable("It isn't valid JSON.", std::nullopt);
    }
    if (!parsed.root.isObject()) return ClaudeSettingsState::unreadable("It isn't a JSON object.", 1);

    std::vector<ClaudeRule> rules;
    for (const auto kind : ClaudeRuleKinds::allCases) {
        const auto* list = node(parsed.root, ClaudeRuleKinds::keys(kind));
        if (!list || !list->isArray()) continue;
        for (const auto& element : list->elements) {
            if (element.isString()) rules.push_back({element.text, kind, element.line});
        }
    }

    std::optional<std::string> warning;
    if (parsed.rawControlLine) {
        warning = "Line " + std::to_string(*parsed.rawControlLine) +
                  " has a line break inside quotes, so Claude Code can't read this file and ignores all of it. Join "
                  "that rule onto one line.";
    } else if (!platform::parseJson(text)) {
        warning = "This isn't strict JSON (a comment?), so Claude Code may ignore the file.";
    }
    return ClaudeSettingsState::ok(std::move(rules), std::move(warning));
}

ClaudeSettingsState load(const fs::path& url) {
    std::error_code error;
    if (!fs::exists(url, error)) return ClaudeSettingsState::missing();
    const auto bytes = platform::readFile(url);
    if (!bytes) return ClaudeSettingsState::unreadable("Quellit doesn't have access to it.", std::nullopt);
    const std::string& text = *bytes;
    if (!isUTF8(text)) return ClaudeSettingsState::unreadable("It isn't UTF-8 text.", std::nullopt);
    return parse(text);
}

}  // namespace ClaudeSettingsReader
}  // namespace OstrelCore
