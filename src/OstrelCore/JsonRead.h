#pragma once
// Reads of one member of a JSON object in the two manners of the board's decoders. Lenient
// reads answer absent for a missing member, null or a value of another type. Strict reads
// answer absent only for a missing member or null, and clear `ok` for a value of another type.
// Whole numbers may be written 2 or 2.0; anything else (true, 2.5, text) is not a whole number.
#include "platform/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace OstrelCore::JsonRead {

std::optional<std::string> text(const platform::Json& object, const char* key);
std::optional<std::int64_t> integer(const platform::Json& object, const char* key);
std::optional<bool> boolean(const platform::Json& object, const char* key);
// A list whose every element is a text; absent otherwise.
std::optional<std::vector<std::string>> texts(const platform::Json& object, const char* key);

std::optional<std::int64_t> wholeNumber(const platform::Json& value);

// The records of a list member, read whole: empty when the member is missing, not a list, or
// holds one element that does not decode.
template <class T>
std::vector<T> wholeList(const platform::Json& object, const char* key) {
    std::vector<T> list;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array()) return list;
    for (const auto& element : *found) {
        auto value = T::fromJson(element);
        if (!value) return {};
        list.push_back(std::move(*value));
    }
    return list;
}

std::optional<std::string> strictText(const platform::Json& object, const char* key, bool& ok);
std::optional<std::vector<std::string>> strictTexts(const platform::Json& object, const char* key, bool& ok);
std::optional<std::vector<std::int64_t>> strictIntegers(const platform::Json& object, const char* key, bool& ok);

}  // namespace OstrelCore::JsonRead
