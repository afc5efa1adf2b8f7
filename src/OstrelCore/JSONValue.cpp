#include "OstrelCore/JSONValue.h"

#include "platform/Text.h"

#include <cmath>
#include <cstring>

namespace OstrelCore {

using platform::Json;

namespace {

// Both bounds are exact as doubles; 2^63 itself is already out of range.
constexpr double lowest64 = -9223372036854775808.0;
constexpr double beyond64 = 9223372036854775808.0;

std::optional<std::int64_t> truncated(double number) {
    if (!std::isfinite(number)) return std::nullopt;
    const double cut = std::trunc(number);
    if (cut < lowest64 || cut >= beyond64) return std::nullopt;
    return static_cast<std::int64_t>(cut);
}

// One step of FNV-1a over 64 bits; enough spread for hash tables of block values.
void feed(std::size_t& state, const void* bytes, std::size_t count) {
    const auto* byte = static_cast<const unsigned char*>(bytes);
    std::uint64_t hash = state;
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= byte[i];
        hash *= 1099511628211ULL;
    }
    state = static_cast<std::size_t>(hash);
}

template <class T>
void feedValue(std::size_t& state, T value) {
    feed(state, &value, sizeof value);
}

void feedText(std::size_t& state, const std::string& text) {
    feedValue(state, text.size());
    feed(state, text.data(), text.size());
}

JSONValue::Kind kindOf(const Json& json) {
    if (json.is_string()) return JSONValue::Kind::String;
    if (json.is_number()) return JSONValue::Kind::Number;
    if (json.is_boolean()) return JSONValue::Kind::Bool;
    if (json.is_object()) return JSONValue::Kind::Object;
    if (json.is_array()) return JSONValue::Kind::Array;
    return JSONValue::Kind::Null;
}

void hashJsonInto(std::size_t& state, const Json& json) {
    const auto kind = kindOf(json);
    feedValue(state, static_cast<int>(kind));
    switch (kind) {
    case JSONValue::Kind::String:
        feedText(state, json.get_ref<const std::string&>());
        break;
    case JSONValue::Kind::Number: {
        double number = json.get<double>();
        if (number == 0) number = 0;  // -0 and 0 are one value
        feedValue(state, number);
        break;
    }
    case JSONValue::Kind::Bool:
        feedValue(state, json.get<bool>());
        break;
    case JSONValue::Kind::Object: {
        // Members hash on their own from the state so far and combine without order.
        std::size_t combined = 0;
        for (const auto& [key, member] : json.items()) {
            std::size_t copy = state;
            feedText(copy, key);
            hashJsonInto(copy, member);
            combined ^= copy;
        }
        feedValue(state, combined);
        break;
    }
    case JSONValue::Kind::Array:
        feedValue(state, json.size());
        for (const auto& element : json) hashJsonInto(state, element);
        break;
    case JSONValue::Kind::Null:
        break;
    }
}

bool equal(const Json& a, const Json& b) {
    const auto kind = kindOf(a);
    if (kind != kindOf(b)) return false;
    switch (kind) {
    case JSONValue::Kind::String:
        return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
    case JSONValue::Kind::Number:
        return a.get<double>() == b.get<double>();
    case JSONValue::Kind::Bool:
        return a.get<bool>() == b.get<bool>();
    case JSONValue::Kind::Object: {
        if (a.size() != b.size()) return false;
        for (const auto& [key, member] : a.items()) {
            const auto other = b.find(key);
            if (other == b.end() || !equal(member, *other)) return false;
        }
        return true;
    }
    case JSONValue::Kind::Array: {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!equal(a[i], b[i])) return false;
        }
        return true;
    }
    case JSONValue::Kind::Null:
        return true;
    }
    return false;
}

