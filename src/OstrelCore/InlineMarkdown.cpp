#include "OstrelCore/InlineMarkdown.h"

#include "platform/Text.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace OstrelCore::InlineMarkdown {
namespace {

bool isASCIIPunctuation(char32_t c) {
    return (c >= U'!' && c <= U'/') || (c >= U':' && c <= U'@') || (c >= U'[' && c <= U'`') || (c >= U'{' && c <= U'~');
}

bool isWhite(char32_t c) { return c == U'\n' || c == U'\r' || c == U'\f' || platform::isHorizontalWhitespace(c); }
bool isPunct(char32_t c) { return isASCIIPunctuation(c) || platform::isPunctuation(c); }

// Literal text, or a run of "*" or "_" that may open or close emphasis.
struct Node {
    std::u32string text;
    char32_t delimiter = 0;
    std::size_t count = 0;
    std::size_t original = 0;
    bool canOpen = false;
    bool canClose = false;
};

class Reader {
public:
    explicit Reader(const std::u32string& text) : s_(text) {}

    std::u32string read() {
        while (i_ < s_.size()) step();
        flush();
        emphasis();
        std::u32string out;
        for (const auto& node : nodes_) {
            if (node.delimiter) {
                out.append(node.count, node.delimiter);
            } else {
                out += node.text;
            }
        }
        return out;
    }

private:
    const std::u32string& s_;
    std::size_t i_ = 0;
    std::u32string buffer_;
    std::vector<Node> nodes_;

    char32_t at(std::size_t k) const { return k < s_.size() ? s_[k] : 0; }

    void flush() {
        if (buffer_.empty()) return;
        nodes_.push_back(Node{std::move(buffer_)});
        buffer_.clear();
    }

    std::size_t runFrom(std::size_t k, char32_t c) const {
        std::size_t n = 0;
        while (at(k + n) == c && k + n < s_.size()) ++n;
        return n;
    }

    void step() {
        const char32_t c = s_[i_];
        if (c == U'\\' && i_ + 1 < s_.size() && isASCIIPunctuation(s_[i_ + 1])) {
            buffer_ += s_[i_ + 1];
            i_ += 2;
        } else if (c == U'`') {
            codeSpan();
        } else if (c == U'[' || (c == U'!' && at(i_ + 1) == U'[')) {
            if (!link()) {
                buffer_ += c;
                ++i_;
            }
        } else if (c == U'<') {
            if (!autolink()) {
                buffer_ += c;
                ++i_;
            }
        } else if (c == U'*' || c == U'_') {
            delimiterRun(c);
        } else {
            buffer_ += c;
            ++i_;
        }
    }

    void codeSpan() {
        const std::size_t open = runFrom(i_, U'`');
        for (std::size_t k = i_ + open; k < s_.size();) {
            if (s_[k] != U'`') {
                ++k;
                continue;
            }
            const std::size_t close = runFrom(k, U'`');
            if (close == open) {
                std::u32string content = s_.substr(i_ + open, k - i_ - open);
                for (auto& ch : content) {
                    if (ch == U'\n' || ch == U'\r') ch = U' ';
                }
                const bool allSpaces = content.find_first_not_of(U' ') == std::u32string::npos;
                if (!allSpaces && content.size() >= 2 && content.front() == U' ' && content.back() == U' ') {
                    content = content.substr(1, content.size() - 2);
                }
                buffer_ += content;
                i_ = k + close;
                return;
            }
            k += close;
        }
        buffer_.append(open, U'`');
        i_ += open;
    }

    // The end of a bracketed label that starts at `open` ("["), escapes and nesting respected.
    std::optional<std::size_t> labelEnd(std::size_t open) const {
        int depth = 0;
        for (std::size_t k = open; k < s_.size(); ++k) {
            if (s_[k] == U'\\') {
                ++k;
            } else if (s_[k] == U'[') {
                ++depth;
            } else if (s_[k] == U']' && --depth == 0) {
                return k;
            }
        }
        return std::nullopt;
    }

