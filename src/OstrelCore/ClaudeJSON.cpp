#include "OstrelCore/ClaudeJSON.h"

#include "platform/Text.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace OstrelCore::ClaudeJSON {
namespace {

// Nesting beyond this depth is refused, which bounds the recursion whatever the file holds.
constexpr int kMaxDepth = 199;
constexpr std::size_t kTokenShown = 12;

// Whether the C library's conversion, in the C locale, takes the whole token as a number.
bool isNumberToken(const std::string& token) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (token.empty() || !cLocale) return false;
    const unsigned char first = static_cast<unsigned char>(token.front());
    if (first == ' ' || (first >= '\t' && first <= '\r')) return false;
    char* end = nullptr;
    strtod_l(token.c_str(), &end, cLocale);
    return end == token.c_str() + token.size();
}

int hexValue(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
    return -1;
}

class Parser {
public:
    explicit Parser(std::string_view text) : text_(platform::scalars(text)) {}

    Result run() {
        skipBlanks();
        Node root = value(0);
        skipBlanks();
        if (!atEnd()) fail("Unexpected text after the end");
        return {std::move(root), rawControlLine_};
    }

private:
    std::u32string text_;
    std::size_t at_ = 0;
    int line_ = 1;
    std::optional<int> rawControlLine_;

    bool atEnd() const { return at_ >= text_.size(); }
    char32_t peek() const { return text_[at_]; }
    [[noreturn]] void fail(const std::string& message) const { throw ParseError(message, line_); }

    void skipBlanks() {
        while (!atEnd()) {
            const char32_t c = peek();
            if (c == U' ' || c == U'\t' || c == U'\r') {
                ++at_;
            } else if (c == U'\n') {
                ++at_;
                ++line_;
            } else if (c == U'/' && at_ + 1 < text_.size() && text_[at_ + 1] == U'/') {
                while (!atEnd() && peek() != U'\n') ++at_;
            } else {
                return;
            }
        }
    }

    Node value(int depth) {
        if (depth > kMaxDepth) fail("Nested too deeply");
        if (atEnd()) fail("Ends too early");
        switch (peek()) {
        case U'"': return string();
        case U'[': return array(depth);
        case U'{': return object(depth);
        default: return bare();
        }
    }

    Node array(int depth) {
        Node node;
        node.kind = Node::Kind::array;
        node.line = line_;
        ++at_;
        skipBlanks();
        if (!atEnd() && peek() == U']') {
            ++at_;
            node.endLine = line_;
            return node;
        }
        while (true) {
            skipBlanks();
            node.elements.push_back(value(depth + 1));
            skipBlanks();
            if (atEnd()) fail("Missing “]”");
            if (peek() == U']') break;
            if (peek() != U',') fail("Expected “,” or “]”");
            ++at_;
            skipBlanks();
            if (!atEnd() && peek() == U']') fail("A comma before “]”");
        }
        ++at_;
        node.endLine = line_;
        return node;
    }

    Node object(int depth) {
        Node node;
        node.kind = Node::Kind::object;
        node.line = line_;
        ++at_;
        skipBlanks();
        if (!atEnd() && peek() == U'}') {
            ++at_;
            node.endLine = line_;
            return node;
        }
        while (true) {
            skipBlanks();
            if (atEnd() || peek() != U'"') fail("Expected a quoted key");
            std::string key = string().text;
            skipBlanks();
            if (atEnd() || peek() != U':') fail("Expected “:” after a key");
            ++at_;
            skipBlanks();
            Node member = value(depth + 1);
            node.members.emplace_back(std::move(key), std::move(member));
            skipBlanks();
            if (atEnd()) fail("Missing “}”");
            if (peek() == U'}') break;
            if (peek() != U',') fail("Expected “,” or “}”");
            ++at_;
            skipBlanks();
            if (!atEnd() && peek() == U'}') fail("A comma before “}”");
        }
        ++at_;
        node.endLine = line_;
        return node;
    }

