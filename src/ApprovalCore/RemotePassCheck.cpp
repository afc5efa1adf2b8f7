#include "ApprovalCore/RemotePassCheck.h"

#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/PassTemplate.h"
#include "platform/Pattern.h"

#include <map>

namespace ApprovalCore::RemotePassCheck {

std::optional<std::string> problem(const RemotePassText& pass, std::optional<platform::TimePoint> now,
                                   Unshipped allowUnshipped) {
    std::string built;
    try {
        built = PassBuild::build(pass.fields(), allowUnshipped).text();
    } catch (const ApprovalError& error) {
        return error.sentence();
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
    // Title, folders, pins and allows are not among the fields, so any of them that the
    // template would not produce shows up here.
    if (built != pass.text()) return "the list doesn't match the template";
    if (now) {
        const auto until = pass.untilDate();
        if (until && *until <= *now) return "the pass already ended";
    }
    return std::nullopt;
}

std::vector<std::string> words(const RemotePassText& pass) {
    const auto found = PassTemplates::find(pass.templateId);
    if (!found) return {};
    std::map<std::string, std::string> values;
    for (const auto& param : pass.params) values.emplace(param.key, param.value);  // the first one counts
    std::vector<std::string> lines;
    for (const auto& pattern : found->words) lines.push_back(PassBuild::fill(pattern, values));
    return lines;
}

std::optional<std::string> noticed(const RemotePassText& pass) {
    const auto found = PassTemplates::find(pass.templateId);
    return found ? found->noticed : std::nullopt;
}

bool runsCode(const RemotePassText& pass) {
    const auto found = PassTemplates::find(pass.templateId);
    return found ? found->runsCode : true;
}

std::string tilde(std::string_view path) {
    std::vector<std::string_view> pieces;
    size_t from = 0;
    while (true) {
        const auto slash = path.find('/', from);
        pieces.push_back(path.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from));
        if (slash == std::string_view::npos) break;
        from = slash + 1;
    }
    // The user's folder is /home/<name> here; the superuser's is /root.
    size_t userPieces = 0;
    if (pieces.size() > 2 && pieces[1] == "home" && !pieces[2].empty()) {
        userPieces = 3;
    } else if (pieces.size() > 1 && pieces[0].empty() && pieces[1] == "root") {
        userPieces = 2;
    }
    if (userPieces == 0) return std::string(path);
    std::string result = "~";
    for (size_t i = userPieces; i < pieces.size(); ++i) result += "/" + std::string(pieces[i]);
    return result;
}

bool isSessionId(std::string_view text) {
    static const platform::Pattern pattern("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    return pattern.matchesWhole(text);
}

}  // namespace ApprovalCore::RemotePassCheck
