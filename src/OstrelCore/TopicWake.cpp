#include "OstrelCore/TopicWake.h"

#include "OstrelCore/ISO8601.h"

#include <algorithm>

namespace OstrelCore {

namespace {

using platform::Json;

constexpr const char* person = "velmo";

// A member read as text; anything else, or nothing, is absent.
std::optional<std::string> textOf(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

bool isArrayOfObjects(const Json& value) {
    return value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& e) { return e.is_object(); });
}

const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Whether the person has written since the tap the wake-up hangs on: a plain message of his, or
// another tap on the same block. A tap on another card is no answer to this one.
bool answered(const Json& topic, const Json& wake) {
    const Json* thread = member(topic, "thread");
    if (!thread || !isArrayOfObjects(*thread)) return false;
    const auto anchor = textOf(wake, "msg");
    const auto block = textOf(wake, "block");
    auto at = std::find_if(thread->begin(), thread->end(), [&](const Json& m) { return textOf(m, "id") == anchor; });
    if (at == thread->end()) return false;
    return std::any_of(std::next(at), thread->end(), [&](const Json& m) {
        if (textOf(m, "from") != person) return false;
        const Json* op = member(m, "blockOp");
        return !op || !op->is_object() || textOf(*op, "block") == block;
    });
}

void handBack(Json& topic, const std::string& now) {
    topic["turn"] = person;
    for (const char* stamp : {"turnAt", "reopenedAt", "updatedAt", "wokeAt"}) topic[stamp] = now;
    if (const Json* status = member(topic, "status"); status && status->is_string() && *status == "done") {
        topic["status"] = "open";
        topic.erase("checkedAt");
        topic.erase("checkedBy");
    }
    for (const char* stamp : {"resolvedAt", "reviewAt", "settledAt"}) topic.erase(stamp);
}

}  // namespace

std::optional<TopicWake> TopicWake::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto at = json.find("at");
    if (at == json.end() || !at->is_string()) return std::nullopt;
    TopicWake wake{at->get<std::string>(), {}, {}, {}, {}, {}};
    const std::pair<const char*, std::optional<std::string>*> members[] = {
        {"label", &wake.label}, {"reason", &wake.reason}, {"block", &wake.block}, {"of", &wake.of}, {"msg", &wake.msg}};
    for (const auto& [key, field] : members) {
        const auto found = json.find(key);
        if (found == json.end() || found->is_null()) continue;
        if (!found->is_string()) return std::nullopt;
        *field = found->get<std::string>();
    }
    return wake;
}

Json TopicWake::toJson() const {
    Json json = {{"at", at}};
    if (label) json["label"] = *label;
    if (reason) json["reason"] = *reason;
    if (block) json["block"] = *block;
    if (of) json["of"] = *of;
    if (msg) json["msg"] = *msg;
    return json;
}

namespace Wake {

Json entry(const std::string& at, const std::optional<std::string>& label, const std::string& now,
           const std::string& block, const std::optional<std::string>& of, const std::string& msg,
           const std::string& reason) {
    const auto start = ISO8601::date(now).value_or(platform::Clock::now());
    const auto requested = ISO8601::date(at).value_or(start);
    const auto when = std::clamp(requested, start, platform::addSeconds(start, maxSeconds));
    Json wake = {{"at", ISO8601::now(when)}, {"block", block}, {"msg", msg}, {"reason", reason}};
    if (label && !label->empty()) wake["label"] = *label;
    if (of) wake["of"] = *of;
    return wake;
}

bool isDue(const Json& topic, platform::TimePoint now) {
    const Json* wake = member(topic, "wake");
    if (!wake || !wake->is_object()) return false;
    const auto at = textOf(*wake, "at");
    const auto when = at ? ISO8601::date(*at) : std::nullopt;
    return !when || *when <= now;
}

bool due(const Json& board, platform::TimePoint now) {
    const Json* sections = member(board, "sections");
    if (!sections || !isArrayOfObjects(*sections)) return false;
    for (const auto& section : *sections) {
        const Json* items = member(section, "items");
        if (!items || !isArrayOfObjects(*items)) continue;
        if (std::any_of(items->begin(), items->end(), [&](const Json& topic) { return isDue(topic, now); })) return true;
    }
    return false;
}

std::vector<std::string> sweep(Json& board, const std::string& now) {
    const auto instant = ISO8601::date(now);
    if (!instant) return {};
    const Json* found = member(board, "sections");
    if (!found || !isArrayOfObjects(*found)) return {};

    // Changes go to a copy, so a sweep that reports nothing leaves the board exactly as it was.
    Json sections = *found;
    std::vector<std::string> woken;
    for (auto& section : sections) {
        const auto items = section.find("items");
        if (items == section.end() || !isArrayOfObjects(*items)) continue;
        for (auto& topic : *items) {
            if (!isDue(topic, *instant)) continue;
            const bool hasAnswered = answered(topic, topic["wake"]);
            topic.erase("wake");
            if (!hasAnswered) handBack(topic, now);
            if (const auto id = textOf(topic, "id")) woken.push_back(*id);
        }
    }
    if (!woken.empty()) board["sections"] = std::move(sections);
    return woken;
}

}  // namespace Wake

}  // namespace OstrelCore
