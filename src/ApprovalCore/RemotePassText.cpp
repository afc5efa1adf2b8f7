#include "ApprovalCore/RemotePassText.h"

#include "ApprovalCore/ApprovalError.h"
#include "platform/Text.h"

#include <algorithm>

namespace ApprovalCore {
namespace {

using platform::startsWith;

constexpr std::string_view foldersHeader = "--- folders ---";
constexpr std::string_view pinsHeader = "--- pins ---";
constexpr std::string_view allowsHeader = "--- allows ---";
constexpr std::string_view sectionMark = "--- ";
constexpr std::string_view sessionPrefix = "session ";
constexpr std::string_view runsPrefix = "runs for topic ";
constexpr std::string_view pinSeparator = " sha256=";

// The key words of lines 2 to 13, in their order.
constexpr std::array<std::string_view, 12> keys = {"template", "title",   "topic", "asked",  "for",    "subagents",
                                                   "from",     "until",   "ends",  "review", "params", "home"};

[[noreturn]] void refuse(const std::string& sentence) { throw ApprovalError::refused(sentence); }

bool isPassCharacter(char32_t c) { return c == U'\n' || (c >= 0x20 && c <= 0x7E); }

std::vector<RemotePassText::Param> parseParams(const std::string& value) {
    std::vector<RemotePassText::Param> params;
    if (value.empty()) return params;
    size_t from = 0;
    while (true) {
        const auto cut = value.find("; ", from);
        const std::string item = value.substr(from, cut == std::string::npos ? std::string::npos : cut - from);
        const auto equals = item.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == item.size()) {
            refuse("the parameters are not name=value");
        }
        params.push_back({item.substr(0, equals), item.substr(equals + 1)});
        if (cut == std::string::npos) break;
        from = cut + 2;
    }
    return params;
}

}  // namespace

std::string RemotePassText::Binding::line() const {
    return kind == Kind::session ? std::string(sessionPrefix) + value : std::string(runsPrefix) + value;
}

std::string toString(RemotePassText::Ends ends) {
    switch (ends) {
        case RemotePassText::Ends::task: return "task";
        case RemotePassText::Ends::hours: return "hours";
        case RemotePassText::Ends::standing: return "standing";
    }
    return "task";
}

std::optional<RemotePassText::Ends> passEndsFromString(std::string_view raw) {
    if (raw == "task") return RemotePassText::Ends::task;
    if (raw == "hours") return RemotePassText::Ends::hours;
    if (raw == "standing") return RemotePassText::Ends::standing;
    return std::nullopt;
}

std::string RemotePassText::text() const {
    std::string paramsValue;
    for (const auto& param : params) {
        if (!paramsValue.empty()) paramsValue += "; ";
        paramsValue += param.key + "=" + param.value;
    }
    std::vector<std::string> lines = {
        std::string(TaskPass::header),
        "template: " + templateId,
        "title: " + title,
        "topic: " + topic,
        "asked: " + asked,
        "for: " + binding.line(),
        std::string("subagents: ") + (subagents ? "yes" : "no"),
        "from: " + from,
        "until: " + until,
        "ends: " + toString(ends),
        "review: " + review,
        "params: " + paramsValue,
        "home: " + home,
        std::string(foldersHeader),
    };
    for (const auto& folder : folders) lines.push_back(folder.key + "=" + folder.path);
    lines.emplace_back(pinsHeader);
    for (const auto& pin : pins) lines.push_back(pin.path + std::string(pinSeparator) + pin.sha256);
    lines.emplace_back(allowsHeader);
    for (const auto& allow : allows) lines.push_back(allow);

    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) joined += (i == 0 ? "" : "\n") + lines[i];
    return joined;
}

