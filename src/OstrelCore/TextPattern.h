#pragma once
// A regular expression in ICU syntax, compiled once and matched against UTF-8 text. One
// pattern serves every thread: each use makes its own matcher.
#include <unicode/regex.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace OstrelCore {

class TextPattern {
public:
    // A pattern that does not compile matches nothing and replaces nothing.
    explicit TextPattern(const char* pattern, std::uint32_t flags = 0);

    std::string replaceFirst(std::string_view text, const char* replacement) const;
    std::string replaceAll(std::string_view text, const char* replacement) const;
    // The text before the first match, and through its end; none without a match.
    struct Match {
        std::string before;
        std::string through;
    };
    std::optional<Match> firstMatch(std::string_view text) const;
    bool found(std::string_view text) const { return firstMatch(text).has_value(); }

private:
    std::string replace(std::string_view text, const char* replacement, bool all) const;
    std::unique_ptr<icu::RegexPattern> compiled_;
};

}  // namespace OstrelCore
