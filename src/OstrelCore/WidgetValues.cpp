#include "OstrelCore/WidgetValues.h"

#include "platform/Text.h"

namespace OstrelCore {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

namespace WidgetLinks {

std::optional<Url> url(std::string_view text) {
    const std::string trimmed = platform::trimWhitespaceAndNewlines(text);
    if (trimmed.empty() || platform::characterCount(trimmed) > 2048) return std::nullopt;
    for (char32_t c : platform::scalars(trimmed)) {
        if (platform::isWhitespaceOrNewline(c) || platform::isControl(c) || platform::isFormat(c)) return std::nullopt;
    }
    auto parsed = Url::parse(trimmed);
    if (!parsed) return std::nullopt;
    const std::string scheme = platform::lowercased(parsed->scheme);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    if (!parsed->host || parsed->host->empty() || parsed->hasUser || parsed->hasPassword) return std::nullopt;
    return parsed;
}

std::string host(std::string_view text) {
    const auto parsed = Url::parse(text);
    if (!parsed || !parsed->host || parsed->host->empty()) return "";
    std::string shown = *parsed->host;
    if (shown.find(':') != std::string::npos) shown = "[" + shown + "]";
    if (platform::startsWith(shown, "www.")) return shown.substr(4);
    if (parsed->port) return shown + ":" + std::to_string(*parsed->port);
    return shown;
}

}  // namespace WidgetLinks

namespace WidgetAttachmentRef {

std::optional<std::int64_t> index(const std::optional<std::string>& reference) {
    static constexpr std::string_view prefix = "att:";
    if (!reference || !platform::startsWith(*reference, prefix)) return std::nullopt;
    std::string_view number = std::string_view(*reference).substr(prefix.size());
    bool negative = false;
    if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    if (number.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : number) {
        if (!isDigit(c)) return std::nullopt;
        // Anything past 99 is refused, so the value need not grow beyond that.
        if (value <= 99) value = value * 10 + (c - '0');
    }
    if (negative || value < 1 || value > 99) return std::nullopt;
    return value - 1;
}

}  // namespace WidgetAttachmentRef

}  // namespace OstrelCore
