// Building a pass from its request fields. Every refusal is one plain sentence; the checks run
// in a fixed order so the same fields always meet the same first refusal.
#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/PassTemplate.h"
#include "platform/Pattern.h"
#include "platform/Text.h"

#include <algorithm>
#include <set>

namespace ApprovalCore::PassBuild {
namespace {

using platform::startsWith;

[[noreturn]] void refuse(const std::string& sentence) { throw ApprovalError::refused(sentence); }

bool matches(std::string_view pattern, std::string_view text) {
    return platform::Pattern(pattern).matchesWhole(text);
}

// The home of the password database: /home/<name>, or /root for the superuser. (On macOS the
// same check reads /Users/<name>.)
bool isPlainHome(std::string_view home) {
    static const platform::Pattern pattern("^/home/[A-Za-z0-9][A-Za-z0-9._-]{0,63}$");
    return home == "/root" || pattern.matchesWhole(home);
}

std::vector<std::string> piecesWithoutEmpty(std::string_view path) {
    std::vector<std::string> pieces;
    size_t from = 0;
    while (from <= path.size()) {
        const auto slash = path.find('/', from);
        const auto piece = path.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from);
        if (!piece.empty()) pieces.emplace_back(piece);
        if (slash == std::string_view::npos) break;
        from = slash + 1;
    }
    return pieces;
}

std::string asciiLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

bool isPrintableASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// Appends the kind's sentence to "parameter <name>" when the value does not suit the kind.
void checkParam(const PassParam& param, const std::string& value, const std::string& home) {
    const std::string lead = "parameter " + param.name;
    switch (param.kind) {
        case PassParam::Kind::slug:
            if (!matches("^[a-z0-9][a-z0-9-]{0,39}$", value)) {
                refuse(lead + " must be a short lowercase name (letters, digits, -)");
            }
            return;
        case PassParam::Kind::month:
            if (!matches("^20[0-9]{2}-(0[1-9]|1[0-2])$", value)) refuse(lead + " must be a month like 2026-11");
            return;
        case PassParam::Kind::version:
            if (!matches(R"(^[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}$)", value)) {
                refuse(lead + " must be a version like 1.8.72");
            }
            return;
        case PassParam::Kind::folder:
            if (!isPrintableASCII(value) || value.find(';') != std::string::npos || !plainFolder(value)) {
                refuse(lead + " must be a plain folder path (no //, . or .., no trailing /)");
            }
            if (!startsWith(value, home + "/")) refuse(lead + " must be a folder inside the home folder");
            if (forbiddenFolder(value, home)) refuse(lead + " may not be a settings, key or Library folder");
            return;
    }
}

std::vector<RemotePassText::Param> checkedParams(const PassTemplate& pass, const PassFields& fields) {
    std::set<std::string> names;
    for (const auto& param : fields.params) {
        if (!names.insert(param.key).second) refuse("a parameter is given twice");
    }
    for (const auto& param : fields.params) {
        const bool declared = std::any_of(pass.params.begin(), pass.params.end(),
                                          [&](const PassParam& declared) { return declared.name == param.key; });
        if (!declared) refuse("unknown parameter " + param.key);
    }
    // Recorded in the template's order, so the caller's order never changes the text.
    std::vector<RemotePassText::Param> recorded;
    for (const auto& declared : pass.params) {
        const auto given = std::find_if(fields.params.begin(), fields.params.end(),
                                        [&](const RemotePassText::Param& param) { return param.key == declared.name; });
        if (given == fields.params.end()) {
            if (declared.required) refuse("missing parameter " + declared.name);
            continue;
        }
        checkParam(declared, given->value, fields.home);
        recorded.push_back(*given);
    }
    return recorded;
}

void checkNpm(const PassTemplate& pass, const PassFields& fields) {
    if (!fields.npm.empty() && !pass.npm) refuse("this template pins no npm scripts");
    static const platform::Pattern scriptName{PassTemplates::npmScriptPattern};
    for (const auto& [name, sha256] : fields.npm) {
        if (!scriptName.matchesWhole(name)) refuse("npm script " + name + " is not a test, build or check script");
        if (!matches("^[0-9a-f]{64}$", sha256)) refuse("npm script " + name + " has no plain sha256");
    }
}

void checkWindow(const PassTemplate& pass, const PassFields& fields) {
    const auto from = RemotePassText::date(fields.from);
    const auto until = RemotePassText::date(fields.until);
    if (!from || !until) refuse("from and until must be UTC times like 2026-11-12T20:00:00Z");
    if (*until <= *from) refuse("until must be after from");
    const auto span = std::chrono::duration_cast<std::chrono::seconds>(*until - *from).count();
    constexpr long long hour = 3600;

    switch (fields.ends) {
        case RemotePassText::Ends::task:
            if (span > TaskPass::taskMaxHours * hour) {
                refuse("a task pass lasts at most " + std::to_string(TaskPass::taskMaxHours) + " hours");
            }
            break;
        case RemotePassText::Ends::hours:
            // Whole seconds on both ends, so the span compares exactly.
            if (std::none_of(TaskPass::hourChoices.begin(), TaskPass::hourChoices.end(),
                             [&](int hours) { return span == hours * hour; })) {
                refuse("hours must be 1, 3 or 8");
            }
            break;
        case RemotePassText::Ends::standing:
            if (!pass.standing) refuse("no template of this version can be standing");
            if (span > TaskPass::standingMaxDays * 24 * hour || !matches("^20[0-9]{2}-[0-9]{2}-[0-9]{2}$", fields.review)) {
                refuse("a standing pass lasts at most " + std::to_string(TaskPass::standingMaxDays) +
                       " days and needs a review date");
            }
            return;
    }
    if (fields.review != "-") refuse("review is only for standing passes");
}

}  // namespace

