#include "ApprovalCore/RuleSplice.h"

namespace ApprovalCore::RuleSplice {

namespace {

using StrictJSON::Plain;
using StrictJSON::sameText;

const StrictJSON::Member* findMember(const StrictJSON::Object& object, const std::string& key) {
    for (const auto& member : object.members) {
        if (sameText(member.key, key)) return &member;
    }
    return nullptr;
}

Plain* findPlainMember(Plain& object, const std::string& key) {
    for (auto& [name, value] : object.members) {
        if (sameText(name, key)) return &value;
    }
    return nullptr;
}

bool hasLineFeed(std::string_view bytes, std::int64_t from, std::int64_t to) {
    if (to <= from) return false;
    return bytes.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)).find('\n') != std::string_view::npos;
}

bool isMultiLine(std::string_view bytes, const StrictJSON::Object& object) {
    if (object.members.empty()) return hasLineFeed(bytes, object.open, object.close);
    return hasLineFeed(bytes, object.open, object.members.back().keyStart);
}

bool isMultiLine(std::string_view bytes, const StrictJSON::Array& array) {
    if (array.elements.empty()) return hasLineFeed(bytes, array.open, array.close);
    return hasLineFeed(bytes, array.open, array.elements.back().start);
}

std::string spliced(std::string_view bytes, std::int64_t at, const std::string& piece) {
    std::string out(bytes.substr(0, static_cast<size_t>(at)));
    out += piece;
    out += bytes.substr(static_cast<size_t>(at));
    return out;
}

// Where and what to insert to add member `piece` to an object, following its own layout.
std::string addMember(std::string_view bytes, const StrictJSON::Object& object, const std::string& piece,
                      const std::string& newline, const std::string& unit) {
    const bool multiLine = isMultiLine(bytes, object);
    if (!object.members.empty()) {
        const auto& last = object.members.back();
        const std::string glue = multiLine ? "," + newline + lineIndent(bytes, last.keyStart) : ", ";
        return spliced(bytes, last.value.end, glue + piece);
    }
    const std::string lead = multiLine ? newline + lineIndent(bytes, object.open) + unit : "";
    return spliced(bytes, object.open + 1, lead + piece);
}

const StrictJSON::Array* listOf(const StrictJSON::Value& value, const std::vector<std::string>& keys) {
    const auto* top = value.object();
    if (!top) return nullptr;
    const auto* first = findMember(*top, keys[0]);
    if (!first || !first->value.object()) return nullptr;
    const auto* second = findMember(*first->value.object(), keys[1]);
    if (!second) return nullptr;
    return second->value.array();
}

bool isRule(const StrictJSON::Value& element, std::string_view rule) {
    const auto* text = element.string();
    return text && sameText(text->text, rule);
}

}  // namespace

std::optional<std::vector<std::string>> sectionKeys(std::string_view section) {
    std::vector<std::string> parts;
    size_t from = 0;
    while (from <= section.size()) {
        const auto dot = section.find('.', from);
        const auto part = section.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from);
        if (!part.empty()) parts.emplace_back(part);
        if (dot == std::string_view::npos) break;
        from = dot + 1;
    }
    if (parts.size() != 2) return std::nullopt;
    return parts;
}

std::string lineIndent(std::string_view bytes, std::int64_t at) {
    const auto limit = static_cast<size_t>(std::min<std::int64_t>(at, static_cast<std::int64_t>(bytes.size())));
    const auto feed = limit == 0 ? std::string_view::npos : bytes.rfind('\n', limit - 1);
    size_t start = feed == std::string_view::npos ? 0 : feed + 1;
    size_t end = start;
    while (end < bytes.size() && (bytes[end] == ' ' || bytes[end] == '\t')) ++end;
    return std::string(bytes.substr(start, end - start));
}

