#pragma once
// Inline Markdown read for its text alone: emphasis and strong marks, code span backticks,
// link and image syntax and backslash escapes are dropped, the words stay. Block syntax
// (headings, lists, quotes) is not read, and white space is kept as written.
#include <string>
#include <string_view>

namespace OstrelCore::InlineMarkdown {

// Follows CommonMark's inline rules for delimiter runs (flanking, the rule of three), code spans,
// inline links and autolinks. Reference links stay as written, since a lone text has no
// definitions.
std::string plainText(std::string_view text);

}  // namespace OstrelCore::InlineMarkdown