std::string fill(std::string_view pattern, const std::map<std::string, std::string>& values) {
    auto lookup = [&](const std::string& key) -> std::optional<std::string> {
        const auto found = values.find(key);
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
    constexpr std::string_view nameSuffix = ":name";
    std::string result;
    size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        const auto close = c == '{' ? pattern.find('}', i + 1) : std::string_view::npos;
        if (close == std::string_view::npos) {
            result += c;
            ++i;
            continue;
        }
        const std::string key(pattern.substr(i + 1, close - i - 1));
        if (const auto bar = key.find('|'); bar != std::string::npos) {
            result += lookup(key.substr(0, bar)).value_or(key.substr(bar + 1));
        } else if (platform::endsWith(key, nameSuffix)) {
            const auto pieces = piecesWithoutEmpty(lookup(key.substr(0, key.size() - nameSuffix.size())).value_or(""));
            if (!pieces.empty()) result += pieces.back();
        } else {
            result += lookup(key).value_or("");
        }
        i = close + 1;
    }
    return result;
}

bool plainFolder(std::string_view path) {
    const size_t length = platform::characterCount(path);
    if (!startsWith(path, "/") || length <= 1 || length > 400) return false;
    if (platform::endsWith(path, "/") || platform::contains(path, "//")) return false;
    const auto pieces = piecesWithoutEmpty(path);
    return std::none_of(pieces.begin(), pieces.end(),
                        [](const std::string& piece) { return piece == "." || piece == ".."; });
}

