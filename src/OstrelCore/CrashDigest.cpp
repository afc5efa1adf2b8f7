#include "OstrelCore/ClientDiagnostics.h"

#include "OstrelCore/ISO8601.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace OstrelCore {

namespace {

using platform::Json;

// Payload values of another type than expected count as absent.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> textAt(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::int64_t> numberAt(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value || !value->is_number()) return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto raw = value->get<std::uint64_t>();
        if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(raw);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    const double real = value->get<double>();
    if (!std::isfinite(real) || real < -9.2e18 || real > 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(real);
}

std::optional<std::uint64_t> unsignedAt(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value || !value->is_number()) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    if (value->is_number_integer()) return static_cast<std::uint64_t>(value->get<std::int64_t>());
    const double real = value->get<double>();
    if (!std::isfinite(real) || real < 0 || real > 1.8e19) return std::nullopt;
    return static_cast<std::uint64_t>(real);
}

const Json& emptyObject() {
    static const Json empty = Json::object();
    return empty;
}

const Json& objectAt(const Json& object, const char* key) {
    const Json* value = member(object, key);
    return value && value->is_object() ? *value : emptyObject();
}

// A list whose elements are all objects; anything else reads as an empty list.
std::vector<const Json*> objectsAt(const Json& object, const char* key) {
    std::vector<const Json*> list;
    const Json* value = member(object, key);
    if (!value || !value->is_array()) return list;
    for (const auto& element : *value) {
        if (!element.is_object()) return {};
        list.push_back(&element);
    }
    return list;
}

// Line feeds become spaces; past the limit the text is cut to that many characters and "…" added.
std::string shortened(const std::string& text, std::size_t limit) {
    std::string flat = text;
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    if (platform::characterCount(flat) <= limit) return flat;
    return platform::prefixCharacters(flat, limit) + "\u2026";
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

std::string crashDetail(const Json& meta) {
    std::vector<std::string> parts;
    std::vector<std::string> names;
    if (const auto type = numberAt(meta, "exceptionType")) names.push_back(CrashDigest::exceptionName(*type));
    if (const auto signal = numberAt(meta, "signal")) names.push_back(CrashDigest::signalName(*signal));
    parts.push_back(joined(names, "/"));
    if (const auto code = numberAt(meta, "exceptionCode"); code && *code != 0) parts.push_back("code " + std::to_string(*code));
    if (const Json* objc = member(meta, "objectiveCexceptionReason"); objc && objc->is_object()) {
        std::vector<std::string> words;
        if (const auto name = textAt(*objc, "className")) words.push_back(*name);
        if (const auto name = textAt(*objc, "exceptionName")) words.push_back(*name);
        const std::string reason = joined(words, " ");
        if (!reason.empty()) parts.push_back("objc " + reason);
    }
    if (const auto reason = textAt(meta, "terminationReason"); reason && !reason->empty())
        parts.push_back("reason " + shortened(*reason, 160));
    if (const auto region = textAt(meta, "virtualMemoryRegionInfo"); region && !region->empty())
        parts.push_back("vm " + shortened(*region, 80));
    std::vector<std::string> present;
    for (auto& part : parts)
        if (!part.empty()) present.push_back(std::move(part));
    return joined(present, " ");
}

std::string measured(const Json& meta, const char* key, const std::string& with, const std::string& without) {
    const auto value = textAt(meta, key);
    return value ? with + *value : without;
}

}  // namespace

Json ClientDiagnostics::toJson() const {
    Json json = {{"events", events}, {"exits", exits}, {"updatedAt", updatedAt}};
    if (exitsPeriod) json["exitsPeriod"] = *exitsPeriod;
    if (peakMemory) json["peakMemory"] = *peakMemory;
    return json;
}

