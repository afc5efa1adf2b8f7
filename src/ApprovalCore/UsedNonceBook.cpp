// The book of used approvals read straight from its text into records. Every approval spent
// reads the book twice (before and under its lock) and the book keeps a week of approvals, so
// building the whole JSON tree first would cost more than checking the signature. The book as
// its writer leaves it is read by a plain scan; any other text goes through the JSON parser's
// events.
#include "ApprovalCore/ApprovalFiles.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>

namespace ApprovalCore {

namespace {

using platform::Json;

// What the last value under one key of a record was; as in a parsed object, the last of two
// equal keys wins.
enum class Seen { absent, text, null, other };

struct Field {
    const char* key;
    bool required;
};

// The record's keys; the index of each is its slot in Decoder::seen_ and Decoder::texts_.
constexpr std::array<Field, 8> fields{{
    {"nonce", true},
    {"id", true},
    {"actionHash", true},
    {"usedAt", true},
    {"via", false},
    {"topicId", false},
    {"messageAt", false},
    {"workSession", false},
}};

// Takes the parser's events for the whole book. Depth 1 is the book's array, depth 2 one
// record's object; anything deeper is the value of one key and only counts as "not a text".
// Returning false stops the parse: the book is then not a list of records.
class Decoder {
public:
    std::vector<ApprovalFiles::UsedNonce> records;

    bool null() { return scalar(Seen::null, nullptr); }
    bool boolean(bool) { return scalar(Seen::other, nullptr); }
    bool number_integer(Json::number_integer_t) { return scalar(Seen::other, nullptr); }
    bool number_unsigned(Json::number_unsigned_t) { return scalar(Seen::other, nullptr); }
    bool number_float(Json::number_float_t, const Json::string_t&) { return scalar(Seen::other, nullptr); }
    bool string(Json::string_t& value) { return scalar(Seen::text, &value); }
    bool binary(Json::binary_t&) { return scalar(Seen::other, nullptr); }

    bool start_object(std::size_t) {
        ++depth_;
        if (depth_ == 1) return false;  // the book is an array
        if (depth_ == 2) {
            seen_.fill(Seen::absent);
            key_ = noKey;
            return true;
        }
        if (depth_ == 3) mark(Seen::other, nullptr);
        return true;
    }

    bool end_object() {
        if (depth_-- != 2) return true;
        ApprovalFiles::UsedNonce record;
        std::array<std::string*, fields.size()> required{&record.nonce, &record.id, &record.actionHash, &record.usedAt};
        std::array<std::optional<std::string>*, fields.size()> optional{nullptr, nullptr, nullptr, nullptr,
                                                                        &record.via, &record.topicId,
                                                                        &record.messageAt, &record.workSession};
        for (std::size_t slot = 0; slot < fields.size(); ++slot) {
            if (fields[slot].required) {
                if (seen_[slot] != Seen::text) return false;
                *required[slot] = std::move(texts_[slot]);
            } else if (seen_[slot] == Seen::text) {
                *optional[slot] = std::move(texts_[slot]);
            } else if (seen_[slot] == Seen::other) {
                return false;
            }
        }
        records.push_back(std::move(record));
        return true;
    }

    bool start_array(std::size_t) {
        ++depth_;
        if (depth_ == 2) return false;  // every element is a record's object
        if (depth_ == 3) mark(Seen::other, nullptr);
        return true;
    }

    bool end_array() {
        --depth_;
        return true;
    }