RuleInsert insert(std::string_view rule, std::string_view section, std::string_view bytes) {
    const auto keys = sectionKeys(section);
    if (!keys) return RuleInsert::refused("unknown section");
    StrictJSON::Value document;
    try {
        document = StrictJSON::parse(bytes);
    } catch (const StrictJSON::ParseError& error) {
        return RuleInsert::refused("Quellit can't read the file as plain JSON (" + error.description() + ")");
    }
    const auto* top = document.object();
    if (!top) return RuleInsert::refused("the settings file is not a JSON object");

    const std::string ruleLiteral = StrictJSON::literal(rule);
    const std::string newline = bytes.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    std::string unit = top->members.empty() ? "" : lineIndent(bytes, top->members.front().keyStart);
    if (unit.empty()) unit = "  ";
    const std::string k0 = StrictJSON::literal((*keys)[0]);
    const std::string k1 = StrictJSON::literal((*keys)[1]);

    std::string result;
    const auto* outer = findMember(*top, (*keys)[0]);
    if (!outer) {
        result = addMember(bytes, *top, k0 + ": {" + k1 + ": [" + ruleLiteral + "]}", newline, unit);
    } else if (!outer->value.object()) {
        return RuleInsert::refused("“" + (*keys)[0] + "” is not an object in this file");
    } else {
        const auto& inner = *outer->value.object();
        const auto* list = findMember(inner, (*keys)[1]);
        if (!list) {
            result = addMember(bytes, inner, k1 + ": [" + ruleLiteral + "]", newline, unit);
        } else if (!list->value.array()) {
            return RuleInsert::refused("“" + std::string(section) + "” is not a list in this file");
        } else {
            const auto& array = *list->value.array();
            for (const auto& element : array.elements) {
                if (isRule(element, rule)) return RuleInsert::already();
            }
            if (array.elements.empty()) {
                result = spliced(bytes, array.open + 1, ruleLiteral);
            } else {
                const auto& last = array.elements.back();
                const std::string glue =
                    isMultiLine(bytes, array) ? "," + newline + lineIndent(bytes, last.start) : ", ";
                result = spliced(bytes, last.end, glue + ruleLiteral);
            }
        }
    }

    const RuleInsert untouched = RuleInsert::refused("Quellit could not add it without touching other lines");
    const auto wanted = expected(document.plain(), *keys, rule);
    try {
        if (!wanted || !(StrictJSON::parse(result).plain() == *wanted)) return untouched;
    } catch (const StrictJSON::ParseError&) {
        return untouched;
    }
    return RuleInsert::text(std::move(result));
}

std::optional<Plain> expected(const Plain& document, const std::vector<std::string>& keys, std::string_view rule) {
    if (document.kind != Plain::Kind::object || keys.size() != 2) return std::nullopt;
    Plain out = document;
    Plain* outer = findPlainMember(out, keys[0]);
    if (!outer) {
        out.members.emplace_back(keys[0], Plain::object({{keys[1], Plain::array({Plain::string(std::string(rule))})}}));
        return out;
    }
    if (outer->kind != Plain::Kind::object) return std::nullopt;
    Plain* list = findPlainMember(*outer, keys[1]);
    if (!list) {
        outer->members.emplace_back(keys[1], Plain::array({Plain::string(std::string(rule))}));
        return out;
    }
    if (list->kind != Plain::Kind::array) return std::nullopt;
    list->elements.push_back(Plain::string(std::string(rule)));
    return out;
}

std::optional<Plain> removing(const Plain& document, const std::vector<std::string>& keys, std::string_view rule) {
    if (document.kind != Plain::Kind::object || keys.size() != 2) return std::nullopt;
    Plain out = document;
    Plain* outer = findPlainMember(out, keys[0]);
    if (!outer || outer->kind != Plain::Kind::object) return std::nullopt;
    Plain* list = findPlainMember(*outer, keys[1]);
    if (!list || list->kind != Plain::Kind::array) return std::nullopt;
    for (auto it = list->elements.begin(); it != list->elements.end(); ++it) {
        if (it->kind == Plain::Kind::string && sameText(it->text, rule)) {
            list->elements.erase(it);
            return out;
        }
    }
    return std::nullopt;
}

int count(std::string_view rule, const StrictJSON::Value& value, std::string_view section) {
    const auto keys = sectionKeys(section);
    if (!keys) return 0;
    const auto* list = listOf(value, *keys);
    if (!list) return 0;
    int found = 0;
    for (const auto& element : list->elements) found += isRule(element, rule) ? 1 : 0;
    return found;
}

std::optional<std::string> remove(std::string_view rule, std::string_view section, std::string_view bytes) {
    const auto keys = sectionKeys(section);
    if (!keys) return std::nullopt;
    StrictJSON::Value document;
    try {
        document = StrictJSON::parse(bytes);
    } catch (const StrictJSON::ParseError&) {
        return std::nullopt;
    }
    const auto* list = listOf(document, *keys);
    if (!list) return std::nullopt;
    std::optional<size_t> index;
    for (size_t i = 0; i < list->elements.size(); ++i) {
        if (!isRule(list->elements[i], rule)) continue;
        if (index) return std::nullopt;  // present more than once
        index = i;
    }
    if (!index) return std::nullopt;

    const auto& elements = list->elements;
    std::int64_t from = 0;
    std::int64_t to = 0;
    if (elements.size() == 1) {
        from = elements[0].start;
        to = elements[0].end;
    } else if (*index == 0) {
        from = elements[0].start;
        to = elements[1].start;
    } else {
        from = elements[*index - 1].end;
        to = elements[*index].end;
    }
    std::string result(bytes.substr(0, static_cast<size_t>(from)));
    result += bytes.substr(static_cast<size_t>(to));

    const auto wanted = removing(document.plain(), *keys, rule);
    try {
        if (!wanted || !(StrictJSON::parse(result).plain() == *wanted)) return std::nullopt;
    } catch (const StrictJSON::ParseError&) {
        return std::nullopt;
    }
    return result;
}

}  // namespace ApprovalCore::RuleSplice