Json anyOf(const Json& json) {
    if (json.is_number_float()) {
        const double number = json.get<double>();
        if (std::trunc(number) == number && std::fabs(number) < 9007199254740992.0) {
            return Json(static_cast<std::int64_t>(number));
        }
        return json;
    }
    if (json.is_object()) {
        Json object = Json::object();
        for (const auto& [key, member] : json.items()) object[key] = anyOf(member);
        return object;
    }
    if (json.is_array()) {
        Json array = Json::array();
        for (const auto& element : json) array.push_back(anyOf(element));
        return array;
    }
    if (json.is_binary() || json.is_discarded()) return Json();
    return json;
}

const Json* member(const Json& object, const std::string& key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    if (found == object.end()) return nullptr;
    return &*found;
}

}  // namespace

JSONValue::JSONValue(Json json) : json_(std::move(json)) {
    if (json_.is_binary() || json_.is_discarded()) json_ = Json();
}

JSONValue::Kind JSONValue::kind() const { return kindOf(json_); }

Json JSONValue::any() const { return anyOf(json_); }

std::optional<std::string> JSONValue::str() const {
    if (!json_.is_string()) return std::nullopt;
    const auto& text = json_.get_ref<const std::string&>();
    if (platform::trimWhitespaceAndNewlines(text).empty()) return std::nullopt;
    return text;
}

std::optional<double> JSONValue::dbl() const {
    if (!json_.is_number()) return std::nullopt;
    const double number = json_.get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

std::optional<std::int64_t> JSONValue::integer() const {
    if (json_.is_number_integer() && !json_.is_number_unsigned()) return json_.get<std::int64_t>();
    if (json_.is_number_unsigned()) {
        const auto number = json_.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (json_.is_number_float()) return truncated(json_.get<double>());
    return std::nullopt;
}

std::optional<bool> JSONValue::flag() const {
    if (!json_.is_boolean()) return std::nullopt;
    return json_.get<bool>();
}

std::vector<JSONValue> JSONValue::items() const {
    std::vector<JSONValue> list;
    if (!json_.is_array()) return list;
    list.reserve(json_.size());
    for (const auto& element : json_) list.emplace_back(element);
    return list;
}

std::optional<JSONValue> JSONValue::operator[](const std::string& key) const {
    const Json* found = member(json_, key);
    if (!found) return std::nullopt;
    return JSONValue(*found);
}

bool JSONValue::operator==(const JSONValue& other) const { return equal(json_, other.json_); }

std::size_t JSONValue::hash() const {
    std::size_t state = static_cast<std::size_t>(14695981039346656037ULL);
    hashJsonInto(state, json_);
    return state;
}

void to_json(Json& json, const JSONValue& value) { json = value.any(); }

void from_json(const Json& json, JSONValue& value) { value = JSONValue(json); }

namespace JSONMember {

std::optional<std::string> textAt(const JSONValue& json, const std::string& key) {
    const auto member = json[key];
    return member ? member->str() : std::nullopt;
}

std::optional<double> numberAt(const JSONValue& json, const std::string& key) {
    const auto member = json[key];
    return member ? member->dbl() : std::nullopt;
}

std::optional<std::int64_t> integerAt(const JSONValue& json, const std::string& key) {
    const auto member = json[key];
    return member ? member->integer() : std::nullopt;
}

std::optional<bool> flagAt(const JSONValue& json, const std::string& key) {
    const auto member = json[key];
    return member ? member->flag() : std::nullopt;
}

std::vector<JSONValue> itemsAt(const JSONValue& json, const std::string& key) {
    const auto member = json[key];
    return member ? member->items() : std::vector<JSONValue>{};
}

}  // namespace JSONMember

namespace BKey {

std::optional<std::string> s(const Json& object, const std::string& key) {
    const Json* found = member(object, key);
    if (!found || !found->is_string()) return std::nullopt;
    const auto& text = found->get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::int64_t> i(const Json& object, const std::string& key) {
    const Json* found = member(object, key);
    if (!found || !found->is_number()) return std::nullopt;
    return JSONValue(*found).integer();
}

}  // namespace BKey

}  // namespace OstrelCore
