#pragma once
// The one JSON writer of every file: two-space pretty or compact, keys sorted, slashes
// escaped only where a format asks for it, whole numbers written whole.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

using Json = nlohmann::json;                // objects keep their keys sorted
using OrderedJson = nlohmann::ordered_json;  // objects keep the order they were read in

enum class JsonLayout { Pretty, Compact };
enum class Slashes { Plain, Escaped };

std::string writeJson(const Json& value, JsonLayout layout = JsonLayout::Pretty, Slashes slashes = Slashes::Plain);
std::string writeJson(const OrderedJson& value, JsonLayout layout = JsonLayout::Pretty,
                      Slashes slashes = Slashes::Plain);

// The same text as writeJson, written into `out` in place of what it held. The string keeps
// its capacity, so a caller that reserves about the expected length first (a file's previous
// size, say) gets the text without the string growing and copying itself on the way. Throws
// what writeJson throws; `out` then holds an unspecified part of the text.
void writeJsonInto(std::string& out, const Json& value, JsonLayout layout = JsonLayout::Pretty,
                   Slashes slashes = Slashes::Plain);

// Parses JSON text; absent when it is not valid JSON (invalid UTF-8 included).
std::optional<Json> parseJson(std::string_view text);
std::optional<OrderedJson> parseOrderedJson(std::string_view text);

// Typed reads of an object's member, absent when the key is missing or of another type.
std::optional<std::string> stringMember(const Json& object, const char* key);
std::optional<bool> boolMember(const Json& object, const char* key);

}  // namespace platform
