#include "OstrelCore/WidgetValues.h"

#include "platform/Text.h"

namespace OstrelCore {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelimiter(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

// Whether every character of `text` is allowed by `allowed` or is part of a "%" escape with two
// hexadecimal digits.
template <class Allowed>
bool madeOf(std::string_view text, Allowed allowed) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
        } else if (!allowed(text[i])) {
            return false;
        }
    }
    return true;
}

bool isPathCharacter(char c) { return isUnreserved(c) || isSubDelimiter(c) || c == ':' || c == '@' || c == '/'; }
bool isQueryCharacter(char c) { return isPathCharacter(c) || c == '?'; }
bool isUserInfoCharacter(char c) { return isUnreserved(c) || isSubDelimiter(c) || c == ':'; }
bool isRegNameCharacter(char c) { return isUnreserved(c) || isSubDelimiter(c); }
// The inside of "[...]": an IPv6 address or a future literal ("v1.x"); its exact grammar is
// not needed to show or refuse a link, only that nothing else hides in it.
bool isLiteralCharacter(char c) { return isUnreserved(c) || isSubDelimiter(c) || c == ':'; }

bool isScheme(std::string_view text) {
    if (text.empty() || !isAlpha(text.front())) return false;
    for (char c : text) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

bool readAuthority(std::string_view authority, WidgetLinks::URL& url) {
    url.hasAuthority = true;
    if (const auto at = authority.find('@'); at != std::string_view::npos) {
        const auto userInfo = authority.substr(0, at);
        if (!madeOf(userInfo, isUserInfoCharacter)) return false;
        url.userInfo = std::string(userInfo);
        authority.remove_prefix(at + 1);
    }
    std::string_view rest;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        if (!madeOf(authority.substr(1, close - 1), isLiteralCharacter)) return false;
        url.host = std::string(authority.substr(0, close + 1));
        rest = authority.substr(close + 1);
    } else {
        const auto colon = authority.find(':');
        const auto host = authority.substr(0, colon);
        if (!madeOf(host, isRegNameCharacter)) return false;
        url.host = std::string(host);
        rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
    }
    if (rest.empty()) return true;
    if (rest.front() != ':') return false;
    rest.remove_prefix(1);
    long port = 0;
    for (char c : rest) {
        if (!isDigit(c)) return false;
        port = port * 10 + (c - '0');
        if (port > 65535) return false;
    }
    if (!rest.empty()) url.port = static_cast<int>(port);
    return true;
}

}  // namespace

namespace WidgetLinks {

std::optional<URL> URL::parse(std::string_view text) {
    URL url;
    url.text = std::string(text);
    std::string_view rest = text;

    if (const auto fragment = rest.find('#'); fragment != std::string_view::npos) {
        const auto value = rest.substr(fragment + 1);
        if (!madeOf(value, isQueryCharacter)) return std::nullopt;
        url.fragment = std::string(value);
        rest = rest.substr(0, fragment);
    }
    if (const auto query = rest.find('?'); query != std::string_view::npos) {
        const auto value = rest.substr(query + 1);
        if (!madeOf(value, isQueryCharacter)) return std::nullopt;
        url.query = std::string(value);
        rest = rest.substr(0, query);
    }
    // A scheme is the text before the first ":" when no "/" comes earlier; a relative
    // reference may not have a ":" in its first segment, so anything else there is no URL.
    const auto colon = rest.find(':');
    if (colon != std::string_view::npos && colon < rest.find('/')) {
        const auto scheme = rest.substr(0, colon);
        if (!isScheme(scheme)) return std::nullopt;
        url.scheme = std::string(scheme);
        rest.remove_prefix(colon + 1);
    }
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const auto end = rest.find('/');
        if (!readAuthority(rest.substr(0, end), url)) return std::nullopt;
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    if (!madeOf(rest, isPathCharacter)) return std::nullopt;
    url.path = std::string(rest);
    return url;
}

std::optional<URL> url(std::string_view text) {
    const std::string trimmed = platform::trimWhitespaceAndNewlines(text);
    if (trimmed.empty() || platform::characterCount(trimmed) > 2048) return std::nullopt;
    for (char32_t c : platform::scalars(trimmed)) {
        if (platform::isWhitespaceOrNewline(c) || platform::isControl(c) || platform::isFormat(c)) return std::nullopt;
    }
    auto parsed = URL::parse(trimmed);
    if (!parsed) return std::nullopt;
    const std::string scheme = platform::lowercased(parsed->scheme);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    if (!parsed->hasAuthority || parsed->host.empty() || parsed->userInfo) return std::nullopt;
    return parsed;
}

std::string host(std::string_view text) {
    const auto parsed = URL::parse(text);
    if (!parsed || parsed->host.empty()) return "";
    if (platform::startsWith(parsed->host, "www.")) return parsed->host.substr(4);
    if (parsed->port) return parsed->host + ":" + std::to_string(*parsed->port);
    return parsed->host;
}

}  // namespace WidgetLinks

namespace WidgetAttachmentRef {

std::optional<std::int64_t> index(const std::optional<std::string>& reference) {
    static constexpr std::string_view prefix = "att:";
    if (!reference || !platform::startsWith(*reference, prefix)) return std::nullopt;
    std::string_view number = std::string_view(*reference).substr(prefix.size());
    bool negative = false;
    if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    if (number.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : number) {
        if (!isDigit(c)) return std::nullopt;
        // Anything past 99 is refused, so the value need not grow beyond that.
        if (value <= 99) value = value * 10 + (c - '0');
    }
    if (negative || value < 1 || value > 99) return std::nullopt;
    return value - 1;
}

}  // namespace WidgetAttachmentRef

}  // namespace OstrelCore