    Node bare() {
        const std::size_t start = at_;
        while (!atEnd()) {
            const char32_t c = peek();
            if (c == U' ' || c == U'\t' || c == U'\r' || c == U'\n' || c == U',' || c == U']' || c == U'}') break;
            ++at_;
        }
        const std::u32string token = text_.substr(start, at_ - start);
        const std::string utf8 = platform::utf8(token);
        if (utf8 == "true" || utf8 == "false" || utf8 == "null" || isNumberToken(utf8)) {
            Node node;
            node.line = line_;
            return node;
        }
        fail("Unexpected “" + platform::utf8(token.substr(0, kTokenShown)) + "”");
    }

    // Four hexadecimal digits after "\u"; at_ is on the first of them.
    int escapeValue() {
        if (text_.size() - at_ < 4) fail("Bad \\u escape");
        int value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const int digit = hexValue(text_[at_ + i]);
            if (digit < 0) fail("Bad \\u escape");
            value = value * 16 + digit;
        }
        return value;
    }

    Node string() {
        Node node;
        node.kind = Node::Kind::string;
        node.line = line_;
        ++at_;
        std::u32string decoded;
        while (true) {
            if (atEnd()) {
                throw ParseError("The quote opened on line " + std::to_string(node.line) + " is never closed", node.line);
            }
            const char32_t c = text_[at_++];
            if (c == U'"') break;
            if (c == U'\\') {
                if (atEnd()) continue;  // the loop reports the open quote
                const char32_t escaped = text_[at_++];
                switch (escaped) {
                case U'b': decoded.push_back(U'\b'); break;
                case U'f': decoded.push_back(U'\f'); break;
                case U'n': decoded.push_back(U'\n'); break;
                case U'r': decoded.push_back(U'\r'); break;
                case U't': decoded.push_back(U'\t'); break;
                case U'u': unicodeEscape(decoded); break;
                default: decoded.push_back(escaped); break;
                }
                continue;
            }
            if (c < 32) {
                if (!rawControlLine_) rawControlLine_ = line_;
                if (c == U'\n') ++line_;
            }
            decoded.push_back(c);
        }
        node.text = platform::utf8(decoded);
        return node;
    }

    // A surrogate pair written as two escapes becomes one scalar; a surrogate without its
    // partner is dropped.
    void unicodeEscape(std::u32string& decoded) {
        const int value = escapeValue();
        at_ += 4;
        if (value >= 0xD800 && value <= 0xDBFF) {
            if (text_.size() - at_ >= 6 && text_[at_] == U'\\' && text_[at_ + 1] == U'u') {
                const std::size_t saved = at_;
                at_ += 2;
                bool isLow = text_.size() - at_ >= 4;
                int low = 0;
                for (std::size_t i = 0; isLow && i < 4; ++i) {
                    const int digit = hexValue(text_[at_ + i]);
                    if (digit < 0) isLow = false;
                    low = low * 16 + digit;
                }
                if (isLow && low >= 0xDC00 && low <= 0xDFFF) {
                    at_ += 4;
                    decoded.push_back(static_cast<char32_t>(0x10000 + (value - 0xD800) * 0x400 + (low - 0xDC00)));
                    return;
                }
                at_ = saved;
            }
            return;
        }
        if (value >= 0xDC00 && value <= 0xDFFF) return;
        decoded.push_back(static_cast<char32_t>(value));
    }
};

}  // namespace

const Node* Node::member(std::string_view key) const {
    if (kind != Kind::object) return nullptr;
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (it->first == key) return &it->second;
    }
    return nullptr;
}

bool Node::operator==(const Node& other) const {
    return kind == other.kind && line == other.line && endLine == other.endLine && members == other.members &&
           elements == other.elements && text == other.text;
}

ParseError::ParseError(std::string message, int line)
    : std::runtime_error(message), message_(std::move(message)), line_(line) {}

Result parse(std::string_view text) { return Parser(text).run(); }

}  // namespace OstrelCore::ClaudeJSON
