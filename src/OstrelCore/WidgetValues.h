#pragma once
// The links and attachment references that Claude writes into widget cards, read so that a card
// never opens anything but a plain web page and never points past the message's attachments.
#include "OstrelCore/UrlHost.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace OstrelCore {

namespace WidgetLinks {

// The link trimmed and parsed, when it is safe to open: at most 2048 characters, no white
// space or control character inside, an http or https scheme (any case), a host, and neither
// user name nor password. Anything else gives none.
std::optional<Url> url(std::string_view text);

// The host shown beside a link, read from the text as given: without a leading "www." (and
// then without the port), else with ":" and the port when one is named; empty when the text
// has no host. An IPv6 literal keeps its brackets, so that its port stays apart.
std::string host(std::string_view text);

}  // namespace WidgetLinks

namespace WidgetAttachmentRef {

// "att:N" with N a decimal integer from 1 to 99 (a sign and leading zeros allowed) names the
// attachment at position N - 1. Whether that attachment exists is the caller's check.
std::optional<std::int64_t> index(const std::optional<std::string>& reference);

}  // namespace WidgetAttachmentRef

}  // namespace OstrelCore
