#include "ApprovalCore/StrictJSON.h"

#include "platform/Text.h"

#include <unicode/utf8.h>

namespace ApprovalCore::StrictJSON {

namespace {

constexpr int maxDepth = 63;

bool isWhitespace(unsigned char b) { return b == ' ' || b == '\t' || b == '\n' || b == '\r'; }
bool isDigit(unsigned char b) { return b >= '0' && b <= '9'; }

int hexValue(unsigned char b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    return -1;
}

bool validUTF8(const std::string& bytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

void appendUTF8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The parser's working state: the input and the read position.
class P {
public:
    explicit P(std::string_view input) : in(input) {}

    std::string_view in;
    int64_t pos = 0;

    int64_t size() const { return static_cast<int64_t>(in.size()); }
    bool atEnd() const { return pos >= size(); }
    unsigned char byte(int64_t at) const { return static_cast<unsigned char>(in[static_cast<size_t>(at)]); }
    unsigned char current() const { return byte(pos); }

    void ws() {
        while (!atEnd() && isWhitespace(current())) ++pos;
    }

    Value value(int depth) {
        if (depth > maxDepth) throw ParseError("nested too deep", pos);
        if (atEnd()) throw ParseError("unexpected end", pos);
        const unsigned char b = current();
        if (b == '"') {
            const int64_t start = pos;
            std::string text = string();
            return Value{String{std::move(text)}, start, pos};
        }
        if (b == '[') return array(depth);
        if (b == '{') return object(depth);
        for (std::string_view word : {"true", "false", "null"}) {
            if (in.substr(static_cast<size_t>(pos)).substr(0, word.size()) == word) {
                const int64_t start = pos;
                pos += static_cast<int64_t>(word.size());
                return Value{Scalar{std::string(word)}, start, pos};
            }
        }
        return number();
    }

    std::string string() {
        const int64_t quote = pos;
        int64_t k = quote + 1;
        std::string buffer;
        while (true) {
            if (k >= size()) throw ParseError("unterminated string", size());
            const unsigned char b = byte(k);
            if (b == '"') {
                if (!validUTF8(buffer)) throw ParseError("a string that is not UTF-8", k + 1);
                pos = k + 1;
                return buffer;
            }
            if (b < 0x20) throw ParseError("a control character inside a string", k);
            if (b != '\\') {
                buffer.push_back(static_cast<char>(b));
                ++k;
                continue;
            }
            if (k + 1 >= size()) throw ParseError("unterminated string", size());
            const unsigned char e = byte(k + 1);
            switch (e) {
                case '"': buffer.push_back('"'); break;
                case '/': buffer.push_back('/'); break;
                case '\\': buffer.push_back('\\'); break;
                case 'b': buffer.push_back('\b'); break;
                case 'f': buffer.push_back('\f'); break;
                case 'n': buffer.push_back('\n'); break;
                case 'r': buffer.push_back('\r'); break;
                case 't': buffer.push_back('\t'); break;
                case 'u': {
                    const int unit = hexUnit(k);
                    if (unit < 0) throw ParseError("bad \\u escape", k + 1);
                    uint32_t codePoint = static_cast<uint32_t>(unit);
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        const int64_t second = k + 6;
                        const int low = second + 1 < size() && byte(second) == '\\' && byte(second + 1) == 'u'
                                            ? hexUnit(second)
                                            : -1;
                        if (low < 0xDC00 || low > 0xDFFF) throw ParseError("a lone surrogate", k + 5);
                        codePoint = 0x10000 + (static_cast<uint32_t>(unit) - 0xD800) * 0x400 +
                                    (static_cast<uint32_t>(low) - 0xDC00);
                        k += 6;
                    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                        throw ParseError("a lone surrogate", k + 5);
                    }
                    appendUTF8(buffer, codePoint);
                    k += 6;
                    continue;
                }
                default: throw ParseError("bad escape", k + 1);
            }
            k += 2;
        }
    }

private:
    // The code unit of the escape whose backslash is at k, or -1 when its four digits are
    // missing or not hexadecimal.
    int hexUnit(int64_t k) const {
        if (k + 5 >= size()) return -1;
        int unit = 0;
        for (int64_t i = k + 2; i <= k + 5; ++i) {
            const int digit = hexValue(byte(i));
            if (digit < 0) return -1;
            unit = unit * 16 + digit;
        }
        return unit;
    }

    Value number() {
        const int64_t s = pos;
        if (!atEnd() && current() == '-') ++pos;
        if (atEnd() || !isDigit(current())) throw ParseError("unexpected character", s);
        if (current() == '0') {
            ++pos;
        } else {
            while (!atEnd() && isDigit(current())) ++pos;
        }
        if (!atEnd() && current() == '.') {
            ++pos;
            if (atEnd() || !isDigit(current())) throw ParseError("bad number", s);
            while (!atEnd() && isDigit(current())) ++pos;
        }
        if (!atEnd() && (current() == 'e' || current() == 'E')) {
            ++pos;
            if (!atEnd() && (current() == '+' || current() == '-')) ++pos;
            if (atEnd() || !isDigit(current())) throw ParseError("bad number", s);
            while (!atEnd() && isDigit(current())) ++pos;
        }
        return Value{Scalar{std::string(in.substr(static_cast<size_t>(s), static_cast<size_t>(pos - s)))}, s, pos};
    }

    Value array(int depth) {
        Array result;
        result.open = pos;
        ++pos;
        ws();
        if (!atEnd() && current() == ']') {
            result.close = pos++;
            const int64_t open = result.open;
            return Value{std::move(result), open, pos};
        }
        while (true) {
            ws();
            result.elements.push_back(value(depth + 1));
            ws();
            if (atEnd()) throw ParseError("unexpected end", pos);
            if (current() == ',') {
                ++pos;
                continue;
            }
            if (current() == ']') break;
            throw ParseError("expected , or ]", pos);
        }
        result.close = pos++;
        const int64_t open = result.open;
        return Value{std::move(result), open, pos};
    }

    Value object(int depth) {
        Object result;
        result.open = pos;
        ++pos;
        ws();
        if (!atEnd() && current() == '}') {
            result.close = pos++;
            const int64_t open = result.open;
            return Value{std::move(result), open, pos};
        }
        while (true) {
            ws();
            if (atEnd() || current() != '"') throw ParseError("expected a key", pos);
            const int64_t keyStart = pos;
            std::string key = string();
            for (const auto& member : result.members) {
                if (sameText(member.key, key)) throw ParseError("duplicate key “" + key + "”", keyStart);
            }
            ws();
            if (atEnd() || current() != ':') throw ParseError("expected :", pos);
            ++pos;
            ws();
            Value member = value(depth + 1);
            result.members.push_back(Member{std::move(key), keyStart, std::move(member)});
            ws();
            if (atEnd()) throw ParseError("unexpected end", pos);
            if (current() == ',') {
                ++pos;
                continue;
            }
            if (current() == '}') break;
            throw ParseError("expected , or }", pos);
        }
        result.close = pos++;
        const int64_t open = result.open;
        return Value{std::move(result), open, pos};
    }
};

}  // namespace

ParseError::ParseError(std::string message, std::int64_t offset)
    : std::runtime_error(message + " at byte " + std::to_string(offset)), message_(std::move(message)), offset_(offset) {}

Plain Plain::object(std::vector<std::pair<std::string, Plain>> members) {
    Plain p;
    p.kind = Kind::object;
    p.members = std::move(members);
    return p;
}
Plain Plain::array(std::vector<Plain> elements) {
    Plain p;
    p.kind = Kind::array;
    p.elements = std::move(elements);
    return p;
}
Plain Plain::string(std::string text) {
    Plain p;
    p.kind = Kind::string;
    p.text = std::move(text);
    return p;
}
Plain Plain::scalar(std::string text) {
    Plain p;
    p.kind = Kind::scalar;
    p.text = std::move(text);
    return p;
}

bool Plain::operator==(const Plain& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
        case Kind::object:
            if (members.size() != other.members.size()) return false;
            for (size_t i = 0; i < members.size(); ++i) {
                if (!sameText(members[i].first, other.members[i].first)) return false;
                if (!(members[i].second == other.members[i].second)) return false;
            }
            return true;
        case Kind::array: return elements == other.elements;
        case Kind::string:
        case Kind::scalar: return sameText(text, other.text);
    }
    return false;
}

Plain Value::plain() const {
    if (const auto* o = object()) {
        std::vector<std::pair<std::string, Plain>> members;
        members.reserve(o->members.size());
        for (const auto& member : o->members) members.emplace_back(member.key, member.value.plain());
        return Plain::object(std::move(members));
    }
    if (const auto* a = array()) {
        std::vector<Plain> elements;
        elements.reserve(a->elements.size());
        for (const auto& element : a->elements) elements.push_back(element.plain());
        return Plain::array(std::move(elements));
    }
    if (const auto* s = string()) return Plain::string(s->text);
    return Plain::scalar(std::get<Scalar>(kind).text);
}

Value parse(std::string_view bytes) {
    P p(bytes);
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") p.pos = 3;
    p.ws();
    Value top = p.value(0);
    p.ws();
    if (!p.atEnd()) throw ParseError("unexpected text after the end", p.pos);
    return top;
}

bool sameText(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Only texts beyond ASCII can be equivalent without being equal.
    return platform::nfc(a) == platform::nfc(b);
}

std::string literal(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

}  // namespace ApprovalCore::StrictJSON
