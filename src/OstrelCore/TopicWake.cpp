#include "OstrelCore/TopicWake.h"

#include "OstrelCore/ISO8601.h"
#include "OstrelCore/JsonRead.h"

#include <algorithm>

namespace OstrelCore {

std::optional<TopicWake> TopicWake::fromJson(const platform::Json& json) {
    auto at = JsonRead::text(json, "at");
    if (!at) return std::nullopt;
    return TopicWake{std::move(*at),
                     JsonRead::text(json, "label"),
                     JsonRead::text(json, "reason"),
                     JsonRead::text(json, "block"),
                     JsonRead::text(json, "of"),
                     JsonRead::text(json, "msg")};
}

namespace Wake {

platform::Json entry(const std::string& at, const std::optional<std::string>& label, const std::string& now,
                     const std::string& block, const std::optional<std::string>& of, const std::string& msg,
                     const std::string& reason) {
    const auto start = ISO8601::date(now).value_or(platform::Clock::now());
    const auto requested = ISO8601::date(at).value_or(start);
    const auto when = std::clamp(requested, start, platform::addSeconds(start, maxSeconds));
    platform::Json wake = {{"at", ISO8601::now(when)}, {"block", block}, {"msg", msg}, {"reason", reason}};
    if (label && !label->empty()) wake["label"] = *label;
    if (of) wake["of"] = *of;
    return wake;
}

}  // namespace Wake

}  // namespace OstrelCore
