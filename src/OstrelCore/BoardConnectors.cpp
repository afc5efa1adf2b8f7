#include "OstrelCore/BoardConnectors.h"

#include "OstrelCore/JsonRead.h"

#include <algorithm>
#include <array>
#include <utility>

namespace OstrelCore {
namespace {

int rankOf(const std::string& state) {
    if (state == "broken") return 0;
    if (state == "needsSignIn") return 1;
    if (state == "notSetUp") return 2;
    return 3;
}

std::vector<BoardConnector> inState(const std::vector<BoardConnector>& items, const std::string& state) {
    std::vector<BoardConnector> found;
    std::copy_if(items.begin(), items.end(), std::back_inserter(found),
                 [&](const BoardConnector& item) { return item.state == state; });
    return found;
}

}  // namespace

std::optional<BoardConnector> BoardConnector::fromJson(const platform::Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    auto id = JsonRead::strictText(json, "id", ok);
    auto name = JsonRead::strictText(json, "name", ok);
    auto symbol = JsonRead::strictText(json, "symbol", ok);
    auto state = JsonRead::strictText(json, "state", ok);
    auto detail = JsonRead::strictText(json, "detail", ok);
    auto checkedAt = JsonRead::strictText(json, "checkedAt", ok);
    if (!ok || !id || !name || !symbol || !state || !detail) return std::nullopt;
    return BoardConnector{std::move(*id), std::move(*name), std::move(*symbol), std::move(*state), std::move(*detail),
                          std::move(checkedAt)};
}

bool BoardConnector::needsAttention() const { return rankOf(state) < 3; }

std::string BoardConnector::stateLabel() const {
    if (state == "broken") return "Broken";
    if (state == "needsSignIn") return "Needs sign-in";
    if (state == "notSetUp") return "Not set up";
    if (state == "working") return "Working";
    return "Not checked";
}

std::optional<BoardConnectors> BoardConnectors::fromJson(const platform::Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    BoardConnectors connectors;
    connectors.checkedAt = JsonRead::strictText(json, "checkedAt", ok);
    const auto items = json.find("items");
    if (!ok || items == json.end() || !items->is_array()) return std::nullopt;
    for (const auto& element : *items) {
        auto connector = BoardConnector::fromJson(element);
        if (!connector) return std::nullopt;
        connectors.items.push_back(std::move(*connector));
    }
    return connectors;
}

std::vector<BoardConnector> BoardConnectors::needsAttention() const {
    std::vector<BoardConnector> list;
    std::copy_if(items.begin(), items.end(), std::back_inserter(list),
                 [](const BoardConnector& item) { return item.needsAttention(); });
    std::stable_sort(list.begin(), list.end(), [](const BoardConnector& a, const BoardConnector& b) {
        return std::make_pair(rankOf(a.state), std::string_view(a.name)) <
               std::make_pair(rankOf(b.state), std::string_view(b.name));
    });
    return list;
}

std::vector<BoardConnector> BoardConnectors::working() const { return inState(items, "working"); }
std::vector<BoardConnector> BoardConnectors::notChecked() const { return inState(items, "notChecked"); }

bool BoardConnectors::hasFault() const {
    return std::any_of(items.begin(), items.end(),
                       [](const BoardConnector& item) { return item.state == "broken" || item.state == "needsSignIn"; });
}

std::string BoardConnectors::summary() const {
    static const std::array<std::pair<const char*, const char*>, 5> words = {{{"broken", "broken"},
                                                                              {"needsSignIn", "needs sign-in"},
                                                                              {"notSetUp", "not set up"},
                                                                              {"notChecked", "not checked"},
                                                                              {"working", "working"}}};
    std::string line;
    for (const auto& [state, word] : words) {
        const auto count = inState(items, state).size();
        if (count == 0) continue;
        if (!line.empty()) line += " · ";
        line += std::to_string(count) + " " + word;
    }
    return line.empty() ? "Nothing to check yet" : line;
}

std::string BoardConnectors::ago(const std::optional<std::string>& stamp, platform::TimePoint now) {
    if (!stamp) return "not checked yet";
    auto instant = platform::parseStampFractional(*stamp);
    if (!instant) instant = platform::parseStampPlain(*stamp);
    if (!instant) return "not checked yet";
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *instant).count();
    if (seconds <= 59) return "just now";
    if (seconds < 3600) return std::to_string(seconds / 60) + " min ago";
    if (seconds < 86400) return std::to_string(seconds / 3600) + " h ago";
    return std::to_string(seconds / 86400) + " d ago";
}

}  // namespace OstrelCore
