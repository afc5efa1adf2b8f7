#include "ApprovalCore/PassRecord.h"

#include <array>

namespace ApprovalCore {

namespace {

// Reads every named key as a required text; absent when one is missing or not a text.
template <std::size_t N>
std::optional<std::array<std::string, N>> texts(const platform::Json& json, const char* const (&keys)[N]) {
    if (!json.is_object()) return std::nullopt;
    std::array<std::string, N> values;
    for (std::size_t i = 0; i < N; ++i) {
        auto value = platform::stringMember(json, keys[i]);
        if (!value) return std::nullopt;
        values[i] = std::move(*value);
    }
    return values;
}

}  // namespace

platform::Json PassRecord::toJson() const {
    return {{"id", id},         {"text", text},           {"payload", payload}, {"signature", signature},
            {"deviceId", deviceId}, {"activatedAt", activatedAt}, {"topic", topic},     {"until", until}};
}

std::optional<PassRecord> PassRecord::fromJson(const platform::Json& json) {
    static const char* const keys[] = {"id", "text", "payload", "signature", "deviceId", "activatedAt", "topic", "until"};
    auto v = texts(json, keys);
    if (!v) return std::nullopt;
    auto& f = *v;
    return PassRecord{std::move(f[0]), std::move(f[1]), std::move(f[2]), std::move(f[3]),
                      std::move(f[4]), std::move(f[5]), std::move(f[6]), std::move(f[7])};
}

platform::Json PassEnd::toJson() const { return {{"id", id}, {"at", at}, {"why", why}}; }

std::optional<PassEnd> PassEnd::fromJson(const platform::Json& json) {
    static const char* const keys[] = {"id", "at", "why"};
    auto v = texts(json, keys);
    if (!v) return std::nullopt;
    return PassEnd{std::move((*v)[0]), std::move((*v)[1]), std::move((*v)[2])};
}

platform::Json PassRun::toJson() const { return {{"topic", topic}, {"kind", kind}, {"startedAt", startedAt}}; }

std::optional<PassRun> PassRun::fromJson(const platform::Json& json) {
    static const char* const keys[] = {"topic", "kind", "startedAt"};
    auto v = texts(json, keys);
    if (!v) return std::nullopt;
    return PassRun{std::move((*v)[0]), std::move((*v)[1]), std::move((*v)[2])};
}

}  // namespace ApprovalCore
