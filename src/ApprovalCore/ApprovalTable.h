#pragma once
// A small table that an approval card shows with its request: rows of values under column
// headers, an optional total row, and optional lines before and after. It is shown to the
// person only and never signed.
#include "platform/Json.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ApprovalCore {

// Decoding a table that is malformed or outside its limits.
class ApprovalTableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ApprovalTable {
public:
    static constexpr size_t maxColumns = 4;
    static constexpr size_t maxRows = 30;

    // A table within the limits, or absent: 2 to 4 headers, 1 to 30 rows each as wide as the
    // headers, a total as wide as the headers. An empty lead or tail is stored as absent.
    static std::optional<ApprovalTable> make(std::vector<std::string> headers,
                                             std::vector<std::vector<std::string>> rows,
                                             std::optional<std::vector<std::string>> total = std::nullopt,
                                             std::optional<std::string> lead = std::nullopt,
                                             std::optional<std::string> tail = std::nullopt);

    // Lenient read of any decoded value (a task record's "table"; null when it is absent):
    // "headers" and "rows" must be texts; a "total", "lead" or "tail" of another type is left out.
    static std::optional<ApprovalTable> parse(const platform::Json& value);

    // Strict decoding: a missing or mistyped key throws, and so does a table outside its
    // limits ("bad approval table").
    static ApprovalTable decode(const platform::Json& json);
    // decode as an optional.
    static std::optional<ApprovalTable> fromJson(const platform::Json& json);
    // "headers", "rows", then "total", "lead" and "tail" only when present.
    platform::Json toJson() const;

    const std::vector<std::string>& headers() const { return headers_; }
    const std::vector<std::vector<std::string>>& rows() const { return rows_; }
    const std::optional<std::vector<std::string>>& total() const { return total_; }
    const std::optional<std::string>& lead() const { return lead_; }
    const std::optional<std::string>& tail() const { return tail_; }

    // The table read aloud: each row's non-empty cells joined with ", ", then "Total " and the
    // total's last cell, all joined with ". ".
    std::string spoken() const;

    // The line that leads the card: the table's own lead when there is a table (never the
    // question), otherwise a non-empty question.
    static std::optional<std::string> lead(const std::optional<std::string>& question,
                                           const std::optional<ApprovalTable>& table);
    // The question, unless it is empty or only repeats the text (ignoring case, and white
    // space and punctuation at the ends).
    static std::optional<std::string> question(const std::optional<std::string>& question,
                                               const std::string& notRepeating);

    bool operator==(const ApprovalTable&) const = default;

private:
    ApprovalTable() = default;

    std::vector<std::string> headers_;
    std::vector<std::vector<std::string>> rows_;
    std::optional<std::vector<std::string>> total_;
    std::optional<std::string> lead_;
    std::optional<std::string> tail_;
};

}  // namespace ApprovalCore

template <>
struct std::hash<ApprovalCore::ApprovalTable> {
    size_t operator()(const ApprovalCore::ApprovalTable& table) const noexcept;
};
