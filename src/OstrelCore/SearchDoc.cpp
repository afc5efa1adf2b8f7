#include "OstrelCore/SearchDoc.h"
#include "OstrelCore/SearchHit.h"

#include <array>
#include <utility>

namespace OstrelCore {

namespace {

constexpr std::array<std::pair<SearchDoc::Kind, std::string_view>, 7> kindNames = {{
    {SearchDoc::Kind::title, "title"},
    {SearchDoc::Kind::project, "project"},
    {SearchDoc::Kind::section, "section"},
    {SearchDoc::Kind::note, "note"},
    {SearchDoc::Kind::bullet, "bullet"},
    {SearchDoc::Kind::his, "his"},
    {SearchDoc::Kind::claude, "claude"},
}};

}  // namespace

std::string_view toString(SearchDoc::Kind kind) {
    for (const auto& [k, name] : kindNames)
        if (k == kind) return name;
    return "title";
}

std::optional<SearchDoc::Kind> searchKindFromString(std::string_view text) {
    for (const auto& [k, name] : kindNames)
        if (name == text) return k;
    return std::nullopt;
}

std::optional<SearchHit::Tier> SearchHit::tierFromRaw(int raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<Tier>(raw);
}

std::string_view SearchHit::fieldLabel() const {
    switch (field) {
        case SearchDoc::Kind::title: return "Title";
        case SearchDoc::Kind::project: return "Project";
        case SearchDoc::Kind::section: return "Section";
        case SearchDoc::Kind::note: return "Note";
        case SearchDoc::Kind::bullet: return "Point";
        case SearchDoc::Kind::his: return "You";
        case SearchDoc::Kind::claude: return "Claude";
    }
    return "Title";
}

}  // namespace OstrelCore
