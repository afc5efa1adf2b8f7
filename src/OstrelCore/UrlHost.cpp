#include "OstrelCore/UrlHost.h"

#include <curl/curl.h>

#include <memory>

namespace OstrelCore {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Unreserved and reserved characters of RFC 3986; "%" is checked with its two hex digits.
bool isURLCharacter(char c) {
    static constexpr std::string_view others = "-._~:/?#[]@!$&'()*+,;=";
    return isAlpha(c) || isDigit(c) || others.find(c) != std::string_view::npos;
}

// libcurl accepts characters (and slash counts) that RFC 3986 does not, so the text is
// checked here first and libcurl only reads the parts.
bool wellFormed(std::string_view text) {
    // The fragment, after the first "#", may hold no other "#".
    if (const auto hash = text.find('#'); hash != std::string_view::npos && text.find('#', hash + 1) != std::string_view::npos) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
        } else if (!isURLCharacter(text[i])) {
            return false;
        }
    }
    return true;
}

struct CurlUrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::optional<std::string> part(CURLU* url, CURLUPart which) {
    char* value = nullptr;
    if (curl_url_get(url, which, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
    std::string text(value);
    curl_free(value);
    return text;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    if (text.empty() || !isAlpha(text[0]) || !wellFormed(text)) return std::nullopt;
    size_t colon = 1;
    while (colon < text.size() &&
           (isAlpha(text[colon]) || isDigit(text[colon]) || text[colon] == '+' || text[colon] == '-' || text[colon] == '.')) {
        ++colon;
    }
    if (colon == text.size() || text[colon] != ':') return std::nullopt;
    Url url;
    url.text = std::string(text);
    url.scheme = std::string(text.substr(0, colon));
    const std::string_view rest = text.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return url;  // no authority: nothing more to read

    // An authority that is empty ("https:///path") has an empty host; libcurl would take the
    // path's first segment for one.
    const std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    if (authority.empty()) {
        url.host = "";
        return url;
    }
    const std::unique_ptr<CURLU, CurlUrlFree> handle(curl_url());
    if (!handle) return std::nullopt;
    if (curl_url_set(handle.get(), CURLUPART_URL, url.text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        // What libcurl refuses with an authority present: a port that is no number, an empty
        // host after the user part, an IPv6 literal that does not close.
        return std::nullopt;
    }
    auto host = part(handle.get(), CURLUPART_HOST).value_or("");
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    url.host = std::move(host);
    if (const auto port = part(handle.get(), CURLUPART_PORT)) url.port = std::stoi(*port);
    url.hasUser = part(handle.get(), CURLUPART_USER).has_value();
    url.hasPassword = part(handle.get(), CURLUPART_PASSWORD).has_value();
    return url;
}

std::optional<std::string> urlHost(std::string_view text) {
    auto url = Url::parse(text);
    if (!url || !url->host || url->host->empty()) return std::nullopt;
    return std::move(*url->host);
}

}  // namespace OstrelCore
