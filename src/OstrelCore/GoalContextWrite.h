#pragma once
// Notes and links the person attaches to a goal, so that Claude and the agents working on it
// see them: typed text becomes a context item (a link when it is one unbroken web address),
// and the item is appended to the goal inside the raw board the caller holds under the board
// lock. Nothing here takes the lock or writes a file.
#include "platform/Json.h"

#include <optional>
#include <string>
#include <string_view>

namespace OstrelCore {

// A web address that typed text stands for.
struct ContextURL {
    std::string text;  // the full address, scheme included
    std::string host;  // as written
    std::string path;  // percent escapes decoded
    bool operator==(const ContextURL&) const = default;
};

namespace GoalContextWrite {

inline constexpr int maxItems = 20;    // items one goal may hold
inline constexpr int maxText = 200;    // characters of an item's text; longer text is cut
inline constexpr int maxURL = 300;     // characters of a link's address; longer links are refused

struct Result {
    enum class Kind { applied, duplicate, skipped };
    Kind kind = Kind::applied;
    std::string reason;  // only when skipped

    static Result applied() { return {Kind::applied, {}}; }
    static Result duplicate() { return {Kind::duplicate, {}}; }
    static Result skipped(std::string reason) { return {Kind::skipped, std::move(reason)}; }
    bool operator==(const Result&) const = default;
};

// The text without white space and line breaks at either end; none when nothing is left.
std::optional<std::string> clean(std::string_view text);
// The web address the text is: one word, with "http://" or "https://" or a dotted name that
// gets "https://", whose host has a dot. None for anything else.
std::optional<ContextURL> url(std::string_view text);
// The text is a link whose address is longer than maxURL characters.
bool linkTooLong(std::string_view text);
// The context item for typed text: a note, or a link ("link", or "x" for the X network) with
// its short form as text. None for empty text and over-long links.
std::optional<platform::Json> item(std::string_view text, const std::string& id);
// Appends the item to the first goal with the id `role`, stamping the goal and the fleet with
// `now`. On every answer but applied the root is untouched.
Result add(platform::Json& root, const std::string& role, const platform::Json& item, const std::string& now);

}  // namespace GoalContextWrite

}  // namespace OstrelCore
