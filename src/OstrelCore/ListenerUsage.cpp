#include "OstrelCore/ListenerUsage.h"

#include "OstrelCore/WatcherBeat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace OstrelCore {
namespace {

const platform::Json& member(const platform::Json& object, const char* key) {
    static const platform::Json none;
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

// Whole numbers are written whole, so a percentage of 42 reads "42", not "42.0".
platform::Json number(double value) {
    constexpr double wholeLimit = 9007199254740992.0;  // 2^53: beyond it doubles hold no fractions anyway
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < wholeLimit) {
        return static_cast<int64_t>(value);
    }
    return value;
}

}  // namespace

platform::Json ListenerUsage::Limit::toJson() const {
    return {{"p", number(percent)}, {"r", platform::stampMillis(resetsAt)}};
}

std::optional<ListenerUsage::Limit> ListenerUsage::Limit::fromJson(const platform::Json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto& p = member(value, "p");
    if (!p.is_number()) return std::nullopt;
    const double percent = p.get<double>();
    if (!std::isfinite(percent) || percent < 0) return std::nullopt;
    const auto resetsAt = WatcherBeat::date(member(value, "r"));
    if (!resetsAt) return std::nullopt;
    return Limit{percent, *resetsAt};
}

platform::Json ListenerUsage::toJson() const {
    platform::Json object = {{"at", platform::stampMillis(capturedAt)}};
    if (fiveHour) object["fiveHour"] = fiveHour->toJson();
    if (sevenDay) object["sevenDay"] = sevenDay->toJson();
    if (!models.empty()) {
        platform::Json list = platform::Json::array();
        for (const auto& model : models) list.push_back({{"name", model.name}, {"limit", model.limit.toJson()}});
        object["models"] = std::move(list);
    }
    return object;
}

std::optional<ListenerUsage> ListenerUsage::fromJson(const platform::Json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto capturedAt = WatcherBeat::date(member(value, "at"));
    if (!capturedAt) return std::nullopt;

    ListenerUsage usage;
    usage.capturedAt = *capturedAt;
    const auto& models = member(value, "models");
    const bool allObjects = models.is_array() && std::all_of(models.begin(), models.end(), [](const auto& element) {
                                return element.is_object();
                            });
    if (allObjects) {
        for (const auto& element : models) {
            const auto& name = member(element, "name");
            if (!name.is_string() || name.get_ref<const std::string&>().empty()) continue;
            const auto limit = Limit::fromJson(member(element, "limit"));
            if (!limit) continue;
            usage.models.push_back({name.get<std::string>(), *limit});
        }
    }
    usage.fiveHour = Limit::fromJson(member(value, "fiveHour"));
    usage.sevenDay = Limit::fromJson(member(value, "sevenDay"));
    if (!usage.fiveHour && !usage.sevenDay) return std::nullopt;
    return usage;
}

bool ListenerUsage::isFresh(platform::TimePoint now) const {
    return std::fabs(platform::secondsBetween(capturedAt, now)) < fresh;
}

}  // namespace OstrelCore