    bool key(Json::string_t& name) {
        if (depth_ != 2) return true;
        key_ = noKey;
        for (std::size_t slot = 0; slot < fields.size(); ++slot) {
            if (name == fields[slot].key) key_ = slot;
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    static constexpr std::size_t noKey = fields.size();

    bool scalar(Seen kind, Json::string_t* value) {
        if (depth_ < 2) return false;  // a lone value, or an element that is not an object
        if (depth_ == 2) mark(kind, value);
        return true;
    }

    void mark(Seen kind, Json::string_t* value) {
        if (key_ == noKey) return;
        seen_[key_] = kind;
        // The parser hands over its own buffer, which it clears before the next text.
        if (kind == Seen::text) texts_[key_] = std::move(*value);
    }

    int depth_ = 0;
    std::size_t key_ = noKey;
    std::array<Seen, fields.size()> seen_{};
    std::array<std::string, fields.size()> texts_;
};

// A character that JSON text holds as it is, in any writer's output: printable ASCII but the
// quote and the backslash.
bool plain(char c) { return c >= 0x20 && c <= 0x7e && c != '"' && c != '\\'; }

// A record's keys and values in the order of sorted keys; an absent value is null.
using Members = std::array<std::pair<const char*, const std::string*>, fields.size()>;
Members sortedMembers(const ApprovalFiles::UsedNonce& record) {
    const auto maybe = [](const std::optional<std::string>& value) { return value ? &*value : nullptr; };
    return {{{"actionHash", &record.actionHash},
             {"id", &record.id},
             {"messageAt", maybe(record.messageAt)},
             {"nonce", &record.nonce},
             {"topicId", maybe(record.topicId)},
             {"usedAt", &record.usedAt},
             {"via", maybe(record.via)},
             {"workSession", maybe(record.workSession)}}};
}

// Reads the book as its writer writes it: an array of objects whose keys are the record's own
// and whose values are plain texts (printable ASCII without quotes or backslashes) or null.
// Whatever else the text holds, even where it is valid JSON, makes it give up (absent), and
// the book then goes through the JSON parser; so every text it does take is one the parser
// reads the same way, at a small part of the parser's cost.
class PlainScan {
public:
    explicit PlainScan(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

    std::optional<std::vector<ApprovalFiles::UsedNonce>> records() {
        std::vector<ApprovalFiles::UsedNonce> book;
        if (!take('[')) return std::nullopt;
        if (!take(']')) {
            do {
                auto record = object();
                if (!record) return std::nullopt;
                book.push_back(std::move(*record));
            } while (take(','));
            if (!take(']')) return std::nullopt;
        }
        space();
        if (at_ != end_) return std::nullopt;
        return book;
    }

private:
    std::optional<ApprovalFiles::UsedNonce> object() {
        if (!take('{')) return std::nullopt;
        std::array<std::optional<std::string_view>, fields.size()> values;
        if (!take('}')) {
            do {
                const auto name = text();
                if (!name || !take(':')) return std::nullopt;
                std::size_t slot = 0;
                while (slot < fields.size() && *name != fields[slot].key) ++slot;
                if (slot == fields.size()) return std::nullopt;
                space();
                if (end_ - at_ >= 4 && std::string_view(at_, 4) == "null") {
                    at_ += 4;
                    values[slot].reset();
                } else {
                    values[slot] = text();
                    if (!values[slot]) return std::nullopt;
                }
            } while (take(','));
            if (!take('}')) return std::nullopt;
        }
        for (std::size_t slot = 0; slot < fields.size(); ++slot) {
            if (fields[slot].required && !values[slot]) return std::nullopt;
        }
        const auto given = [&](std::size_t slot) { return std::string(*values[slot]); };
        const auto ifGiven = [&](std::size_t slot) -> std::optional<std::string> {
            if (!values[slot]) return std::nullopt;
            return std::string(*values[slot]);
        };
        return ApprovalFiles::UsedNonce{given(0),   given(1),   given(2),   given(3),
                                        ifGiven(4), ifGiven(5), ifGiven(6), ifGiven(7)};
    }

    // A quoted text of plain characters, without its quotes.
    std::optional<std::string_view> text() {
        if (!take('"')) return std::nullopt;
        const char* start = at_;
        while (at_ != end_ && *at_ != '"') {
            if (!plain(*at_)) return std::nullopt;
            ++at_;
        }
        if (at_ == end_) return std::nullopt;
        return std::string_view(start, static_cast<std::size_t>(at_++ - start));
    }

    // Skips white space, then takes the character when it comes next.
    bool take(char c) {
        space();
        if (at_ == end_ || *at_ != c) return false;
        ++at_;
        return true;
    }

    void space() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
    }

    const char* at_;
    const char* end_;
};

}  // namespace

std::string ApprovalFiles::UsedNonce::encodeBook(const std::vector<UsedNonce>& records) {
    // The writer's layout (two-space indents, keys sorted, ": " between key and value) is
    // written by hand while every value is plain; any other value takes the JSON writer,
    // which knows how to escape it.
    const auto isPlain = [](const auto& member) {
        return !member.second || std::all_of(member.second->begin(), member.second->end(), plain);
    };
    for (const auto& record : records) {
        const auto members = sortedMembers(record);
        if (!std::all_of(members.begin(), members.end(), isPlain)) {
            Json array = Json::array();
            for (const auto& each : records) array.push_back(each.toJson());
            return platform::writeJson(array, platform::JsonLayout::Pretty, platform::Slashes::Plain);
        }
    }
    if (records.empty()) return "[]";
    std::string text = "[";
    text.reserve(records.size() * 256);
    for (const auto& record : records) {
        text += text.size() == 1 ? "\n  {" : ",\n  {";
        bool first = true;
        for (const auto& [key, value] : sortedMembers(record)) {
            if (!value) continue;
            text += first ? "\n    \"" : ",\n    \"";
            first = false;
            text += key;
            text += "\": \"";
            text += *value;
            text += '"';
        }
        text += "\n  }";
    }
    text += "\n]";
    return text;
}

std::optional<std::vector<ApprovalFiles::UsedNonce>> ApprovalFiles::UsedNonce::decodeBook(std::string_view text) {
    if (auto book = PlainScan(text).records()) return book;
    Decoder decoder;
    if (!Json::sax_parse(text.begin(), text.end(), &decoder)) return std::nullopt;
    return std::move(decoder.records);
}

}  // namespace ApprovalCore
