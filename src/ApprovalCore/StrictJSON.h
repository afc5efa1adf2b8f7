#pragma once
// A strict JSON reader for settings files that are edited in place: exactly RFC 8259, no
// duplicate keys, and for every value the byte offsets where it begins and ends, so that an
// edit can splice bytes without reformatting anything else.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ApprovalCore::StrictJSON {

using Bytes = std::string;  // the input exactly as given; offsets count its bytes

// The position-free form of a value, for proving what an edit changed. Texts compare as
// canonically equivalent Unicode; member order matters.
struct Plain {
    enum class Kind { object, array, string, scalar };
    Kind kind = Kind::scalar;
    std::vector<std::pair<std::string, Plain>> members;  // objects, in file order
    std::vector<Plain> elements;                          // arrays
    std::string text;                                     // strings (decoded) and scalars (raw)

    static Plain object(std::vector<std::pair<std::string, Plain>> members);
    static Plain array(std::vector<Plain> elements);
    static Plain string(std::string text);
    static Plain scalar(std::string text);

    bool operator==(const Plain& other) const;
};

struct Value;
struct Member;

struct Object {
    std::vector<Member> members;
    std::int64_t open = 0;
    std::int64_t close = 0;
};
struct Array {
    std::vector<Value> elements;
    std::int64_t open = 0;
    std::int64_t close = 0;
};
struct String {
    std::string text;
};
struct Scalar {
    std::string text;  // the number's source text, or "true", "false", "null"
};

struct Value {
    std::variant<Object, Array, String, Scalar> kind;
    std::int64_t start = 0;
    std::int64_t end = 0;  // one past the last byte

    const Object* object() const { return std::get_if<Object>(&kind); }
    const Array* array() const { return std::get_if<Array>(&kind); }
    const String* string() const { return std::get_if<String>(&kind); }
    Plain plain() const;
};

struct Member {
    std::string key;
    std::int64_t keyStart = 0;
    Value value;
};

class ParseError : public std::runtime_error {
public:
    ParseError(std::string message, std::int64_t offset);
    const std::string& message() const { return message_; }
    std::int64_t offset() const { return offset_; }
    // "<message> at byte <offset>"
    std::string description() const { return what(); }
    bool operator==(const ParseError& other) const {
        return message_ == other.message_ && offset_ == other.offset_;
    }

private:
    std::string message_;
    std::int64_t offset_;
};

// Reads one whole document; throws ParseError.
Value parse(std::string_view bytes);

// Whether two texts are canonically equivalent.
bool sameText(std::string_view a, std::string_view b);

// A JSON string literal for the text: only '"' and '\' are escaped; everything else is
// copied as it is, control characters included.
std::string literal(std::string_view text);

}  // namespace ApprovalCore::StrictJSON
