#include "OstrelCore/BoardProposal.h"

#include "OstrelCore/JsonRead.h"

namespace OstrelCore {

using platform::Json;

std::optional<BoardProposal::Step> BoardProposal::Step::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    auto id = JsonRead::strictText(json, "id", ok);
    auto text = JsonRead::strictText(json, "text", ok);
    if (!id || !text) return std::nullopt;
    Step step{std::move(*id), std::move(*text), JsonRead::strictText(json, "owner", ok),
              JsonRead::strictTexts(json, "dependsOn", ok), JsonRead::strictText(json, "detail", ok)};
    if (!ok) return std::nullopt;
    return step;
}

std::optional<BoardProposal> BoardProposal::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    BoardProposal proposal;
    proposal.kind = JsonRead::text(json, "kind");
    proposal.title = JsonRead::text(json, "title").value_or("");
    proposal.note = JsonRead::text(json, "note");
    const auto steps = json.find("steps");
    if (steps == json.end() || !steps->is_array()) return std::nullopt;
    for (const auto& element : *steps) {
        auto step = Step::fromJson(element);
        if (!step) return std::nullopt;
        proposal.steps.push_back(std::move(*step));
    }
    proposal.acceptedAt = JsonRead::text(json, "acceptedAt");
    proposal.declinedAt = JsonRead::text(json, "declinedAt");
    proposal.section = JsonRead::text(json, "section");
    proposal.created = JsonRead::texts(json, "created");
    return proposal;
}

}  // namespace OstrelCore
