#include "ApprovalCore/WorkModePolicy.h"

#include "ApprovalCore/SignedApprovalRequest.h"
#include "platform/Text.h"

namespace ApprovalCore {

using platform::Json;

namespace {

// A list of texts; a missing key or a value of another type fails like a typed decoder.
std::optional<std::vector<std::string>> stringList(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<std::string> list;
    for (const auto& element : value) {
        if (!element.is_string()) return std::nullopt;
        list.push_back(element.get<std::string>());
    }
    return list;
}

std::vector<std::string> requiredList(const Json& object, const char* key, bool& ok) {
    auto it = object.find(key);
    if (it != object.end()) {
        if (auto list = stringList(*it)) return *list;
    }
    ok = false;
    return {};
}

// Absent when missing or null; a value of another type fails.
std::optional<std::vector<std::string>> optionalList(const Json& object, const char* key, bool& ok) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    auto list = stringList(*it);
    if (!list) ok = false;
    return list;
}

std::optional<std::map<std::string, std::string>> optionalMap(const Json& object, const char* key, bool& ok) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_object()) {
        ok = false;
        return std::nullopt;
    }
    std::map<std::string, std::string> map;
    for (const auto& [name, value] : it->items()) {
        if (!value.is_string()) {
            ok = false;
            return std::nullopt;
        }
        map[name] = value.get<std::string>();
    }
    return map;
}

}  // namespace

WorkModeAllowRule WorkModeAllowRule::make(std::string path, std::string file, std::string sha256,
                                          std::optional<std::string> note, std::optional<std::string> interpreter,
                                          std::optional<std::string> treeSHA256) {
    WorkModeAllowRule rule;
    rule.path = std::move(path);
    rule.file = std::move(file);
    rule.sha256 = platform::lowercased(sha256);
    rule.note = std::move(note);
    rule.interpreter = std::move(interpreter);
    if (treeSHA256) rule.treeSHA256 = platform::lowercased(*treeSHA256);
    return rule;
}

Json WorkModeAllowRule::toJson() const {
    Json out = {{"path", path}, {"file", file}, {"sha256", sha256}};
    if (note) out["note"] = *note;
    if (interpreter) out["interpreter"] = *interpreter;
    if (treeSHA256) out["treeSHA256"] = *treeSHA256;
    return out;
}

std::optional<WorkModeAllowRule> WorkModeAllowRule::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    WorkModeAllowRule rule;
    rule.path = json::requiredString(json, "path", ok).value_or("");
    rule.file = json::requiredString(json, "file", ok).value_or("");
    rule.sha256 = json::requiredString(json, "sha256", ok).value_or("");
    rule.note = json::optionalString(json, "note", ok);
    rule.interpreter = json::optionalString(json, "interpreter", ok);
    rule.treeSHA256 = json::optionalString(json, "treeSHA256", ok);
    if (!ok) return std::nullopt;
    return rule;
}

const std::vector<std::string>& WorkModePolicy::defaultMergeRepos() {
    static const std::vector<std::string> repos{"Kestrow/Ostrel"};
    return repos;
}

const WorkModePolicy& WorkModePolicy::standard() {
    static const WorkModePolicy policy = [] {
        WorkModePolicy p;
        p.touchOnlyRepos = {"Morvathen/vostra-app", "Kestrow/vostra-app"};
        p.touchOnlyPaths = {"~/.config/tolvane/"};
        p.owners = {"Kestrow", "Morvathen"};
        p.mergeRepos = defaultMergeRepos();
        p.vercelLinks = std::map<std::string, std::string>{};
        p.touchOnlyVercelProjects = std::vector<std::string>{};
        return p;
    }();
    return policy;
}

Json WorkModePolicy::toJson() const {
    Json out = {{"touchOnlyRepos", touchOnlyRepos},
                {"touchOnlyPaths", touchOnlyPaths},
                {"vercelProjects", vercelProjects},
                {"owners", owners}};
    if (mergeRepos) out["mergeRepos"] = *mergeRepos;
    if (vercelLinks) out["vercelLinks"] = Json(*vercelLinks);
    if (touchOnlyVercelProjects) out["touchOnlyVercelProjects"] = *touchOnlyVercelProjects;
    if (aiChatSites) out["aiChatSites"] = *aiChatSites;
    return out;
}

std::optional<WorkModePolicy> WorkModePolicy::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    WorkModePolicy policy;
    policy.touchOnlyRepos = requiredList(json, "touchOnlyRepos", ok);
    policy.touchOnlyPaths = requiredList(json, "touchOnlyPaths", ok);
    policy.vercelProjects = requiredList(json, "vercelProjects", ok);
    policy.owners = requiredList(json, "owners", ok);
    policy.mergeRepos = optionalList(json, "mergeRepos", ok);
    policy.vercelLinks = optionalMap(json, "vercelLinks", ok);
    policy.touchOnlyVercelProjects = optionalList(json, "touchOnlyVercelProjects", ok);
    policy.aiChatSites = optionalList(json, "aiChatSites", ok);
    if (!ok) return std::nullopt;
    return policy;
}

}  // namespace ApprovalCore
