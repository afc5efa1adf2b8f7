#pragma once
// The links and attachment references that Claude writes into widget cards, read so that a card
// never opens anything but a plain web page and never points past the message's attachments.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace OstrelCore {

namespace WidgetLinks {

// A URL taken apart by the generic syntax of RFC 3986. Components are kept as written
// (percent escapes are not decoded); an IP literal keeps its brackets.
struct URL {
    std::string text;    // the whole URL
    std::string scheme;  // empty for a relative reference
    bool hasAuthority = false;
    std::optional<std::string> userInfo;  // present whenever an "@" ends a user part, even an empty one
    std::string host;
    std::optional<int> port;  // absent when no port is named, also for an empty one after ":"
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // Absent when the text is not a URI or relative reference: a character outside the
    // URL alphabet (non-ASCII, spaces and controls included), a bad percent escape, a
    // malformed authority or a port above 65535.
    static std::optional<URL> parse(std::string_view text);

    bool operator==(const URL&) const = default;
};

// The link trimmed and parsed, when it is safe to open: at most 2048 characters, no white
// space or control character inside, an http or https scheme (any case), a host, and neither
// user name nor password. Anything else gives none.
std::optional<URL> url(std::string_view text);

// The host shown beside a link, read from the text as given: without a leading "www." (and
// then without the port), else with ":" and the port when one is named; empty when the text
// has no host.
std::string host(std::string_view text);

}  // namespace WidgetLinks

namespace WidgetAttachmentRef {

// "att:N" with N a decimal integer from 1 to 99 (a sign and leading zeros allowed) names the
// attachment at position N - 1. Whether that attachment exists is the caller's check.
std::optional<std::int64_t> index(const std::optional<std::string>& reference);

}  // namespace WidgetAttachmentRef

}  // namespace OstrelCore
