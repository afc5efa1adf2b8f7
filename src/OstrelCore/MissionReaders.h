#pragma once
// How mission records are read from board.json and written back into it. Missions have two
// writers (this system and Claude, through the MCP server), so their records are read by a
// small set of lenient readers that never refuse a record for a bad field, plus a strict
// reader for the few records whose fields must all be right or the record is dropped.
//
// Writing goes the other way round: a record read from the board remembers the object it came
// from, and writing it changes only the keys whose value changed. Keys the record does not
// model, and the exact form of values it left alone, survive byte for byte.
#include "platform/Json.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace OstrelCore {

// The size limits of mission content. Lengths count user-perceived characters; the two
// byte sizes count bytes. Limits noted "published" are for the writers of mission data: no
// reader here enforces them, and content beyond them reads like any other.
namespace MissionLimits {

inline constexpr int blocks = 12;          // overview block items kept; later ones are not read
inline constexpr int blockTitle = 60;
inline constexpr int overviewNote = 120;   // published
inline constexpr int overviewBytes = 16000;  // published
inline constexpr int missionBytes = 48000;   // published
inline constexpr int shortText = 80;       // a key figure's label ("short" is a C++ keyword)
inline constexpr int textBlock = 600;
inline constexpr int calloutText = 300;
inline constexpr int series = 4;
inline constexpr int points = 120;
inline constexpr int markers = 10;
inline constexpr int markerLabel = 12;
inline constexpr int bars = 12;
inline constexpr int tableCols = 5;
inline constexpr int tableRows = 12;
inline constexpr int cell = 60;
inline constexpr int listItems = 10;
inline constexpr int funnelMin = 2;
inline constexpr int funnelMax = 6;
inline constexpr int calloutActions = 2;
inline constexpr int rowDetail = 600;
inline constexpr int rowActionLabel = 20;
inline constexpr int goal = 120;           // the action engine cuts a new mission's goal to this
inline constexpr int statusText = 160;     // published
inline constexpr int questions = 5;        // published
inline constexpr int options = 4;          // published
inline constexpr int choices = 4;          // published
inline constexpr int choiceLabel = 30;     // published

}  // namespace MissionLimits

// A key made from any text; it has no integer form.
struct AnyKey {
    std::string stringValue;

    AnyKey(std::string text) : stringValue(std::move(text)) {}  // NOLINT: any text is a key
    AnyKey(const char* text) : stringValue(text) {}             // NOLINT
    // A key is never made from a number: 0 would otherwise pass for a null text pointer.
    AnyKey(std::nullptr_t) = delete;
    template <class Number>
        requires std::is_arithmetic_v<Number>
    AnyKey(Number) = delete;
    std::optional<int> intValue() const { return std::nullopt; }
};

// One element of a list: the record when the element reads as one, else nothing. Reading a
// Lossy never fails.
template <class T>
struct Lossy {
    std::optional<T> value;

    static Lossy read(const platform::Json& json) { return Lossy{T::fromJson(json)}; }
};

// The lenient readers over one JSON object. Any value that is not an object reads as an
// object without keys.
class LenientKeys {
public:
    explicit LenientKeys(const platform::Json& object) : object_(object) {}

    // A JSON string of at least one character, kept exactly as stored (blanks included).
    std::optional<std::string> str(const AnyKey& key) const;
    // A whole number, or a number cut toward zero (14.9 reads 14, -0.5 reads 0). Absent for
    // anything else, and for a number outside the signed 64-bit range.
    std::optional<std::int64_t> integer(const AnyKey& key) const;
    // Any finite number.
    std::optional<double> number(const AnyKey& key) const;
    // Only JSON true and false count; everything else reads false.
    bool flag(const AnyKey& key) const;
    // Every element a string (empty ones included), or no list at all.
    std::vector<std::string> texts(const AnyKey& key) const;
    // The elements that read as T, in order; empty when the value is not an array.
    template <class T>
    std::vector<T> list(const AnyKey& key) const {
        std::vector<T> records;
        const platform::Json* value = member(key);
        if (!value || !value->is_array()) return records;
        for (const auto& element : *value) {
            if (auto lossy = Lossy<T>::read(element); lossy.value) records.push_back(std::move(*lossy.value));
        }
        return records;
    }
    // A nested record; absent when the value does not read as one.
    template <class T>
    std::optional<T> nested(const AnyKey& key) const {
        const platform::Json* value = member(key);
        return value ? T::fromJson(*value) : std::nullopt;
    }
    // A text matched exactly against the raw values of an enumeration.
    template <class E>
    std::optional<E> choice(const AnyKey& key, std::optional<E> (*fromString)(std::string_view)) const {
        const auto text = str(key);
        return text ? fromString(*text) : std::nullopt;
    }
    // Whether the key is present and holds null.
    bool isNull(const AnyKey& key) const;

private:
    const platform::Json* member(const AnyKey& key) const;

