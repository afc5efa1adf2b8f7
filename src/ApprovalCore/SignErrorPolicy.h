#pragma once
// When a stored signing error is still worth showing: once a request is settled, an error
// from an earlier attempt would only mislead.
#include <map>
#include <optional>
#include <string>

namespace ApprovalCore::SignErrorPolicy {

// "approved" or "done"; an absent state is not settled.
bool isSettled(const std::optional<std::string>& state);
// The error, unless the request's state is settled.
std::optional<std::string> shown(const std::optional<std::string>& error, const std::optional<std::string>& state);
// The errors by request id without those whose request is settled; ids without a state stay.
std::map<std::string, std::string> pruned(const std::map<std::string, std::string>& errors,
                                          const std::map<std::string, std::string>& states);

}  // namespace ApprovalCore::SignErrorPolicy
