#pragma once
// The system log (the journal), with the bundle identifier as identity.
#include <string_view>

namespace platform::log {

// `category` names the part of the program that speaks ("approvals", "agent"); messages
// never carry secrets.
void info(std::string_view category, std::string_view message);
void warning(std::string_view category, std::string_view message);
void error(std::string_view category, std::string_view message);

}  // namespace platform::log
