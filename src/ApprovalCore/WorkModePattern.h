#pragma once
// A fixed ICU regular expression of Work mode's classifiers, compiled once and shared between
// threads. Only the classifiers' own sources include this header.
#include <unicode/regex.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ApprovalCore {

class WorkModePattern {
public:
    // The tables are fixed, so a pattern that does not compile is a fault of the build: it
    // stops the program at first use rather than letting a request through unchecked.
    explicit WorkModePattern(std::string_view pattern, uint32_t flags = 0);

    // Whether the pattern matches the whole text (a trailing line feed is not forgiven).
    bool matchesWhole(std::string_view text) const;
    // Whether the pattern matches anywhere in the text.
    bool findsIn(std::string_view text) const;
    // The capture groups of a whole match (index 0 is the whole text); absent groups are absent.
    std::optional<std::vector<std::optional<std::string>>> wholeGroups(std::string_view text) const;
    // The capture groups of every match, left to right.
    std::vector<std::vector<std::optional<std::string>>> allMatches(std::string_view text) const;

private:
    std::unique_ptr<icu::RegexPattern> pattern_;
};

}  // namespace ApprovalCore
