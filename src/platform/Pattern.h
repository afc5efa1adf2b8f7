#pragma once
// A regular expression in ICU syntax, compiled once, matched against UTF-8 text. One pattern
// serves every thread: each use makes its own matcher.
#include <unicode/uversion.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace platform {

// What a pattern that does not compile does: a fixed pattern of the program that does not
// compile is a fault of the build and stops the program at once, rather than letting text
// through unchecked; a pattern made at run time simply matches nothing.
enum class BadPattern { Stops, MatchesNothing };

class Pattern {
public:
    using Groups = std::vector<std::optional<std::string>>;  // group 0 first; unmatched groups absent

    explicit Pattern(std::string_view pattern, std::uint32_t flags = 0, BadPattern onBad = BadPattern::Stops);
    ~Pattern();
    Pattern(Pattern&&) noexcept;
    Pattern& operator=(Pattern&&) noexcept;

    bool compiled() const { return compiled_ != nullptr; }

    // Whether the pattern matches anywhere in the text.
    bool findsIn(std::string_view text) const;
    // Whether it matches the whole text (a trailing line feed is not forgiven).
    bool matchesWhole(std::string_view text) const;
    // The groups of a whole match, or of the first match anywhere.
    std::optional<Groups> wholeGroups(std::string_view text) const;
    std::optional<Groups> firstGroups(std::string_view text) const;
    // The groups of every match, left to right.
    std::vector<Groups> allMatches(std::string_view text) const;

    // The text before the first match, and through its end.
    struct Match {
        std::string before;
        std::string through;
    };
    std::optional<Match> firstMatch(std::string_view text) const;

    // Replacements in ICU's syntax ($1 for a group); the text unchanged when nothing compiles.
    std::string replaceFirst(std::string_view text, std::string_view replacement) const;
    std::string replaceAll(std::string_view text, std::string_view replacement) const;

private:
    std::unique_ptr<icu::RegexPattern> compiled_;
};

}  // namespace platform
