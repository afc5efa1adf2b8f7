#include "OstrelCore/GoalThread.h"

#include "platform/Text.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_set>

namespace OstrelCore::GoalThread {

namespace {

std::string_view trimSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The three ids of a key, read from its text form.
struct KeyIds {
    std::string role;
    std::optional<std::string> sub;
    std::optional<std::string> ws;
};

KeyIds idsOf(const GoalLevelKey& key) {
    const auto text = key.encoded();
    KeyIds ids;
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (auto slash = text.find('/'); slash != std::string::npos; slash = text.find('/', start)) {
        pieces.push_back(text.substr(start, slash - start));
        start = slash + 1;
    }
    pieces.push_back(text.substr(start));
    ids.role = pieces[0];
    if (pieces.size() > 1 && !pieces[1].empty()) ids.sub = pieces[1];
    if (pieces.size() > 2 && !pieces[2].empty()) ids.ws = pieces[2];
    return ids;
}

GoalLevelKey keyOf(const std::string& role, std::optional<std::string> sub, std::optional<std::string> ws) {
    return GoalLevelKey{role, std::move(sub), std::move(ws)};
}

// The first workstream with the id: the sub-goals' workstreams first, then the role's own.
const FleetWorkstream* findWorkstream(const FleetRole& role, const std::string& id) {
    for (const auto& sub : role.subgoals) {
        for (const auto& ws : sub.workstreams) {
            if (ws.id == id) return &ws;
        }
    }
    for (const auto& ws : role.workstreams) {
        if (ws.id == id) return &ws;
    }
    return nullptr;
}

// The first line that is not empty; lines end at every Unicode line break, CR LF counting once.
std::string firstNonEmptyLine(std::string_view text) {
    std::size_t start = 0;
    std::size_t i = 0;
    const auto take = [&](std::size_t end, std::size_t width) -> std::optional<std::string> {
        std::string line(text.substr(start, end - start));
        i = end + width;
        start = i;
        return line.empty() ? std::nullopt : std::optional(line);
    };
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t width = 0;
        if (c == '\r') width = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        else if (c == '\n' || c == '\v' || c == '\f') width = 1;
        else if (text.substr(i, 2) == "\xC2\x85") width = 2;  // NEL
        else if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") width = 3;
        if (width == 0) {
            ++i;
            continue;
        }
        if (auto line = take(i, width)) return *line;
    }
    return std::string(text.substr(start));
}

std::string lastSegment(const std::string& key) {
    const auto slash = key.rfind('/');
    return slash == std::string::npos ? key : key.substr(slash + 1);
}

}  // namespace

std::vector<GoalThreadSource> sources(const FleetRole& role, const std::optional<std::string>& goalTopic,
                                      const std::vector<GoalThreadTopic>& topics) {
    std::vector<GoalThreadSource> result;
    std::unordered_set<std::string> taken;
    if (goalTopic && !goalTopic->empty()) {
        result.push_back({*goalTopic, keyOf(role.id, std::nullopt, std::nullopt)});
        taken.insert(*goalTopic);
    }

    std::map<std::string, GoalLevelKey> named;  // the first level that names a topic wins
    const auto name = [&named](const std::optional<std::string>& id, GoalLevelKey key) {
        if (id) named.emplace(*id, std::move(key));
    };
    for (const auto& sub : role.subgoals) {
        name(sub.topic, keyOf(role.id, sub.id, std::nullopt));
        for (const auto& ws : sub.workstreams) {
            name(ws.topic, keyOf(role.id, sub.id, ws.id));
            name(ws.missionId, keyOf(role.id, sub.id, ws.id));
        }
    }
    for (const auto& ws : role.workstreams) {
        name(ws.topic, keyOf(role.id, std::nullopt, ws.id));
        name(ws.missionId, keyOf(role.id, std::nullopt, ws.id));
    }

    for (const auto& topic : topics) {
        if (taken.contains(topic.id) || (topic.parent && !topic.parent->empty())) continue;
        if (topic.goal) {
            const auto trimmed = trimSpacesAndTabs(*topic.goal);
            const auto key = trimmed.empty() ? std::nullopt : GoalLevelKey::fromEncoded(trimmed);
            if (key) {
                const auto ids = idsOf(*key);
                if (ids.role == role.id && (ids.sub || ids.ws)) {
                    result.push_back({topic.id, *key});
                    taken.insert(topic.id);
                    continue;
                }
            }
        }
        // A topic moved out of Goals holds the empty goal and stays out.
        const auto mapped = named.find(topic.id);
        if (mapped != named.end() && topic.goal != std::optional<std::string>("")) {
            result.push_back({topic.id, mapped->second});
            taken.insert(topic.id);
        }
    }
    return result;
}

std::optional<GoalPart> part(const GoalLevelKey& key, const FleetRole& role) {
    const auto ids = idsOf(key);
    if (ids.role != role.id || (!ids.sub && !ids.ws)) return std::nullopt;
    if (ids.ws) {
        if (const auto* ws = findWorkstream(role, *ids.ws)) return GoalPart{key.encoded(), ws->name};
    }
    if (ids.sub) {
        for (const auto& sub : role.subgoals) {
            if (sub.id == *ids.sub) return GoalPart{keyOf(role.id, sub.id, std::nullopt).encoded(), sub.name};
        }
    }
    return GoalPart{key.encoded(), ids.ws ? *ids.ws : *ids.sub};
}

