#include "OstrelCore/JsonRead.h"

#include <cmath>
#include <limits>

namespace OstrelCore::JsonRead {

using platform::Json;

namespace {

const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

}  // namespace

std::optional<std::int64_t> wholeNumber(const Json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^63 itself is out of range; the bounds are exact as doubles.
        if (std::trunc(number) != number || number < -9223372036854775808.0 || number >= 9223372036854775808.0) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

std::optional<std::string> text(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::int64_t> integer(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value) return std::nullopt;
    return wholeNumber(*value);
}

std::optional<bool> boolean(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<std::vector<std::string>> texts(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<std::string> list;
    for (const auto& element : *value) {
        if (!element.is_string()) return std::nullopt;
        list.push_back(element.get<std::string>());
    }
    return list;
}

std::optional<std::string> strictText(const Json& object, const char* key, bool& ok) {
    const Json* value = member(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) {
        ok = false;
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::optional<std::vector<std::string>> strictTexts(const Json& object, const char* key, bool& ok) {
    const Json* value = member(object, key);
    if (!value) return std::nullopt;
    auto list = texts(object, key);
    if (!list) ok = false;
    return list;
}

std::optional<std::vector<std::int64_t>> strictIntegers(const Json& object, const char* key, bool& ok) {
    const Json* value = member(object, key);
    if (!value) return std::nullopt;
    if (!value->is_array()) {
        ok = false;
        return std::nullopt;
    }
    std::vector<std::int64_t> list;
    for (const auto& element : *value) {
        const auto number = wholeNumber(element);
        if (!number) {
            ok = false;
            return std::nullopt;
        }
        list.push_back(*number);
    }
    return list;
}

}  // namespace OstrelCore::JsonRead
