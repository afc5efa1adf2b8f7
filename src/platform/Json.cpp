#include "platform/Json.h"

#include <cstring>
#include <memory>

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

// Collects single characters in a small block and hands whole blocks to the string, which is
// far cheaper for a large text than the library's one push_back per character.
class BlockWriter : public nlohmann::detail::output_adapter_protocol<char> {
public:
    explicit BlockWriter(std::string& out) : out_(out) {}
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    void write_character(char c) override {
        if (used_ == sizeof block_) flush();
        block_[used_++] = c;
    }

    void write_characters(const char* text, std::size_t length) override {
        if (length <= sizeof block_ - used_) {
            std::memcpy(block_ + used_, text, length);
            used_ += length;
            return;
        }
        flush();
        out_.append(text, length);
    }

    void flush() {
        out_.append(block_, used_);
        used_ = 0;
    }

private:
    std::string& out_;
    char block_[4096];
    std::size_t used_ = 0;
};

template <typename J>
void writeInto(std::string& out, const J& value, JsonLayout layout, Slashes slashes) {
    out.clear();
    auto writer = std::make_shared<BlockWriter>(out);
    nlohmann::detail::serializer<J> serializer(writer, ' ', nlohmann::detail::error_handler_t::strict);
    if (layout == JsonLayout::Pretty) {
        serializer.dump(value, true, false, 2);
    } else {
        serializer.dump(value, false, false, 0);
    }
    writer->flush();
    if (slashes == Slashes::Escaped) out = escapeSlashes(std::move(out));
}

}  // namespace

void writeJsonInto(std::string& out, const Json& value, JsonLayout layout, Slashes slashes) {
    writeInto(out, value, layout, slashes);
}

std::string writeJson(const Json& value, JsonLayout layout, Slashes slashes) {
    std::string text;
    writeInto(text, value, layout, slashes);
    return text;
}

std::string writeJson(const OrderedJson& value, JsonLayout layout, Slashes slashes) {
    std::string text;
    writeInto(text, value, layout, slashes);
    return text;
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
