#include "OstrelCore/GoalLevelKey.h"

#include <functional>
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
    if (parts.size() > 3 || parts[0].empty()) return std::nullopt;
    const auto part = [&parts](std::size_t index) -> std::optional<std::string> {
        if (index >= parts.size() || parts[index].empty()) return std::nullopt;
        return parts[index];
    };
    return GoalLevelKey{parts[0], part(1), part(2)};
}

std::string GoalLevelKey::encoded() const {
    std::vector<std::string> parts{role, sub.value_or(""), ws.value_or("")};
    while (!parts.empty() && parts.back().empty()) parts.pop_back();
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? "/" : "") + parts[i];
    return text;
}

}  // namespace OstrelCore

std::size_t std::hash<OstrelCore::GoalLevelKey>::operator()(const OstrelCore::GoalLevelKey& key) const noexcept {
    const std::hash<std::string> text;
    std::size_t seed = text(key.role);
    const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(key.sub.has_value());
    if (key.sub) mix(text(*key.sub));
    mix(key.ws.has_value());
    if (key.ws) mix(text(*key.ws));
    return seed;
}
