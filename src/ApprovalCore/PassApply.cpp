#include "ApprovalCore/PassApply.h"

#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/RemotePassCard.h"
#include "ApprovalCore/RemotePassText.h"
#include "ApprovalCore/SignedApproval.h"
#include "platform/Json.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <memory>

namespace ApprovalCore::PassApply {

std::optional<EndedPass> end(const PassStore& store, const std::string& id, const std::string& why,
                             platform::TimePoint now) {
    const auto records = store.records();
    const auto record = std::find_if(records.begin(), records.end(), [&](const PassRecord& r) { return r.id == id; });
    if (record == records.end()) return std::nullopt;
    if (!store.revoke(id, why, now)) return std::nullopt;

    RemoteAuditEntry entry;
    entry.id = id;
    entry.kind = "pass";
    try {
        const auto pass = RemotePassText::parse(record->text);
        entry.title = pass.title;
        entry.templateName = pass.templateId;
    } catch (const ApprovalError&) {
        // A stored text that no longer parses still ends; its entry just has no title.
    }
    entry.topic = record->topic;
    entry.result = why == "user" ? "revoked" : "ended";
    if (why != "user") entry.why = why;
    entry.at = SignedApproval::stamp(now);
    entry.until = record->until;
    RemoteApply::append(entry, store.files());
    return EndedPass{id, record->topic, line(entry, currentZone())};
}

std::optional<EndedPass> revoke(const std::string& id, const ApprovalFiles& files, platform::TimePoint now,
                                bool released) {
    if (!released) return std::nullopt;
    return end(PassStore(files), id, "user", now);
}

std::vector<EndedPass> tick(const std::set<std::string>& doneTopics, const ApprovalFiles& files,
                            platform::TimePoint now, bool released) {
    if (!released) return {};
    const PassStore store(files);
    std::vector<EndedPass> results;
    const auto keep = [&](std::optional<EndedPass> ended) {
        if (ended) results.push_back(std::move(*ended));
    };

    std::map<std::string, std::string> requested;
    for (const auto& request : store.revokeRequestEntries()) requested.emplace(request.id, request.by);
    std::set<std::string> ended;
    for (const auto& e : store.readEnds()) ended.insert(e.id);
    for (const auto& record : store.records()) {
        const auto request = requested.find(record.id);
        if (ended.count(record.id) || request == requested.end()) continue;
        keep(end(store, record.id, request->second == "user" ? "user" : "claude", now));
    }

    for (const auto& record : store.unended(now)) {
        if (doneTopics.count(record.topic)) keep(end(store, record.id, "done", now));
    }

    ended.clear();
    for (const auto& e : store.readEnds()) ended.insert(e.id);
    for (const auto& record : store.records()) {
        if (ended.count(record.id)) continue;
        const auto until = RemotePassText::date(record.until);
        if (!until || !(*until > now)) keep(end(store, record.id, "time", now));
    }
    return results;
}

std::vector<EndedPass> poll(const ApprovalFiles& files, const std::optional<std::string>& board,
                            const std::function<void(const std::string&)>& publish, platform::TimePoint now,
                            bool released) {
    if (!released) return {};
    auto results = tick(doneTopics(board), files, now, true);
    if (publish) {
        for (const auto& result : results) publish(result.id);
    }
    return results;
}

std::set<std::string> doneTopics(const std::optional<std::string>& board) {
    if (!board) return {};
    const auto root = platform::parseJson(*board);
    if (!root || !root->is_object()) return {};
    const auto sections = root->find("sections");
    if (sections == root->end() || !sections->is_array()) return {};
    for (const auto& section : *sections) {
        if (!section.is_object()) return {};
    }
    std::set<std::string> done;
    for (const auto& section : *sections) {
        const auto items = section.find("items");
        if (items == section.end() || !items->is_array()) continue;
        if (!std::all_of(items->begin(), items->end(), [](const platform::Json& i) { return i.is_object(); })) continue;
        for (const auto& item : *items) {
            const auto id = platform::stringMember(item, "id");
            if (id && platform::stringMember(item, "status") == std::optional<std::string>("done")) done.insert(*id);
        }
    }
    return done;
}

std::string line(const RemoteAuditEntry& entry, const std::string& zone) {
    namespace Text = RemotePassCard::Text;
    const auto untilTime = [&] {
        return time(entry.until ? RemotePassText::date(*entry.until) : std::nullopt, zone);
    };
    const auto atTime = [&] { return time(SignedApproval::date(entry.at), zone); };
    if (entry.result == "applied") return Text::lineOn(entry.title.value_or("the pass"), untilTime());
    if (entry.result == "ended") {
        if (entry.why == "done") return std::string(Text::lineEndedDone);
        if (entry.why == "claude") return Text::lineEndedClaude(atTime());
        return Text::lineEndedTime(untilTime());
    }
    if (entry.result == "revoked") return Text::lineRevoked(atTime());
    if (entry.result == "expired") return Text::lineNotOn("it was signed too late");
    return Text::lineNotOn(entry.why.value_or("Quellit refused it"));
}

std::string time(const std::optional<platform::TimePoint>& date, const std::string& zone) {
    return RemotePassCard::time(date, zone);
}

std::string currentZone() {
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    std::string text;
    id.toUTF8String(text);
    return text;
}

}  // namespace ApprovalCore::PassApply
