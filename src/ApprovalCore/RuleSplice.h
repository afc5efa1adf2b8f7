#pragma once
// Splicing one permission rule into, or out of, the bytes of a Claude Code settings file
// without reformatting anything else. Every edit is proved by reading the result again and
// comparing it with the document the edit must produce. No file access happens here.
#include "ApprovalCore/StrictJSON.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ApprovalCore {

// The result of inserting a rule: the whole new file, a refusal for the person, or the rule
// already in its list.
struct RuleInsert {
    enum class Kind { text, refused, already };
    Kind kind = Kind::already;
    std::string bytes;   // the new file (text)
    std::string reason;  // refused

    static RuleInsert text(std::string bytes) { return {Kind::text, std::move(bytes), {}}; }
    static RuleInsert refused(std::string reason) { return {Kind::refused, {}, std::move(reason)}; }
    static RuleInsert already() { return {Kind::already, {}, {}}; }
    bool operator==(const RuleInsert&) const = default;
};

namespace RuleSplice {

// The two keys of a section such as "permissions.allow"; absent unless there are exactly two
// non-empty parts.
std::optional<std::vector<std::string>> sectionKeys(std::string_view section);

RuleInsert insert(std::string_view rule, std::string_view section, std::string_view bytes);
std::optional<std::string> remove(std::string_view rule, std::string_view section, std::string_view bytes);
int count(std::string_view rule, const StrictJSON::Value& value, std::string_view section);
std::optional<StrictJSON::Plain> expected(const StrictJSON::Plain& document, const std::vector<std::string>& keys,
                                          std::string_view rule);
std::optional<StrictJSON::Plain> removing(const StrictJSON::Plain& document, const std::vector<std::string>& keys,
                                          std::string_view rule);
// The spaces and tabs that begin the line holding byte offset `at`.
std::string lineIndent(std::string_view bytes, std::int64_t at);

}  // namespace RuleSplice

}  // namespace ApprovalCore
