#pragma once
// Which links the system opens on the person's behalf: the link of a reply chip, and a link the
// person clicks inside message text. Refusals are values, never errors.
#include "OstrelCore/UrlHost.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace OstrelCore {

namespace ReplyChipPolicy {

inline constexpr std::size_t maxChips = 4;
inline constexpr std::size_t maxLabel = 40;
inline constexpr std::size_t maxURL = 2048;  // UTF-16 code units; the only limit the rules enforce

// The application schemes a chip may open besides http and https.
const std::set<std::string>& appSchemes();

// The first thing wrong with a chip link, as a short lower-case phrase; absent when it may open.
std::optional<std::string> problem(std::string_view url);
// The URL of the trimmed text when `problem` reports nothing and it parses.
std::optional<Url> safeURL(std::string_view text);
// The short name of the link's target shown on the chip: a host, or an application's name.
std::string displayHost(const Url& url);
// The distinctive label of a host name ("docs.example.com" gives "example").
std::string siteName(std::string_view host);

}  // namespace ReplyChipPolicy

namespace MessageLinkPolicy {

// Whether a link clicked inside message text may be opened at all.
bool opens(const Url& url);

}  // namespace MessageLinkPolicy

}  // namespace OstrelCore
