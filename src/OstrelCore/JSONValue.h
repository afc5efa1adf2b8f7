#pragma once
// One arbitrary JSON value as the blocks and block operations carry it, and the two lenient
// member readers of blocks. The value sits on the board's own JSON type; what it adds is the
// blocks' view of it: every number is one floating-point case (2 and 2.0 are the same value and
// hash alike), the order of an object's members plays no part, and reads never convert between
// cases.
#include "platform/Json.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

class JSONValue {
public:
    // The cases in the order whose position hashing feeds.
    enum class Kind { String = 0, Number = 1, Bool = 2, Object = 3, Array = 4, Null = 5 };

    JSONValue() = default;  // null
    // Any JSON value of the board fits one case; a value that JSON cannot carry reads as null.
    JSONValue(platform::Json json);  // NOLINT: a board value is a JSON value

    static JSONValue string(std::string text) { return JSONValue(platform::Json(std::move(text))); }
    static JSONValue number(double value) { return JSONValue(platform::Json(value)); }
    static JSONValue boolean(bool value) { return JSONValue(platform::Json(value)); }
    static JSONValue null() { return JSONValue(); }

    Kind kind() const;

    // The value as the raw board edits it. Whole numbers are written whole ("2", never "2.0").
    platform::Json any() const;
    // The value as read; numbers keep the form they arrived in.
    const platform::Json& json() const { return json_; }

    // Accessors of the widget readers; none converts between cases.
    // A text whose content is not blank once white space and line breaks are trimmed, as written.
    std::optional<std::string> str() const;
    // A finite number.
    std::optional<double> dbl() const;
    // A finite number cut toward zero; absent when that does not fit 64 bits.
    std::optional<std::int64_t> integer() const;
    std::optional<bool> flag() const;
    bool isObject() const { return json_.is_object(); }
    // The elements of an array; empty for any other case.
    std::vector<JSONValue> items() const;
    // The member under `key` of an object (a null member is the null value); absent otherwise.
    std::optional<JSONValue> operator[](const std::string& key) const;

    bool operator==(const JSONValue& other) const;
    std::size_t hash() const;

private:
    platform::Json json_;
};

// Lets a JSON value sit in a board object directly (`json["value"] = value`).
void to_json(platform::Json& json, const JSONValue& value);
void from_json(const platform::Json& json, JSONValue& value);

// Member readers of widget payloads: each answers absent (or empty) when the member is missing or
// of the wrong JSON type, so one bad member never costs a whole card.
namespace JSONMember {

std::optional<std::string> textAt(const JSONValue& json, const std::string& key);
std::optional<double> numberAt(const JSONValue& json, const std::string& key);
std::optional<std::int64_t> integerAt(const JSONValue& json, const std::string& key);
std::optional<bool> flagAt(const JSONValue& json, const std::string& key);
std::vector<JSONValue> itemsAt(const JSONValue& json, const std::string& key);

}  // namespace JSONMember

// The lenient member readers of blocks and block operations: one member of the wrong type or an
// empty text never fails a whole block. Both answer absent for anything that is not an object.
namespace BKey {

// A text that is not empty, unchanged (a text of blanks comes back as it is).
std::optional<std::string> s(const platform::Json& object, const std::string& key);
// A whole number, or a finite number cut toward zero; absent outside the signed 64-bit range.
std::optional<std::int64_t> i(const platform::Json& object, const std::string& key);

}  // namespace BKey

}  // namespace OstrelCore

template <>
struct std::hash<OstrelCore::JSONValue> {
    std::size_t operator()(const OstrelCore::JSONValue& value) const noexcept { return value.hash(); }
};