bool forbiddenFolder(std::string_view path, std::string_view home) {
    std::string_view rest;
    if (path != home) {
        const size_t drop = platform::prefixCharacters(path, platform::characterCount(home) + 1).size();
        rest = path.substr(std::min(drop, path.size()));
    }
    if (rest.empty()) return true;
    const auto pieces = piecesWithoutEmpty(rest);
    if (pieces.empty()) return true;
    // Settings, keys and the product's own folders: ~/.config holds the approval files and
    // ~/.local the support folder and the installed programs.
    static const std::set<std::string> firstPieces = {"library", ".config", ".ssh", ".aws", ".gnupg", ".local"};
    if (firstPieces.count(asciiLower(pieces.front())) != 0) return true;
    static const std::set<std::string> anyPieces = {".claude", ".quellit-listener", ".claude.json", ".mcp.json"};
    return std::any_of(pieces.begin(), pieces.end(),
                       [](const std::string& piece) { return anyPieces.count(asciiLower(piece)) != 0; });
}

RemotePassText build(const PassFields& fields, Unshipped allowUnshipped) {
    const auto found = PassTemplates::find(fields.templateId);
    if (!found || (!found->shipped && allowUnshipped == Unshipped::refuse)) {
        refuse("unknown template " + fields.templateId);
    }
    const PassTemplate& pass = *found;

    if (!isPlainHome(fields.home)) refuse("the home folder is not a plain /home/<name> path");
    static const platform::Pattern plainId("^[A-Za-z0-9_-]{1,80}$");
    if (!plainId.matchesWhole(fields.topic) || !plainId.matchesWhole(fields.asked)) {
        refuse("the topic or the message it answers is not a plain id");
    }
    if (fields.binding.kind == RemotePassText::Binding::Kind::runs) {
        if (fields.binding.value != fields.topic) refuse("runs must be for the pass's own topic");
    } else if (!matches("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$", fields.binding.value)) {
        refuse("bad session id");
    }

    const auto params = checkedParams(pass, fields);
    checkNpm(pass, fields);
    checkWindow(pass, fields);

    std::map<std::string, std::string> values;
    for (const auto& param : params) values[param.key] = param.value;
    values["home"] = fields.home;
    values["date"] = fields.from.substr(0, 4) + fields.from.substr(5, 2) + fields.from.substr(8, 2);
    std::string npmScripts;
    for (const auto& entry : fields.npm) npmScripts += (npmScripts.empty() ? "" : "|") + entry.first;
    values["npmScripts"] = npmScripts;

    RemotePassText result;
    std::set<std::string> templatePins;
    for (const auto& pin : pass.pins) {
        const std::string path = fill(pin.path, values);
        const auto given = fields.pins.find(path);
        if (given == fields.pins.end()) refuse("missing pin for " + pin.name);
        if (!matches("^[0-9a-f]{64}$", given->second)) refuse("the pin " + pin.name + " is not a sha256");
        result.pins.push_back({path, given->second});
        templatePins.insert(path);
    }
    for (const auto& entry : fields.pins) {
        if (templatePins.count(entry.first) == 0) refuse("unknown pin " + entry.first);
    }
    for (const auto& [name, sha256] : fields.npm) result.pins.push_back({"npm:" + name, sha256});

    for (const auto& folder : pass.folders) result.folders.push_back({folder.name, fill(folder.rule, values)});
    for (const auto& line : pass.allows) {
        bool included = !line.when;
        if (line.when == "npmScripts") {
            included = !fields.npm.empty();
        } else if (line.when && startsWith(*line.when, "npm:")) {
            included = fields.npm.count(line.when->substr(4)) != 0;
        }
        if (included) result.allows.push_back(fill(line.line, values));
    }

    result.templateId = pass.id;
    result.title = fill(pass.title, values);
    result.topic = fields.topic;
    result.asked = fields.asked;
    result.binding = fields.binding;
    result.subagents = fields.subagents;
    result.from = fields.from;
    result.until = fields.until;
    result.ends = fields.ends;
    result.review = fields.review;
    result.params = params;
    result.home = fields.home;
    if (platform::characterCount(result.text()) > TaskPass::maxChars) {
        refuse("the pass is longer than " + std::to_string(TaskPass::maxChars) + " characters");
    }
    return result;
}

}  // namespace ApprovalCore::PassBuild
