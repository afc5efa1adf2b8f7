// The book of used approvals read straight from its text into records. Every approval spent
// reads the book twice (before and under its lock) and the book keeps a week of approvals, so
// building the whole JSON tree first would cost more than checking the signature.
#include "ApprovalCore/ApprovalFiles.h"

#include <array>
#include <cstddef>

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

}  // namespace

std::optional<std::vector<ApprovalFiles::UsedNonce>> ApprovalFiles::UsedNonce::decodeBook(std::string_view text) {
    Decoder decoder;
    if (!Json::sax_parse(text.begin(), text.end(), &decoder)) return std::nullopt;
    return std::move(decoder.records);
}

}  // namespace ApprovalCore