RemotePassText RemotePassText::parse(std::string_view text) {
    // The cap comes first, so every later step works on a bounded text.
    if (platform::characterCount(text) > TaskPass::maxChars) {
        refuse("the pass is longer than " + std::to_string(TaskPass::maxChars) + " characters");
    }
    for (const char32_t c : platform::scalars(text)) {
        if (!isPassCharacter(c)) refuse("not a pass in its exact form");
    }
    const std::vector<std::string> lines = platform::splitAtLineFeeds(text);
    if (lines.front() != TaskPass::header) refuse("not a pass");
    if (lines.size() < 17) refuse("the pass is incomplete");

    std::array<std::string, keys.size()> values;
    for (size_t k = 0; k < keys.size(); ++k) {
        const std::string prefix = std::string(keys[k]) + ": ";
        const std::string& line = lines[k + 1];
        if (!startsWith(line, prefix)) refuse("line “" + std::string(keys[k]) + "” is missing");
        values[k] = line.substr(prefix.size());
    }
    if (lines[13] != foldersHeader) refuse("the folders section is missing");

    const auto pinsAt = std::find(lines.begin(), lines.end(), pinsHeader);
    const auto allowsAt = std::find(lines.begin(), lines.end(), allowsHeader);
    const auto sectionLines = std::count_if(lines.begin(), lines.end(),
                                            [](const std::string& line) { return startsWith(line, sectionMark); });
    if (pinsAt == lines.end() || allowsAt == lines.end() || pinsAt > allowsAt || sectionLines != 3) {
        refuse("the pins or allows section is missing");
    }

    RemotePassText pass;
    pass.templateId = values[0];
    pass.title = values[1];
    pass.topic = values[2];
    pass.asked = values[3];

    const std::string& forValue = values[4];
    if (startsWith(forValue, sessionPrefix)) {
        pass.binding = Binding::session(forValue.substr(sessionPrefix.size()));
    } else if (startsWith(forValue, runsPrefix)) {
        pass.binding = Binding::runs(forValue.substr(runsPrefix.size()));
    } else {
        refuse("line “for” names neither a session nor a topic's runs");
    }

    if (values[5] == "yes") {
        pass.subagents = true;
    } else if (values[5] == "no") {
        pass.subagents = false;
    } else {
        refuse("subagents must be yes or no");
    }

    pass.from = values[6];
    pass.until = values[7];
    const auto ends = passEndsFromString(values[8]);
    if (!ends) refuse("ends must be task or hours");
    pass.ends = *ends;
    pass.review = values[9];
    pass.params = parseParams(values[10]);
    pass.home = values[11];

    for (auto line = lines.begin() + 14; line != pinsAt; ++line) {
        const auto equals = line->find('=');
        if (equals == std::string::npos || equals == 0) refuse("a folder line is not NAME=/path");
        pass.folders.push_back({line->substr(0, equals), line->substr(equals + 1)});
    }
    for (auto line = pinsAt + 1; line != allowsAt; ++line) {
        const auto cut = line->rfind(pinSeparator);
        if (cut == std::string::npos) refuse("a pin line has no sha256");
        pass.pins.push_back({line->substr(0, cut), line->substr(cut + pinSeparator.size())});
    }
    pass.allows.assign(allowsAt + 1, lines.end());

    if (pass.text() != text) refuse("the pass text is not in its exact form");
    return pass;
}

PassFields RemotePassText::fields() const {
    PassFields result;
    result.home = home;
    result.topic = topic;
    result.asked = asked;
    result.binding = binding;
    result.subagents = subagents;
    result.from = from;
    result.until = until;
    result.ends = ends;
    result.review = review;
    result.templateId = templateId;
    result.params = params;
    constexpr std::string_view npmPrefix = "npm:";
    for (const auto& pin : pins) {
        if (startsWith(pin.path, npmPrefix)) {
            result.npm[pin.path.substr(npmPrefix.size())] = pin.sha256;
        } else {
            result.pins[pin.path] = pin.sha256;
        }
    }
    return result;
}

std::optional<std::string> RemotePassText::param(std::string_view name) const {
    for (const auto& entry : params) {
        if (entry.key == name) return entry.value;
    }
    return std::nullopt;
}

std::optional<std::string> RemotePassText::folder(std::string_view name) const {
    for (const auto& entry : folders) {
        if (entry.key == name) return entry.path;
    }
    return std::nullopt;
}

std::optional<platform::TimePoint> RemotePassText::fromDate() const { return date(from); }
std::optional<platform::TimePoint> RemotePassText::untilDate() const { return date(until); }

std::optional<platform::TimePoint> RemotePassText::date(std::string_view text) {
    if (text.size() != 20 || text.back() != 'Z') return std::nullopt;
    const auto time = platform::parseStampPlain(text);
    if (!time || stamp(*time) != text) return std::nullopt;
    return time;
}

std::string RemotePassText::stamp(platform::TimePoint time) { return platform::stampSeconds(time); }

}  // namespace ApprovalCore
