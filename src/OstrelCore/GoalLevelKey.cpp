#include "OstrelCore/GoalLevelKey.h"

#include <vector>

namespace OstrelCore {

std::optional<GoalLevelKey> GoalLevelKey::fromEncoded(std::string_view encoded) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto slash = encoded.find('/', start);
        parts.emplace_back(encoded.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (parts.empty() || parts.size() > 3 || parts[0].empty()) return std::nullopt;
    const auto part = [&parts](std::size_t index) -> std::optional<std::string> {
        if (index >= parts.size() || parts[index].empty()) return std::nullopt;
        return parts[index];
    };
    return GoalLevelKey{parts[0], part(1), part(2)};
}

std::string GoalLevelKey::encoded() const {
    if (workstream) return role + "/" + subGoal.value_or("") + "/" + *workstream;
    if (subGoal) return role + "/" + *subGoal;
    return role;
}

}  // namespace OstrelCore
