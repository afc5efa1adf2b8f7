#include "ApprovalCore/SignErrorPolicy.h"

namespace ApprovalCore::SignErrorPolicy {

bool isSettled(const std::optional<std::string>& state) { return state == "approved" || state == "done"; }

std::optional<std::string> shown(const std::optional<std::string>& error, const std::optional<std::string>& state) {
    if (isSettled(state)) return std::nullopt;
    return error;
}

std::map<std::string, std::string> pruned(const std::map<std::string, std::string>& errors,
                                          const std::map<std::string, std::string>& states) {
    std::map<std::string, std::string> kept;
    for (const auto& [id, error] : errors) {
        auto state = states.find(id);
        if (state != states.end() && isSettled(state->second)) continue;
        kept.emplace(id, error);
    }
    return kept;
}

}  // namespace ApprovalCore::SignErrorPolicy