std::vector<GoalPart> allParts(const FleetRole& role) {
    std::vector<GoalPart> parts;
    for (const auto& sub : role.subgoals) {
        parts.push_back({keyOf(role.id, sub.id, std::nullopt).encoded(), sub.name});
        for (const auto& ws : sub.workstreams) parts.push_back({keyOf(role.id, sub.id, ws.id).encoded(), ws.name});
    }
    for (const auto& ws : role.workstreams) parts.push_back({keyOf(role.id, std::nullopt, ws.id).encoded(), ws.name});
    return parts;
}

std::optional<std::string> prefix(std::string_view text) {
    auto line = firstNonEmptyLine(text);
    for (auto bold = line.find("**"); bold != std::string::npos; bold = line.find("**", bold)) line.erase(bold, 2);
    const auto trimmed = trimSpacesAndTabs(line);
    const auto separator = trimmed.find(" · ");
    if (separator == std::string_view::npos) return std::nullopt;
    const auto name = trimSpacesAndTabs(trimmed.substr(0, separator));
    if (name.empty() || platform::characterCount(name) > maxPrefix) return std::nullopt;
    return std::string(name);
}

std::optional<GoalPart> part(const GoalThreadEntry& entry, const GoalLevelKey& source, const FleetRole& role) {
    if (auto own = part(source, role)) return own;
    if (entry.isVelmo) {
        if (const auto about = entry.about ? GoalLevelKey::fromEncoded(*entry.about) : std::nullopt) {
            return part(*about, role);
        }
    }
    if (!entry.isClaude) return std::nullopt;

    const auto parts = allParts(role);
    const auto name = prefix(entry.text);
    if (name) {
        const auto lowered = platform::lowercased(*name);
        const auto found = std::find_if(parts.begin(), parts.end(),
                                        [&](const GoalPart& p) { return platform::lowercased(p.label) == lowered; });
        if (found != parts.end()) return *found;
    }
    if (!entry.job) return std::nullopt;
    const auto found = std::find_if(parts.begin(), parts.end(),
                                    [&](const GoalPart& p) { return lastSegment(p.key) == *entry.job; });
    if (found != parts.end()) return *found;
    if (name) return GoalPart{"job:" + *entry.job, *name};
    return std::nullopt;
}

std::vector<GoalThreadEntry> merge(const std::vector<std::vector<GoalThreadEntry>>& lists) {
    struct Sorted {
        platform::TimePoint time;
        std::size_t source;
        std::size_t position;
    };
    std::vector<Sorted> order;
    for (std::size_t source = 0; source < lists.size(); ++source) {
        auto running = platform::TimePoint::min();  // before any real date
        for (std::size_t position = 0; position < lists[source].size(); ++position) {
            const auto time = lists[source][position].date.value_or(running);
            running = std::max(running, time);
            order.push_back({time, source, position});
        }
    }
    std::sort(order.begin(), order.end(), [](const Sorted& a, const Sorted& b) {
        return std::tie(a.time, a.source, a.position) < std::tie(b.time, b.source, b.position);
    });
    std::vector<GoalThreadEntry> merged;
    merged.reserve(order.size());
    for (const auto& at : order) merged.push_back(lists[at.source][at.position]);
    return merged;
}

bool shows(const std::optional<GoalPart>& part, const std::optional<std::string>& filter) {
    if (!filter) return true;
    if (!part) return false;
    return part->key == *filter || part->key.starts_with(*filter + "/");
}

std::vector<GoalPart> filters(const std::vector<GoalPart>& present, const FleetRole& role) {
    std::set<std::string> presentKeys;
    for (const auto& p : present) presentKeys.insert(p.key);
    std::vector<GoalPart> offered;
    std::set<std::string> offeredKeys;
    for (const auto& p : allParts(role)) {
        if (presentKeys.contains(p.key) && offeredKeys.insert(p.key).second) offered.push_back(p);
    }
    for (const auto& p : present) {
        if (offeredKeys.insert(p.key).second) offered.push_back(p);
    }
    return offered;
}

std::string filterLabel(const std::optional<std::string>& filter, const std::vector<GoalPart>& parts) {
    if (!filter) return "All";
    const auto found = std::find_if(parts.begin(), parts.end(), [&](const GoalPart& p) { return p.key == *filter; });
    return found == parts.end() ? "All" : found->label;
}

std::string aboutSrc(const GoalLevelKey& key) { return std::string(aboutPrefix) + key.encoded(); }

std::optional<std::string> aboutKey(const std::optional<std::string>& src) {
    if (!src || !src->starts_with(aboutPrefix) || src->size() == aboutPrefix.size()) return std::nullopt;
    return src->substr(aboutPrefix.size());
}

bool answeredInGoal(const std::vector<GoalThreadEntry>& oldThread, const std::vector<GoalThreadEntry>& goalThread) {
    const auto lastOwn = std::find_if(oldThread.rbegin(), oldThread.rend(), [](const auto& e) { return e.isVelmo; });
    const auto from = lastOwn == oldThread.rend() ? oldThread.begin() : lastOwn.base();
    std::unordered_set<std::string> open;
    for (auto entry = from; entry != oldThread.end(); ++entry) {
        if (entry->isClaude) open.insert(entry->id);
    }
    if (open.empty()) return false;
    return std::any_of(goalThread.begin(), goalThread.end(), [&](const GoalThreadEntry& entry) {
        return entry.isVelmo && std::any_of(entry.answers.begin(), entry.answers.end(),
                                            [&](const std::string& id) { return open.contains(id); });
    });
}

}  // namespace OstrelCore::GoalThread
