#include "OstrelCore/BoardViews.h"

#include "OstrelCore/BoardItem.h"
#include "platform/Text.h"

namespace OstrelCore {
namespace BoardViews {
namespace {

std::optional<int> decimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::optional<std::string> cleanDay(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string day = platform::trimHorizontalWhitespace(*text);
    if (day.size() != 10 || day[4] != '-' || day[7] != '-') return std::nullopt;
    const auto year = decimal(std::string_view(day).substr(0, 4));
    const auto month = decimal(std::string_view(day).substr(5, 2));
    const auto dayOfMonth = decimal(std::string_view(day).substr(8, 2));
    if (!year || !month || !dayOfMonth || *year < 2001 || *month < 1 || *month > 12 || *dayOfMonth < 1 ||
        *dayOfMonth > 31) {
        return std::nullopt;
    }
    return day;
}

std::optional<std::string> cleanProject(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::u32string joined;
    bool pendingSpace = false;
    for (char32_t c : platform::scalars(*text)) {
        if (platform::isWhitespaceOrNewline(c)) {
            pendingSpace = !joined.empty();
            continue;
        }
        if (pendingSpace) joined += U' ';
        pendingSpace = false;
        joined += c;
    }
    if (joined.empty()) return std::nullopt;
    return platform::utf8(joined);
}

}  // namespace BoardViews

}  // namespace OstrelCore
