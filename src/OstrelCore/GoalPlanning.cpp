#include "OstrelCore/GoalPlanning.h"

#include "platform/Text.h"

#include <algorithm>

namespace OstrelCore::GoalPlanning {

namespace {

constexpr std::size_t sameMinimum = 40;  // characters a shortened request must keep to match a longer one

bool titled(const Topic& topic) { return platform::startsWith(topic.title, titlePrefix); }

std::string prefixed(const std::string& text) { return std::string(titlePrefix) + text; }

}  // namespace

std::string words(const Topic& topic) {
    const auto first = platform::trimWhitespaceAndNewlines(topic.firstText.value_or(""));
    std::string result;
    if (platform::startsWith(first, titlePrefix)) {
        result = first.substr(titlePrefix.size());
    } else if (!first.empty()) {
        result = first;
    } else {
        const auto characters = platform::characters(topic.title);
        for (std::size_t i = titlePrefix.size(); i < characters.size(); ++i) result += characters[i];
    }
    return platform::trimWhitespaceAndNewlines(result);
}

std::string norm(std::string_view text) {
    const auto lower = platform::scalars(platform::lowercased(text));
    std::u32string joined;
    std::u32string piece;
    auto flush = [&] {
        if (piece.empty()) return;
        if (!joined.empty()) joined += U' ';
        joined += piece;
        piece.clear();
    };
    for (char32_t c : lower) {
        if (platform::isWhitespaceOrNewline(c)) {
            flush();
        } else {
            piece += c;
        }
    }
    flush();
    auto trimmed = [](char32_t c) { return c == U'…' || c == U'.' || c == U' '; };
    std::size_t begin = 0;
    std::size_t end = joined.size();
    while (begin < end && trimmed(joined[begin])) ++begin;
    while (end > begin && trimmed(joined[end - 1])) --end;
    return platform::utf8(std::u32string_view(joined).substr(begin, end - begin));
}

bool same(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    if (a == b) return true;
    const bool firstShorter = platform::characterCount(a) <= platform::characterCount(b);
    const auto& shorter = firstShorter ? a : b;
    const auto& longer = firstShorter ? b : a;
    return platform::characterCount(shorter) >= sameMinimum && platform::startsWith(longer, shorter);
}

std::vector<Ask> pending(const std::vector<Topic>& topics, const FleetState* fleet) {
    static const std::vector<FleetRole> noRoles;
    const auto& roles = fleet ? fleet->roles : noRoles;
    const FleetProposal* proposal = fleet && fleet->proposal ? &*fleet->proposal : nullptr;
    const auto proposalForm = proposal ? norm(proposal->ask) : std::string();

    std::vector<Ask> asks;
    for (const auto& topic : topics) {
        if (!topic.isOpen || !titled(topic)) continue;
        const auto text = words(topic);
        if (text.empty()) continue;
        const auto form = norm(text);
        const bool takenByRole = std::any_of(roles.begin(), roles.end(), [&](const FleetRole& role) {
            return role.topic == topic.id || norm(role.name) == form;
        });
        if (takenByRole) continue;
        if (proposal) {
            if (proposal->topic == topic.id) continue;
            if (!proposalForm.empty() && (proposalForm == form || proposalForm == norm(prefixed(text)))) continue;
        }
        asks.push_back(Ask{topic.id, text});
    }
    if (asks.size() > 3) asks.erase(asks.begin(), asks.end() - 3);
    return asks;
}

std::vector<Ask> display(const std::vector<Topic>& topics, const FleetState* fleet,
                         const std::optional<std::string>& justSent) {
    std::vector<Ask> shown;
    std::vector<std::string> shownForms;
    for (auto& ask : pending(topics, fleet)) {
        auto form = norm(ask.text);
        if (std::find(shownForms.begin(), shownForms.end(), form) != shownForms.end()) continue;
        shownForms.push_back(std::move(form));
        shown.push_back(std::move(ask));
    }
    if (!justSent) return shown;
    const auto sent = platform::trimWhitespaceAndNewlines(*justSent);
    if (sent.empty()) return shown;

    const auto n = norm(sent);
    auto matches = [&](const std::string& form) { return same(n, form); };
    if (std::any_of(shownForms.begin(), shownForms.end(), matches)) return shown;
    for (const auto& topic : topics) {
        if (titled(topic) && matches(norm(words(topic)))) return shown;
    }
    if (fleet) {
        for (const auto& role : fleet->roles) {
            if (matches(norm(role.name))) return shown;
        }
        if (fleet->proposal) {
            const auto form = norm(fleet->proposal->ask);
            if (!form.empty() && (matches(form) || matches(norm(prefixed(fleet->proposal->ask))))) return shown;
        }
    }
    shown.push_back(Ask{"", sent});
    return shown;
}

}  // namespace OstrelCore::GoalPlanning
