#pragma once
// The host of an absolute URL ("https://example.com/a" gives "example.com").
//
// libcurl's URL interface is the system's URL parser, but its development files are not part of
// this build yet; until they are, this reads the host by RFC 3986's grammar and nothing more.
#include <optional>
#include <string>
#include <string_view>

namespace OstrelCore {

// Absent when the text is not an absolute URL (scheme, "//", authority) made only of the
// characters URLs allow, or when its host is empty.
std::optional<std::string> urlHost(std::string_view text);

}  // namespace OstrelCore
