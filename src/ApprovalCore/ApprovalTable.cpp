#include "ApprovalCore/ApprovalTable.h"

#include "platform/Text.h"

#include <algorithm>

namespace ApprovalCore {

using platform::Json;

namespace {

std::optional<std::vector<std::string>> texts(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(value.size());
    for (const auto& item : value) {
        if (!item.is_string()) return std::nullopt;
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::optional<std::vector<std::vector<std::string>>> rowsOf(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<std::vector<std::string>> out;
    out.reserve(value.size());
    for (const auto& item : value) {
        auto row = texts(item);
        if (!row) return std::nullopt;
        out.push_back(std::move(*row));
    }
    return out;
}

const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Decoding's view of an optional key: missing or null is absent, another type is an error.
template <typename Read>
auto optionalMember(const Json& object, const char* key, Read read, const char* what)
    -> decltype(read(object)) {
    const Json* value = member(object, key);
    if (!value || value->is_null()) return std::nullopt;
    auto decoded = read(*value);
    if (!decoded) throw ApprovalTableError(std::string("approval table: \"") + key + "\" is not " + what);
    return decoded;
}

std::optional<std::string> textOf(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

std::string trimmedForComparison(const std::string& text) {
    const std::u32string s = platform::scalars(platform::lowercased(text));
    auto drop = [](char32_t c) { return platform::isWhitespaceOrNewline(c) || platform::isPunctuation(c); };
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && drop(s[begin])) ++begin;
    while (end > begin && drop(s[end - 1])) --end;
    return platform::utf8(std::u32string_view(s).substr(begin, end - begin));
}

}  // namespace

std::optional<ApprovalTable> ApprovalTable::make(std::vector<std::string> headers,
                                                 std::vector<std::vector<std::string>> rows,
                                                 std::optional<std::vector<std::string>> total,
                                                 std::optional<std::string> lead, std::optional<std::string> tail) {
    const size_t width = headers.size();
    if (width < 2 || width > maxColumns) return std::nullopt;
    if (rows.empty() || rows.size() > maxRows) return std::nullopt;
    for (const auto& row : rows) {
        if (row.size() != width) return std::nullopt;
    }
    if (total && total->size() != width) return std::nullopt;

    ApprovalTable table;
    table.headers_ = std::move(headers);
    table.rows_ = std::move(rows);
    table.total_ = std::move(total);
    if (lead && !lead->empty()) table.lead_ = std::move(lead);
    if (tail && !tail->empty()) table.tail_ = std::move(tail);
    return table;
}

std::optional<ApprovalTable> ApprovalTable::parse(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const Json* headersValue = member(value, "headers");
    const Json* rowsValue = member(value, "rows");
    if (!headersValue || !rowsValue) return std::nullopt;
    auto headers = texts(*headersValue);
    auto rows = rowsOf(*rowsValue);
    if (!headers || !rows) return std::nullopt;

    std::optional<std::vector<std::string>> total;
    std::optional<std::string> lead;
    std::optional<std::string> tail;
    if (const Json* v = member(value, "total")) total = texts(*v);
    if (const Json* v = member(value, "lead")) lead = textOf(*v);
    if (const Json* v = member(value, "tail")) tail = textOf(*v);
    return make(std::move(*headers), std::move(*rows), std::move(total), std::move(lead), std::move(tail));
}

ApprovalTable ApprovalTable::decode(const Json& json) {
    if (!json.is_object()) throw ApprovalTableError("approval table: not an object");
    const Json* headersValue = member(json, "headers");
    const Json* rowsValue = member(json, "rows");
    if (!headersValue) throw ApprovalTableError("approval table: \"headers\" is missing");
    if (!rowsValue) throw ApprovalTableError("approval table: \"rows\" is missing");
    auto headers = texts(*headersValue);
    if (!headers) throw ApprovalTableError("approval table: \"headers\" is not a list of texts");
    auto rows = rowsOf(*rowsValue);
    if (!rows) throw ApprovalTableError("approval table: \"rows\" is not a list of lists of texts");
    auto total = optionalMember(json, "total", texts, "a list of texts");
    auto lead = optionalMember(json, "lead", textOf, "a text");
    auto tail = optionalMember(json, "tail", textOf, "a text");

    auto table = make(std::move(*headers), std::move(*rows), std::move(total), std::move(lead), std::move(tail));
    if (!table) throw ApprovalTableError("bad approval table");
    return std::move(*table);
}

std::optional<ApprovalTable> ApprovalTable::fromJson(const Json& json) {
    try {
        return decode(json);
    } catch (const ApprovalTableError&) {
        return std::nullopt;
    }
}

Json ApprovalTable::toJson() const {
    Json out = {{"headers", headers_}, {"rows", rows_}};
    if (total_) out["total"] = *total_;
    if (lead_) out["lead"] = *lead_;
    if (tail_) out["tail"] = *tail_;
    return out;
}

std::string ApprovalTable::spoken() const {
    std::vector<std::string> pieces;
    for (const auto& row : rows_) {
        std::string piece;
        const size_t columns = std::min(headers_.size(), row.size());
        for (size_t column = 0; column < columns; ++column) {
            if (row[column].empty()) continue;
            if (!piece.empty()) piece += ", ";
            piece += row[column];
        }
        pieces.push_back(std::move(piece));
    }
    if (total_) pieces.push_back("Total " + (total_->empty() ? std::string() : total_->back()));

    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += ". ";
        out += pieces[i];
    }
    return out;
}

std::optional<std::string> ApprovalTable::lead(const std::optional<std::string>& question,
                                               const std::optional<ApprovalTable>& table) {
    if (table) return table->lead_;
    if (question && !question->empty()) return question;
    return std::nullopt;
}

std::optional<std::string> ApprovalTable::question(const std::optional<std::string>& question,
                                                   const std::string& notRepeating) {
    if (!question || question->empty()) return std::nullopt;
    if (trimmedForComparison(*question) == trimmedForComparison(notRepeating)) return std::nullopt;
    return question;
}

}  // namespace ApprovalCore

size_t std::hash<ApprovalCore::ApprovalTable>::operator()(const ApprovalCore::ApprovalTable& table) const noexcept {
    size_t seed = 0;
    auto mix = [&seed](size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    auto mixText = [&](const std::string& text) { mix(std::hash<std::string>{}(text)); };
    // Lengths and presence marks go in too, so that moving a cell or a field never hashes alike.
    auto mixList = [&](const std::vector<std::string>& list) {
        mix(list.size());
        for (const auto& text : list) mixText(text);
    };
    mixList(table.headers());
    mix(table.rows().size());
    for (const auto& row : table.rows()) mixList(row);
    mix(table.total() ? 1 : 0);
    if (table.total()) mixList(*table.total());
    mix(table.lead() ? 2 : 0);
    if (table.lead()) mixText(*table.lead());
    mix(table.tail() ? 3 : 0);
    if (table.tail()) mixText(*table.tail());
    return seed;
}
