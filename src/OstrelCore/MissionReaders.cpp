#include "OstrelCore/MissionReaders.h"

#include "OstrelCore/JSONValue.h"
#include "OstrelCore/JsonRead.h"

#include <cmath>

namespace OstrelCore {

using platform::Json;

namespace {

const Json* memberOf(const Json& object, const std::string& key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

}  // namespace

const Json* LenientKeys::member(const AnyKey& key) const { return memberOf(object_, key.stringValue); }

// Texts and whole numbers follow the rules of message blocks, so that a block and the mission
// around it never disagree on one value.
std::optional<std::string> LenientKeys::str(const AnyKey& key) const { return BKey::s(object_, key.stringValue); }

// A value beyond 64 bits reads as absent rather than clamped, so a wild number never poses as a
// real count.
std::optional<std::int64_t> LenientKeys::integer(const AnyKey& key) const { return BKey::i(object_, key.stringValue); }

std::optional<double> LenientKeys::number(const AnyKey& key) const {
    const Json* value = member(key);
    if (!value || !value->is_number()) return std::nullopt;
    const double number = value->get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

bool LenientKeys::flag(const AnyKey& key) const {
    const Json* value = member(key);
    return value && value->is_boolean() && value->get<bool>();
}

std::vector<std::string> LenientKeys::texts(const AnyKey& key) const {
    std::vector<std::string> list;
    const Json* value = member(key);
    if (!value || !value->is_array()) return list;
    for (const auto& element : *value) {
        if (!element.is_string()) return {};
        list.push_back(element.get<std::string>());
    }
    return list;
}

bool LenientKeys::isNull(const AnyKey& key) const {
    if (!object_.is_object()) return false;
    const auto found = object_.find(key.stringValue);
    return found != object_.end() && found->is_null();
}

const Json* StrictKeys::member(const AnyKey& key) const { return ok_ ? memberOf(object_, key.stringValue) : nullptr; }

std::string StrictKeys::requiredText(const AnyKey& key) {
    const Json* value = member(key);
    if (!value || !value->is_string()) {
        ok_ = false;
        return {};
    }
    return value->get<std::string>();
}

std::optional<std::string> StrictKeys::optionalText(const AnyKey& key) {
    const Json* value = member(key);
    if (!value) return std::nullopt;
    if (!value->is_string()) {
        ok_ = false;
        return std::nullopt;
    }
    return value->get<std::string>();
}

double StrictKeys::requiredNumber(const AnyKey& key) {
    const Json* value = member(key);
    if (!value || !value->is_number()) {
        ok_ = false;
        return 0;
    }
    return value->get<double>();
}

std::optional<std::int64_t> StrictKeys::optionalWholeNumber(const AnyKey& key) {
    const Json* value = member(key);
    if (!value) return std::nullopt;
    auto whole = JsonRead::wholeNumber(*value);
    if (!whole) ok_ = false;
    return whole;
}

std::optional<bool> StrictKeys::optionalFlag(const AnyKey& key) {
    const Json* value = member(key);
    if (!value) return std::nullopt;
    if (!value->is_boolean()) {
        ok_ = false;
        return std::nullopt;
    }
    return value->get<bool>();
}

}  // namespace OstrelCore
