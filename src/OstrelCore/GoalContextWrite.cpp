#include "OstrelCore/GoalContextWrite.h"

#include "OstrelCore/UrlHost.h"
#include "platform/Text.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace OstrelCore::GoalContextWrite {
namespace {

using platform::Json;

// The X network's current domain and its earlier one.
constexpr std::string_view kXDomains[] = {"x.com", "twitter.com"};

struct CurlUrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The path of an address, percent escapes decoded, without query or fragment; a path whose
// escapes do not make UTF-8 text stays as written.
std::string pathOf(const std::string& address) {
    const std::unique_ptr<CURLU, CurlUrlFree> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) !=
                       CURLUE_OK) {
        return {};
    }
    const auto read = [&](unsigned int flags) -> std::optional<std::string> {
        char* value = nullptr;
        if (curl_url_get(handle.get(), CURLUPART_PATH, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
        std::string text(value);
        curl_free(value);
        return text;
    };
    const auto written = read(0).value_or("");
    const auto decoded = read(CURLU_URLDECODE);
    if (!decoded || platform::utf8(platform::scalars(*decoded)) != *decoded) return written;
    return *decoded;
}

bool isXHost(std::string_view host) {
    return std::any_of(std::begin(kXDomains), std::end(kXDomains), [&](std::string_view domain) {
        return host == domain || platform::endsWith(host, "." + std::string(domain));
    });
}

const std::string* stringAt(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

std::optional<std::string> clean(std::string_view text) {
    auto trimmed = platform::trimWhitespaceAndNewlines(text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<ContextURL> url(std::string_view text) {
    const auto cleaned = clean(text);
    if (!cleaned) return std::nullopt;
    const auto scalars = platform::scalars(*cleaned);
    if (std::any_of(scalars.begin(), scalars.end(), platform::isWhitespaceOrNewline)) return std::nullopt;
    const auto lower = platform::lowercased(*cleaned);
    std::string candidate;
    if (platform::startsWith(lower, "http://") || platform::startsWith(lower, "https://")) {
        candidate = *cleaned;
    } else {
        if (!platform::contains(*cleaned, ".") || platform::startsWith(*cleaned, ".") ||
            platform::contains(*cleaned, "@")) {
            return std::nullopt;
        }
        candidate = "https://" + *cleaned;
    }
    const auto parsed = Url::parse(candidate);
    if (!parsed) return std::nullopt;
    const auto scheme = platform::lowercased(parsed->scheme);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    if (!parsed->host || !platform::contains(*parsed->host, ".")) return std::nullopt;
    return ContextURL{parsed->text, *parsed->host, pathOf(parsed->text)};
}

bool linkTooLong(std::string_view text) {
    const auto address = url(text);
    return address && platform::characterCount(address->text) > static_cast<std::size_t>(maxURL);
}

std::optional<Json> item(std::string_view text, const std::string& id) {
    const auto cleaned = clean(text);
    if (!cleaned) return std::nullopt;
    const auto address = url(*cleaned);
    if (!address) return Json{{"id", id}, {"kind", "note"}, {"text", platform::prefixCharacters(*cleaned, maxText)}};
    if (platform::characterCount(address->text) > static_cast<std::size_t>(maxURL)) return std::nullopt;
    auto host = platform::lowercased(address->host);
    if (platform::startsWith(host, "www.")) host.erase(0, 4);
    auto shortText = host + address->path;
    if (platform::endsWith(shortText, "/")) shortText.pop_back();
    return Json{{"id", id},
                {"kind", isXHost(host) ? "x" : "link"},
                {"text", platform::prefixCharacters(shortText, maxText)},
                {"url", address->text}};
}

Result add(Json& root, const std::string& role, const Json& item, const std::string& now) {
    const auto* itemId = item.is_object() ? stringAt(item, "id") : nullptr;
    const auto* itemText = item.is_object() ? stringAt(item, "text") : nullptr;
    if (!itemId || itemId->empty() || !itemText || itemText->empty()) return Result::skipped("nothing to add");

    const Result gone = Result::skipped("the goal is no longer here");
    if (!root.is_object()) return gone;
    const auto fleet = root.find("fleet");
    if (fleet == root.end() || !fleet->is_object()) return gone;
    const auto roles = fleet->find("roles");
    if (roles == fleet->end() || !roles->is_array()) return gone;
    if (!std::all_of(roles->begin(), roles->end(), [](const Json& each) { return each.is_object(); })) return gone;
    const auto target = std::find_if(roles->begin(), roles->end(), [&](const Json& each) {
        const auto* id = stringAt(each, "id");
        return id && *id == role;
    });
    if (target == roles->end()) return gone;

    // Entries of the list that are no objects are kept as they are: dropping them would lose
    // the goal's other items on the write back.
    Json context = Json::array();
    if (const auto existing = target->find("context"); existing != target->end() && existing->is_array()) {
        context = *existing;
    }
    const bool present = std::any_of(context.begin(), context.end(), [&](const Json& entry) {
        const auto* id = entry.is_object() ? stringAt(entry, "id") : nullptr;
        return id && *id == *itemId;
    });
    if (present) return Result::duplicate();
    if (context.size() >= static_cast<std::size_t>(maxItems)) {
        return Result::skipped("this goal already has " + std::to_string(maxItems) + " context items");
    }
    context.push_back(item);
    (*target)["context"] = std::move(context);
    (*target)["updatedAt"] = now;
    (*fleet)["updatedAt"] = now;
    return Result::applied();
}

}  // namespace OstrelCore::GoalContextWrite
