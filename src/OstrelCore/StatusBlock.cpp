#include "OstrelCore/StatusBlock.h"

#include "OstrelCore/ISO8601.h"
#include "platform/Text.h"

#include <algorithm>

namespace OstrelCore {

namespace {

std::optional<std::string> trimmedText(const JSONValue& json, const std::string& key) {
    const auto member = json[key];
    if (!member || member->kind() != JSONValue::Kind::String) return std::nullopt;
    auto text = platform::trimWhitespaceAndNewlines(member->json().get_ref<const std::string&>());
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<platform::TimePoint> timeAt(const JSONValue& json) {
    const auto text = trimmedText(json, "at");
    return text ? ISO8601::date(*text) : std::nullopt;
}

bool nonEmptyObject(const JSONValue& json) { return json.isObject() && !json.json().empty(); }

std::optional<StatusBlock::Part> readPart(const JSONValue& json) {
    if (!nonEmptyObject(json)) return std::nullopt;
    auto id = trimmedText(json, "id");
    auto title = trimmedText(json, "title");
    auto last = trimmedText(json, "last");
    const auto stateText = trimmedText(json, "state");
    const auto state = stateText ? statusStateFromString(*stateText) : std::nullopt;
    if (!id || !title || !last || !state) return std::nullopt;

    StatusBlock::Part part{*id, *title, *state, *last, timeAt(json), trimmedText(json, "after"), {}};
    const auto updates = json["updates"];
    const auto entries = updates ? updates->items() : std::vector<JSONValue>{};
    for (std::size_t i = 0; i < entries.size() && i < StatusBlock::maxUpdates; ++i) {
        if (!nonEmptyObject(entries[i])) continue;
        if (auto text = trimmedText(entries[i], "text")) part.updates.push_back({*text, timeAt(entries[i])});
    }
    return part;
}

std::string sign(StatusBlock::State state) {
    switch (state) {
    case StatusBlock::State::Working: return "◌";
    case StatusBlock::State::Yours: return "◉";
    case StatusBlock::State::Waiting: return "○";
    case StatusBlock::State::Done: return "✓";
    case StatusBlock::State::Failed: return "✕";
    }
    return "◌";
}

}  // namespace

std::optional<StatusBlock::State> statusStateFromString(std::string_view text) {
    if (text == "working") return StatusBlock::State::Working;
    if (text == "yours") return StatusBlock::State::Yours;
    if (text == "waiting") return StatusBlock::State::Waiting;
    if (text == "done") return StatusBlock::State::Done;
    if (text == "failed") return StatusBlock::State::Failed;
    return std::nullopt;
}

std::string toString(StatusBlock::State state) {
    switch (state) {
    case StatusBlock::State::Working: return "working";
    case StatusBlock::State::Yours: return "yours";
    case StatusBlock::State::Waiting: return "waiting";
    case StatusBlock::State::Done: return "done";
    case StatusBlock::State::Failed: return "failed";
    }
    return "working";
}

std::optional<StatusBlock> StatusBlock::fromJson(const JSONValue& json) {
    const auto parts = json["parts"];
    if (!json.isObject() || !parts || parts->kind() != JSONValue::Kind::Array) return std::nullopt;
    StatusBlock block;
    const auto entries = parts->items();
    for (std::size_t i = 0; i < entries.size() && i < maxParts; ++i) {
        if (auto part = readPart(entries[i])) block.parts.push_back(std::move(*part));
    }
    if (block.parts.empty()) return std::nullopt;
    block.closing = trimmedText(json, "closing");
    return block;
}

bool StatusBlock::waits(const Part& part) { return part.state == State::Waiting && part.after.has_value(); }

bool StatusBlock::opens(const Part& part) { return !part.updates.empty() && !waits(part); }

std::vector<StatusBlock::Row> StatusBlock::rows() const {
    const auto isDependent = [this](const Part& part) {
        if (!waits(part) || *part.after == "you" || *part.after == part.id) return false;
        return std::any_of(parts.begin(), parts.end(), [&](const Part& other) { return other.id == *part.after; });
    };
    std::vector<Row> list;
    for (const auto& part : parts) {
        if (isDependent(part)) continue;
        list.push_back({part, false});
        for (const auto& other : parts) {
            if (waits(other) && *other.after == part.id && other.id != part.id) list.push_back({other, true});
        }
    }
    return list;
}

std::optional<std::string> StatusBlock::afterLabel(const Part& part) const {
    if (!waits(part)) return std::nullopt;
    if (*part.after == "you") return "after your OK";
    const auto found = std::find_if(parts.begin(), parts.end(), [&](const Part& other) { return other.id == *part.after; });
    if (found == parts.end()) return std::nullopt;
    return "after " + found->title;
}

std::string StatusBlock::text() const {
    std::string text;
    for (const auto& row : rows()) {
        if (!text.empty()) text += "\n";
        text += row.dependent ? "   - " : "- ";
        text += sign(row.part.state) + " **" + row.part.title + "** — " + row.part.last;
        if (const auto label = afterLabel(row.part)) text += " (" + *label + ")";
    }
    if (closing) text += "\n\n" + *closing;
    return text;
}

std::map<std::string, platform::TimePoint> StatusBlock::replacedBy(const std::vector<ThreadMessage>& thread) {
    std::map<std::string, platform::TimePoint> replaced;
    std::optional<platform::TimePoint> newer;
    bool newestSeen = false;
    for (auto message = thread.rbegin(); message != thread.rend(); ++message) {
        if (!message->hasStatus) continue;
        if (newestSeen) replaced[message->id] = newer.value_or(platform::distantPast());
        newestSeen = true;
        if (message->at) newer = message->at;
    }
    return replaced;
}

}  // namespace OstrelCore