    // The position after the ")" of an inline link's destination and title starting at `open` ("(").
    std::optional<std::size_t> destinationEnd(std::size_t open) const {
        std::size_t k = open + 1;
        const auto skipSpaces = [&] {
            while (k < s_.size() && isWhite(s_[k])) ++k;
        };
        skipSpaces();
        if (at(k) == U'<') {
            while (k < s_.size() && s_[k] != U'>' && s_[k] != U'\n') ++k;
            if (at(k) != U'>') return std::nullopt;
            ++k;
        } else {
            int parens = 0;
            while (k < s_.size() && !isWhite(s_[k])) {
                if (s_[k] == U'\\') {
                    k += 2;
                    continue;
                }
                if (s_[k] == U'(') ++parens;
                if (s_[k] == U')' && parens-- == 0) break;
                ++k;
            }
        }
        skipSpaces();
        const char32_t quote = at(k);
        if (quote == U'"' || quote == U'\'' || quote == U'(') {
            const char32_t end = quote == U'(' ? U')' : quote;
            ++k;
            while (k < s_.size() && s_[k] != end) k += s_[k] == U'\\' ? 2 : 1;
            if (k >= s_.size()) return std::nullopt;
            ++k;
            skipSpaces();
        }
        if (at(k) != U')') return std::nullopt;
        return k + 1;
    }

    bool link() {
        const std::size_t open = s_[i_] == U'!' ? i_ + 1 : i_;
        const auto end = labelEnd(open);
        if (!end || at(*end + 1) != U'(') return false;
        const auto after = destinationEnd(*end + 1);
        if (!after) return false;
        const std::u32string label = s_.substr(open + 1, *end - open - 1);
        buffer_ += Reader(label).read();
        i_ = *after;
        return true;
    }

    bool autolink() {
        std::size_t k = i_ + 1;
        while (k < s_.size() && s_[k] != U'>' && s_[k] != U'<' && !isWhite(s_[k])) ++k;
        if (at(k) != U'>') return false;
        const std::u32string inside = s_.substr(i_ + 1, k - i_ - 1);
        const auto colon = inside.find(U':');
        const bool uri = colon != std::u32string::npos && colon >= 2 && colon <= 32 &&
                         ((inside[0] >= U'A' && inside[0] <= U'Z') || (inside[0] >= U'a' && inside[0] <= U'z'));
        const auto atSign = inside.find(U'@');
        const bool email = atSign != std::u32string::npos && atSign > 0 && atSign + 1 < inside.size();
        if (!uri && !email) return false;
        buffer_ += inside;
        i_ = k + 1;
        return true;
    }

    void delimiterRun(char32_t c) {
        const std::size_t n = runFrom(i_, c);
        const char32_t before = i_ == 0 ? U' ' : s_[i_ - 1];
        const char32_t after = i_ + n >= s_.size() ? U' ' : s_[i_ + n];
        const bool leftFlanking = !isWhite(after) && (!isPunct(after) || isWhite(before) || isPunct(before));
        const bool rightFlanking = !isWhite(before) && (!isPunct(before) || isWhite(after) || isPunct(after));
        Node node;
        node.delimiter = c;
        node.count = node.original = n;
        if (c == U'*') {
            node.canOpen = leftFlanking;
            node.canClose = rightFlanking;
        } else {
            node.canOpen = leftFlanking && (!rightFlanking || isPunct(before));
            node.canClose = rightFlanking && (!leftFlanking || isPunct(after));
        }
        flush();
        nodes_.push_back(node);
        i_ += n;
    }

    // Pairs closers with the nearest fitting opener; matched marks vanish, the rest stay literal.
    void emphasis() {
        for (std::size_t c = 0; c < nodes_.size(); ++c) {
            Node& closer = nodes_[c];
            while (closer.delimiter && closer.canClose && closer.count > 0) {
                std::optional<std::size_t> found;
                for (std::size_t o = c; o-- > 0;) {
                    const Node& opener = nodes_[o];
                    if (opener.delimiter != closer.delimiter || !opener.canOpen || opener.count == 0) continue;
                    const bool either = opener.canClose || closer.canOpen;
                    const std::size_t sum = opener.original + closer.original;
                    if (either && sum % 3 == 0 && !(opener.original % 3 == 0 && closer.original % 3 == 0)) continue;
                    found = o;
                    break;
                }
                if (!found) break;
                Node& opener = nodes_[*found];
                const std::size_t use = opener.count >= 2 && closer.count >= 2 ? 2 : 1;
                opener.count -= use;
                closer.count -= use;
                for (std::size_t k = *found + 1; k < c; ++k) nodes_[k].canOpen = nodes_[k].canClose = false;
            }
        }
    }
};

}  // namespace

std::string plainText(std::string_view text) {
    const std::u32string scalars = platform::scalars(text);
    return platform::utf8(Reader(scalars).read());
}

}  // namespace OstrelCore::InlineMarkdown