    const platform::Json& object_;
};

// The strict reader: a required field must be present with its JSON type, an optional one may
// be missing or null; anything else clears `ok`, which fails the whole record.
class StrictKeys {
public:
    explicit StrictKeys(const platform::Json& object) : object_(object), ok_(object.is_object()) {}
    bool ok() const { return ok_; }

    std::string requiredText(const AnyKey& key);  // the empty string is a string
    std::optional<std::string> optionalText(const AnyKey& key);
    // Any number, whole or fractional.
    double requiredNumber(const AnyKey& key);
    // A number without a fractional part that fits a signed 64-bit integer (2.0 counts as 2).
    std::optional<std::int64_t> optionalWholeNumber(const AnyKey& key);
    std::optional<bool> optionalFlag(const AnyKey& key);
    // One of an enumeration's texts, matched exactly; any other text fails the record.
    template <class E>
    std::optional<E> optionalChoice(const AnyKey& key, std::optional<E> (*fromString)(std::string_view)) {
        const auto text = optionalText(key);
        if (!text) return std::nullopt;
        auto value = fromString(*text);
        if (!value) ok_ = false;
        return value;
    }

private:
    const platform::Json* member(const AnyKey& key) const;

    const platform::Json& object_;
    bool ok_;
};

// The object a record was read from. It never takes part in a record's equality: two records
// are equal when their fields are, whatever JSON they came from.
struct StoredObject {
    platform::Json json;  // null for a record made in code

    bool operator==(const StoredObject&) const { return true; }
};

// How one field value is written as JSON.
inline platform::Json storedValue(const std::string& value) { return value; }
inline platform::Json storedValue(std::int64_t value) { return value; }
inline platform::Json storedValue(bool value) { return value; }
inline platform::Json storedValue(const std::vector<std::string>& value) { return value; }
template <class T>
auto storedValue(const T& record) -> decltype(record.toJson()) {
    return record.toJson();
}
template <class E>
    requires std::is_enum_v<E>
platform::Json storedValue(E value) {
    return toString(value);
}
template <class T>
platform::Json storedValue(const std::vector<T>& records) {
    platform::Json array = platform::Json::array();
    for (const auto& record : records) array.push_back(storedValue(record));
    return array;
}

// Writes a record as its stored form. A record made in code gets its required fields,
// the optional ones that hold a value and the lists that are not empty. A record read from the
// board starts from the object it was read from, and only a field whose value differs from
// what that object reads as is written again (or removed, when it became absent). When that
// minimal edit would not read back as the record (a field whose fallback names another field
// changed, say), every field is written out over the stored object instead.
template <class Record>
class StoredForm {
public:
    template <class Fields>
    static platform::Json write(const Record& record, const Fields& fields) {
        StoredForm edit(record, Mode::changedOnly);
        fields(edit);
        if (!edit.before_ || Record::fromJson(edit.out_) == std::optional<Record>(record)) return std::move(edit.out_);
        StoredForm full(record, Mode::everyField);
        fields(full);
        return std::move(full.out_);
    }

    // A field written under its own key.
    template <class T>
    void put(const char* key, T Record::*member) {
        const T& value = record_.*member;
        if (mode_ == Mode::changedOnly && before_ && (*before_).*member == value) return;
        place(key, value);
    }

    // A field with its own form: `value` is what to store (absent removes the key), `changed`
    // whether the field differs from what the stored object reads as.
    void putRaw(const char* key, bool changed, const std::optional<platform::Json>& value) {
        if (mode_ == Mode::changedOnly && before_ && !changed) return;
        if (value) {
            out_[key] = *value;
        } else {
            out_.erase(key);
        }
    }

    const std::optional<Record>& before() const { return before_; }

private:
    enum class Mode { changedOnly, everyField };

    StoredForm(const Record& record, Mode mode) : record_(record), mode_(mode) {
        if (record.stored.json.is_object()) {
            out_ = record.stored.json;
            before_ = Record::fromJson(out_);
        } else {
            out_ = platform::Json::object();
        }
    }

    template <class T>
    void place(const char* key, const std::optional<T>& value) {
        if (value) {
            out_[key] = storedValue(*value);
        } else {
            out_.erase(key);
        }
    }
    template <class T>
    void place(const char* key, const std::vector<T>& list) {
        // An emptied list stays as an empty array where the key was; a new record leaves it out.
        if (list.empty() && !out_.contains(key)) return;
        out_[key] = storedValue(list);
    }
    void place(const char* key, bool value) {
        // A flag that is off is left out of a new record.
        if (!value && !out_.contains(key)) return;
        out_[key] = value;
    }
    template <class T>
    void place(const char* key, const T& value) {
        out_[key] = storedValue(value);
    }

    const Record& record_;
    Mode mode_;
    platform::Json out_;
    std::optional<Record> before_;
};

}  // namespace OstrelCore
