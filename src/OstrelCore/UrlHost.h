#pragma once
// Absolute URLs as the link rules read them: a scheme, then either an authority after "//"
// (user, password, host, port) or an opaque rest ("mailto:a@b.c", "x-app:pane").
//
// Only texts made of the characters RFC 3986 allows parse, with every "%" followed by two hex
// digits; libcurl's URL interface reads the authority.
#include <optional>
#include <string>
#include <string_view>

namespace OstrelCore {

struct Url {
    std::string text;    // the whole text, as given
    std::string scheme;  // as written (compare it lower-cased)
    // Absent when the URL has no authority; empty when "//" is followed by no host. The brackets
    // of an IPv6 literal are not part of it ("http://[::1]/" has the host "::1").
    std::optional<std::string> host;
    std::optional<int> port;  // only when written
    bool hasUser = false;      // a user name is written, even an empty one ("https://@host")
    bool hasPassword = false;

    static std::optional<Url> parse(std::string_view text);
    bool operator==(const Url&) const = default;
};

// The host of an absolute URL ("https://example.com/a" gives "example.com"); absent when the
// text does not parse or its host is missing or empty.
std::optional<std::string> urlHost(std::string_view text);

}  // namespace OstrelCore
