#include "OstrelCore/LinkPolicy.h"

#include "platform/Pattern.h"
#include "platform/Text.h"

#include <algorithm>
#include <vector>

namespace OstrelCore {
namespace {

// Only scalars below U+0021 and U+007F count: a link never needs them, and other Unicode
// spaces are left to the URL parser.
bool hasSpaceOrControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x21 || byte == 0x7f;
    });
}

bool isLocalHost(std::string_view host) {
    return host == "localhost" || host == "127.0.0.1" || host == "[::1]" || host == "::1" ||
           platform::endsWith(host, ".localhost");
}

std::vector<std::string> splitDroppingEmpty(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find(separator, start), text.size());
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

}  // namespace

namespace ReplyChipPolicy {

const std::set<std::string>& appSchemes() {
    static const std::set<std::string> schemes = {"figma", "linear", "notion", "obsidian", "slack",
                                                  "x-apple.systempreferences"};
    return schemes;
}

std::optional<std::string> problem(std::string_view url) {
    const std::string text = platform::trimWhitespaceAndNewlines(url);
    if (text.empty()) return "empty url";
    if (platform::utf16Count(text) > maxURL) return "url longer than " + std::to_string(maxURL) + " characters";
    if (hasSpaceOrControl(text)) return "url contains spaces or control characters";
    const auto colon = text.find(':');
    if (colon == std::string::npos) return "url has no scheme";
    const std::string scheme = platform::lowercased(text.substr(0, colon));
    static const platform::Pattern schemePattern("^[a-z][a-z0-9+.-]*$");
    if (!schemePattern.matchesWhole(scheme)) return "url has no scheme";
    if (scheme == "http" || scheme == "https") {
        const auto parsed = Url::parse(text);
        if (!parsed || !parsed->host || parsed->host->empty()) return "url has no host";
        if (parsed->hasUser || parsed->hasPassword) return "url carries a user name or password";
        return std::nullopt;
    }
    if (appSchemes().count(scheme)) {
        if (!Url::parse(text)) return "url is malformed";
        return std::nullopt;
    }
    std::string listed;
    for (const auto& name : appSchemes()) listed += (listed.empty() ? "" : ", ") + name;
    return "scheme " + scheme + ": is not allowed (http, https or an app link: " + listed + ")";
}

std::optional<Url> safeURL(std::string_view text) {
    if (problem(text)) return std::nullopt;
    return Url::parse(platform::trimWhitespaceAndNewlines(text));
}

std::string displayHost(const Url& url) {
    const std::string scheme = platform::lowercased(url.scheme);
    if (scheme == "http" || scheme == "https") {
        std::string host = platform::lowercased(url.host.value_or(""));
        if (platform::startsWith(host, "www.")) host.erase(0, 4);
        if (url.port && isLocalHost(host)) host += ":" + std::to_string(*url.port);
        return host;
    }
    if (scheme == "x-apple.systempreferences") return "System Settings";
    if (scheme.empty()) return scheme;
    // The scheme is ASCII by its grammar, so upper-casing its first byte is its first character.
    std::string name = scheme;
    if (name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

std::string siteName(std::string_view host) {
    const auto beforePort = splitDroppingEmpty(host, ':');
    if (beforePort.empty()) return std::string(host);
    const auto labels = splitDroppingEmpty(beforePort.front(), '.');
    if (labels.size() >= 2) return labels[labels.size() - 2];
    return std::string(host);
}

}  // namespace ReplyChipPolicy

namespace MessageLinkPolicy {

bool opens(const Url& url) {
    const std::string& text = url.text;
    const std::string scheme = platform::lowercased(url.scheme);
    if (platform::utf16Count(text) > ReplyChipPolicy::maxURL || hasSpaceOrControl(text)) return false;
    if (scheme == "mailto") {
        // An address is required: "mailto:" alone or with only a query opens an empty draft.
        const std::string_view rest = std::string_view(text).substr(std::min<size_t>(7, text.size()));
        return !rest.empty() && rest.front() != '?';
    }
    // Of the system's own links, only the settings may be opened from a message.
    if (scheme == "quellit") return platform::lowercased(url.host.value_or("")) == "settings";
    if (scheme == "itms-apps" || scheme == "itms-beta") return url.host && !url.host->empty();
    return !ReplyChipPolicy::problem(text);
}

}  // namespace MessageLinkPolicy

}  // namespace OstrelCore
