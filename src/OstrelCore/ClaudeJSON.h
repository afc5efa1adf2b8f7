#pragma once
// A small strict reader of Claude Code's settings files that keeps the line of every value, so
// that each rule and each problem can be shown where it stands. It accepts "//" comments (Claude
// Code's own reader does not, which the settings reader warns about) and nothing else beyond JSON.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace OstrelCore::ClaudeJSON {

// One value with the 1-based line of its first character. Objects keep their members in file
// order, duplicates included; objects and arrays also keep the line of their closing bracket.
// Scalars (numbers, true, false, null) keep only their line.
struct Node {
    enum class Kind { object, array, string, scalar };
    Kind kind = Kind::scalar;
    int line = 1;
    int endLine = 1;                                      // objects and arrays
    std::vector<std::pair<std::string, Node>> members;  // objects
    std::vector<Node> elements;                          // arrays
    std::string text;                                    // strings, decoded

    // The value of the last member with the key; null for anything but an object.
    const Node* member(std::string_view key) const;

    bool isObject() const { return kind == Kind::object; }
    bool isArray() const { return kind == Kind::array; }
    bool isString() const { return kind == Kind::string; }

    bool operator==(const Node& other) const;
};

class ParseError : public std::runtime_error {
public:
    ParseError(std::string message, int line);
    const std::string& message() const { return message_; }
    int line() const { return line_; }
    bool operator==(const ParseError& other) const { return message_ == other.message_ && line_ == other.line_; }

private:
    std::string message_;
    int line_;
};

struct Result {
    Node root;
    // The line of the first raw control character (a line feed included) inside a string.
    std::optional<int> rawControlLine;
    bool operator==(const Result&) const = default;
};

// Throws ParseError with the sentence and line of the first problem.
Result parse(std::string_view text);

}  // namespace OstrelCore::ClaudeJSON