std::optional<ClientDiagnostics> ClientDiagnostics::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    ClientDiagnostics record;
    const Json* events = member(json, "events");
    const Json* exits = member(json, "exits");
    const Json* updatedAt = member(json, "updatedAt");
    if (!events || !events->is_array() || !exits || !exits->is_object() || !updatedAt || !updatedAt->is_string())
        return std::nullopt;
    for (const auto& line : *events) {
        if (!line.is_string()) return std::nullopt;
        record.events.push_back(line.get<std::string>());
    }
    for (const auto& [key, count] : exits->items()) {
        if (!count.is_number_integer()) return std::nullopt;
        record.exits[key] = count.get<std::int64_t>();
    }
    record.updatedAt = updatedAt->get<std::string>();
    for (auto [key, field] : {std::pair{"exitsPeriod", &record.exitsPeriod}, std::pair{"peakMemory", &record.peakMemory}}) {
        const Json* value = member(json, key);
        if (!value || value->is_null()) continue;
        if (!value->is_string()) return std::nullopt;
        *field = value->get<std::string>();
    }
    return record;
}

namespace CrashDigest {

std::string exceptionName(std::int64_t number) {
    switch (number) {
        case 1: return "EXC_BAD_ACCESS";
        case 2: return "EXC_BAD_INSTRUCTION";
        case 3: return "EXC_ARITHMETIC";
        case 4: return "EXC_EMULATION";
        case 5: return "EXC_SOFTWARE";
        case 6: return "EXC_BREAKPOINT";
        case 10: return "EXC_CRASH";
        case 11: return "EXC_RESOURCE";
        case 12: return "EXC_GUARD";
        case 13: return "EXC_CORPSE_NOTIFY";
        default: return "EXC_" + std::to_string(number);
    }
}

std::string signalName(std::int64_t number) {
    switch (number) {
        case 4: return "SIGILL";
        case 5: return "SIGTRAP";
        case 6: return "SIGABRT";
        case 8: return "SIGFPE";
        case 9: return "SIGKILL";
        case 10: return "SIGBUS";
        case 11: return "SIGSEGV";
        case 13: return "SIGPIPE";
        default: return "SIG" + std::to_string(number);
    }
}

std::vector<std::string> frames(const Json& diagnostic) {
    constexpr std::size_t most = 8;
    std::vector<std::string> out;
    const auto stacks = objectsAt(objectAt(diagnostic, "callStackTree"), "callStacks");
    if (stacks.empty()) return out;
    const Json* stack = stacks.front();
    for (const Json* candidate : stacks) {
        const Json* attributed = member(*candidate, "threadAttributed");
        if (attributed && attributed->is_boolean() && attributed->get<bool>()) {
            stack = candidate;
            break;
        }
    }
    auto level = objectsAt(*stack, "callStackRootFrames");
    while (!level.empty() && out.size() < most) {
        const Json& frame = *level.front();
        std::string text = textAt(frame, "binaryName").value_or("?");
        if (const auto offset = unsignedAt(frame, "offsetIntoBinaryTextSegment")) {
            char hex[32];
            std::snprintf(hex, sizeof hex, "+0x%llx", static_cast<unsigned long long>(*offset));
            text += hex;
        }
        out.push_back(std::move(text));
        level = objectsAt(frame, "subFrames");
    }
    return out;
}

std::string line(const std::string& time, const std::string& kind, const Json& metaData, const std::string& detail,
                 const std::vector<std::string>& frameTexts) {
    std::string text = (time.empty() ? "?" : time) + " " + kind + " ";
    if (const auto version = textAt(metaData, "appVersion")) {
        text += *version;
        if (const auto build = textAt(metaData, "appBuildVersion")) text += "(" + *build + ")";
    } else {
        text += "?";
    }
    if (!detail.empty()) text += " " + detail;
    if (!frameTexts.empty()) text += " \u00B7 " + joined(frameTexts, " < ");
    return text;
}

std::vector<std::string> events(const Json& payload) {
    const std::string time = textAt(payload, "timeStampEnd").value_or(textAt(payload, "timeStampBegin").value_or(""));
    struct Kind {
        const char* list;
        const char* name;
        std::string (*detail)(const Json& meta);
    };
    static const Kind kinds[] = {
        {"crashDiagnostics", "crash", crashDetail},
        {"hangDiagnostics", "hang",
         [](const Json& m) { return measured(m, "hangDuration", "main thread blocked ", "main thread blocked"); }},
        {"cpuExceptionDiagnostics", "cpu",
         [](const Json& m) { return measured(m, "totalCPUTime", "cpu ", "cpu limit"); }},
        {"diskWriteExceptionDiagnostics", "disk",
         [](const Json& m) { return measured(m, "writesCaused", "writes ", "disk writes"); }},
        {"appLaunchDiagnostics", "launch",
         [](const Json& m) { return measured(m, "launchDuration", "slow launch ", "slow launch"); }},
    };
    std::vector<std::string> out;
    for (const Kind& kind : kinds) {
        for (const Json* diagnostic : objectsAt(payload, kind.list)) {
            const Json& meta = objectAt(*diagnostic, "diagnosticMetaData");
            out.push_back(line(time, kind.name, meta, kind.detail(meta), frames(*diagnostic)));
        }
    }
    return out;
}

std::map<std::string, std::int64_t> exits(const Json& payload) {
    std::map<std::string, std::int64_t> out;
    const Json* data = member(payload, "applicationExitMetrics");
    if (!data || !data->is_object()) return out;
    static const std::string prefix = "cumulative";
    static const std::string suffix = "ExitCount";
    for (auto [context, key] : {std::pair{"foreground", "foregroundExitData"}, std::pair{"background", "backgroundExitData"}}) {
        const Json* counts = member(*data, key);
        if (!counts || !counts->is_object()) continue;
        for (const auto& [name, value] : counts->items()) {
            if (name.size() < prefix.size() + suffix.size() || !platform::startsWith(name, prefix) ||
                !platform::endsWith(name, suffix))
                continue;
            const auto count = numberAt(*counts, name.c_str());
            if (!count || *count < 1) continue;
            std::string reason = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
            if (reason.empty() || reason == "NormalApp") continue;
            // Only the first character is lower-cased: "XYZLimit" reads "xYZLimit".
            const std::u32string scalars = platform::scalars(reason);
            reason = platform::lowercased(platform::utf8(scalars.front())) + platform::utf8(scalars.substr(1));
            out[std::string(context) + "." + reason] = *count;
        }
    }
    return out;
}

std::optional<std::string> period(const Json& payload) {
    const auto begin = textAt(payload, "timeStampBegin");
    const auto end = textAt(payload, "timeStampEnd");
    if (!begin || !end) return std::nullopt;
    return *begin + " \u2013 " + *end;
}

std::optional<std::string> peakMemory(const Json& payload) {
    const Json* value = member(objectAt(payload, "memoryMetrics"), "peakMemoryUsage");
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    if (!value->is_number()) return std::nullopt;
    if (value->is_number_float()) {
        const double real = value->get<double>();
        if (std::isfinite(real) && real == std::trunc(real) && std::fabs(real) < 9e15)
            return std::to_string(static_cast<std::int64_t>(real));
    }
    return value->dump();
}

ClientDiagnostics merge(const ClientDiagnostics& current, const std::vector<std::string>& lines,
                        const std::optional<Json>& metric, platform::TimePoint now) {
    ClientDiagnostics next = current;
    std::vector<std::string> fresh;
    for (const auto& candidate : lines)
        if (std::find(current.events.begin(), current.events.end(), candidate) == current.events.end())
            fresh.push_back(candidate);
    next.events.assign(fresh.rbegin(), fresh.rend());
    next.events.insert(next.events.end(), current.events.begin(), current.events.end());
    if (next.events.size() > keepEvents) next.events.resize(keepEvents);
    if (metric) {
        next.exits = exits(*metric);
        next.exitsPeriod = period(*metric);
        next.peakMemory = peakMemory(*metric);
    }
    if (next.events != current.events || next.exits != current.exits || next.exitsPeriod != current.exitsPeriod ||
        next.peakMemory != current.peakMemory)
        next.updatedAt = ISO8601::now(now);
    return next;
}

}  // namespace CrashDigest

}  // namespace OstrelCore
