#include "OstrelCore/BoardAttachment.h"

#include "OstrelCore/JsonRead.h"
#include "OstrelCore/UrlHost.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>

namespace OstrelCore {
namespace {

using platform::Json;

// The text after the last "/", trailing slashes ignored.
std::string lastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return "/";
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string lowercasedASCII(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// The lower-cased text after the last "." of the last component; empty without a path.
std::string extensionOf(const std::optional<std::string>& path) {
    if (!path) return {};
    const std::string name = lastComponent(*path);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    return lowercasedASCII(name.substr(dot + 1));
}

template <std::size_t N>
bool among(const std::string& value, const std::array<std::string_view, N>& list) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool startsWith(const std::optional<std::string>& text, std::string_view prefix) {
    return text && text->starts_with(prefix);
}

template <class T>
void hashInto(std::size_t& seed, const T& value) {
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

std::optional<BoardAttachment> BoardAttachment::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    BoardAttachment a;
    a.url = JsonRead::text(json, "url");
    a.path = JsonRead::text(json, "path");
    a.mime = JsonRead::text(json, "mime");
    a.size = JsonRead::integer(json, "size");
    a.badge = JsonRead::text(json, "badge");
    a.section = JsonRead::text(json, "section");
    a.description = JsonRead::text(json, "description");
    a.boards = JsonRead::integer(json, "boards");
    a.thumbnail = JsonRead::text(json, "thumbnail");
    a.kind = JsonRead::text(json, "kind").value_or(a.path ? "file" : "link");
    if (auto title = JsonRead::text(json, "title")) {
        a.title = std::move(*title);
    } else if (a.path) {
        a.title = lastComponent(*a.path);
    } else if (auto host = a.url ? urlHost(*a.url) : std::nullopt) {
        a.title = std::move(*host);
    } else {
        a.title = "Adjunto";
    }
    return a;
}

Json BoardAttachment::toJson() const {
    Json json = {{"kind", kind}, {"title", title}};
    if (url) json["url"] = *url;
    if (path) json["path"] = *path;
    if (mime) json["mime"] = *mime;
    if (size) json["size"] = *size;
    if (badge) json["badge"] = *badge;
    if (section) json["section"] = *section;
    if (description) json["description"] = *description;
    if (boards) json["boards"] = *boards;
    if (thumbnail) json["thumbnail"] = *thumbnail;
    return json;
}

bool BoardAttachment::isImage() const {
    static constexpr std::array<std::string_view, 7> extensions = {"png", "jpg", "jpeg", "gif", "webp", "heic", "tiff"};
    return startsWith(mime, "image/") || among(extensionOf(path), extensions);
}

bool BoardAttachment::isVideo() const {
    static constexpr std::array<std::string_view, 3> extensions = {"mp4", "mov", "m4v"};
    return startsWith(mime, "video/") || among(extensionOf(path), extensions);
}

bool BoardAttachment::isPDF() const {
    return mime == std::optional<std::string>("application/pdf") || (path && lowercasedASCII(*path).ends_with(".pdf"));
}

}  // namespace OstrelCore

std::size_t std::hash<OstrelCore::BoardAttachment>::operator()(const OstrelCore::BoardAttachment& a) const noexcept {
    std::size_t seed = 0;
    OstrelCore::hashInto(seed, a.kind);
    OstrelCore::hashInto(seed, a.title);
    OstrelCore::hashInto(seed, a.url);
    OstrelCore::hashInto(seed, a.path);
    OstrelCore::hashInto(seed, a.mime);
    OstrelCore::hashInto(seed, a.size);
    OstrelCore::hashInto(seed, a.badge);
    OstrelCore::hashInto(seed, a.description);
    OstrelCore::hashInto(seed, a.boards);
    OstrelCore::hashInto(seed, a.thumbnail);
    OstrelCore::hashInto(seed, a.section);
    return seed;
}
