#include "platform/Json.h"

namespace platform {
namespace {

// A slash can only stand inside a string in JSON text, so escaping every one is exact.
std::string escapeSlashes(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

template <typename J>
std::string write(const J& value, JsonLayout layout, Slashes slashes) {
    std::string text = value.dump(layout == JsonLayout::Pretty ? 2 : -1, ' ', false,
                                  nlohmann::detail::error_handler_t::strict);
    return slashes == Slashes::Escaped ? escapeSlashes(std::move(text)) : text;
}

}  // namespace

std::string writeJson(const Json& value, JsonLayout layout, Slashes slashes) { return write(value, layout, slashes); }
std::string writeJson(const OrderedJson& value, JsonLayout layout, Slashes slashes) {
    return write(value, layout, slashes);
}

std::optional<Json> parseJson(std::string_view text) {
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::optional<OrderedJson> parseOrderedJson(std::string_view text) {
    OrderedJson value = OrderedJson::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::optional<std::string> stringMember(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<bool> boolMember(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

}  // namespace platform
