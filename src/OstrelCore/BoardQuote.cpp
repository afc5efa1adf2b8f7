#include "OstrelCore/BoardQuote.h"

#include "OstrelCore/JsonRead.h"

#include <functional>

namespace OstrelCore {

using platform::Json;

BoardQuote BoardQuote::line(std::string text) {
    BoardQuote quote;
    quote.text = std::move(text);
    quote.src = "line";
    return quote;
}

std::optional<BoardQuote> BoardQuote::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    BoardQuote quote;
    auto text = JsonRead::strictText(json, "text", ok);
    if (!text) return std::nullopt;
    quote.text = std::move(*text);
    quote.of = JsonRead::strictText(json, "of", ok);
    quote.range = JsonRead::strictIntegers(json, "range", ok);
    quote.note = JsonRead::strictText(json, "note", ok);
    quote.src = JsonRead::strictText(json, "src", ok);
    if (!ok) return std::nullopt;
    return quote;
}

Json BoardQuote::toJson() const {
    Json json = {{"text", text}};
    if (of) json["of"] = *of;
    if (range) json["range"] = *range;
    if (note && !note->empty()) json["note"] = *note;
    if (src) json["src"] = *src;
    return json;
}

platform::OrderedJson BoardQuote::encode() const {
    platform::OrderedJson json = platform::OrderedJson::object();
    if (of) json["of"] = *of;
    json["text"] = text;
    if (range) json["range"] = *range;
    if (note) json["note"] = *note;
    if (src) json["src"] = *src;
    return json;
}

}  // namespace OstrelCore

std::size_t std::hash<OstrelCore::BoardQuote>::operator()(const OstrelCore::BoardQuote& quote) const noexcept {
    std::size_t seed = std::hash<std::string>{}(quote.text);
    const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::optional<std::string>>{}(quote.of));
    mix(quote.range.has_value());
    if (quote.range) {
        for (auto number : *quote.range) mix(std::hash<std::int64_t>{}(number));
    }
    mix(std::hash<std::optional<std::string>>{}(quote.note));
    mix(std::hash<std::optional<std::string>>{}(quote.src));
    return seed;
}
