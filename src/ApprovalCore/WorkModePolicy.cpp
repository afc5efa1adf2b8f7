#include "ApprovalCore/WorkModePolicy.h"

#include "ApprovalCore/SignedApprovalRequest.h"
#include "ApprovalCore/WorkModeGitChecks.h"
#include "ApprovalCore/WorkModeRepoContext.h"
#include "platform/Text.h"

#include <algorithm>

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

bool containsIgnoringCase(const std::vector<std::string>& list, const std::string& text) {
    const std::string wanted = platform::lowercased(text);
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& entry) { return platform::lowercased(entry) == wanted; });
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

bool WorkModePolicy::isTouchOnly(const std::string& repo) const {
    return containsIgnoringCase(touchOnlyRepos, repo);
}

bool WorkModePolicy::mayMerge(const std::string& repo) const {
    if (isTouchOnly(repo)) return false;
    return containsIgnoringCase(mergeRepos ? *mergeRepos : defaultMergeRepos(), repo);
}

std::optional<std::string> WorkModePolicy::addVercelProject(const std::string& folder, const std::string& link,
                                                            const std::optional<WorkModeRepoContext>& repo) {
    // The origin is judged before anything changes, against the policy as it stands.
    const std::optional<std::string> problem =
        repo ? WorkModeAllow::vercelOriginProblem(folder, *this, *repo) : std::optional<std::string>("this Mac can’t read git");

    std::erase(vercelProjects, folder);
    vercelProjects.push_back(folder);

    if (!vercelLinks) vercelLinks.emplace();
    // A policy that was never classified makes every project listed before it touch-only.
    std::vector<std::string> touchOnly;
    if (touchOnlyVercelProjects) {
        touchOnly = *touchOnlyVercelProjects;
    } else {
        for (const auto& [listedFolder, listedLink] : *vercelLinks) {
            if (listedFolder != folder) touchOnly.push_back(listedLink);
        }
    }
    (*vercelLinks)[folder] = link;
    if (problem) touchOnly.push_back(link);

    std::vector<std::string> kept;
    for (const std::string& project : touchOnly) {
        if (!containsIgnoringCase(kept, project)) kept.push_back(project);
    }
    touchOnlyVercelProjects = std::move(kept);
    return problem;
}

}  // namespace ApprovalCore

namespace {

void mix(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

void mixText(std::size_t& seed, const std::string& text) {
    mix(seed, std::hash<std::string>{}(text));
}

void mixOptionalText(std::size_t& seed, const std::optional<std::string>& text) {
    mix(seed, text ? std::hash<std::string>{}(*text) : 0x51ed27);
}

void mixList(std::size_t& seed, const std::vector<std::string>& list) {
    mix(seed, list.size());
    for (const std::string& entry : list) mixText(seed, entry);
}

void mixOptionalList(std::size_t& seed, const std::optional<std::vector<std::string>>& list) {
    if (list) {
        mixList(seed, *list);
    } else {
        mix(seed, 0x7a11ed);
    }
}

}  // namespace

std::size_t std::hash<ApprovalCore::WorkModeAllowRule>::operator()(
    const ApprovalCore::WorkModeAllowRule& rule) const noexcept {
    std::size_t seed = 0;
    mixText(seed, rule.path);
    mixText(seed, rule.file);
    mixText(seed, rule.sha256);
    mixOptionalText(seed, rule.note);
    mixOptionalText(seed, rule.interpreter);
    mixOptionalText(seed, rule.treeSHA256);
    return seed;
}

std::size_t std::hash<ApprovalCore::WorkModePolicy>::operator()(const ApprovalCore::WorkModePolicy& policy) const noexcept {
    std::size_t seed = 0;
    mixList(seed, policy.touchOnlyRepos);
    mixList(seed, policy.touchOnlyPaths);
    mixList(seed, policy.vercelProjects);
    mixList(seed, policy.owners);
    mixOptionalList(seed, policy.mergeRepos);
    if (policy.vercelLinks) {
        mix(seed, policy.vercelLinks->size());
        for (const auto& [folder, link] : *policy.vercelLinks) {
            mixText(seed, folder);
            mixText(seed, link);
        }
    } else {
        mix(seed, 0x7a11ed);
    }
    mixOptionalList(seed, policy.touchOnlyVercelProjects);
    mixOptionalList(seed, policy.aiChatSites);
    return seed;
}
