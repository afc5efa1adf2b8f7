#include "OstrelCore/DesignsList.h"

#include "platform/Text.h"

#include <algorithm>
#include <map>
#include <numeric>

namespace OstrelCore::DesignsList {

namespace {

struct Split {
    std::string base;       // the name without its extension
    std::string extension;  // as written; empty when the name has no dot
};

Split splitName(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return {name, ""};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

bool isPageExtension(const std::string& extension) {
    return pageExtensions().contains(platform::lowercased(extension));
}

// A version tail: one or two ASCII characters reading as 2 to 99, a leading "+" accepted, no
// leading zero.
std::optional<int> versionNumber(const std::string& tail) {
    if (tail.empty() || tail.size() > 2 || tail.front() == '0') return std::nullopt;
    std::string digits = tail.front() == '+' ? tail.substr(1) : tail;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const int number = std::stoi(digits);
    if (number < 2 || number > 99) return std::nullopt;
    return number;
}

struct Family {
    std::string stem;
    const Input* input = nullptr;
    int version = 1;
};

}  // namespace

std::string toString(Kind kind) {
    switch (kind) {
        case Kind::page: return "page";
        case Kind::picture: return "picture";
        case Kind::artifact: return "artifact";
    }
    return "page";
}

const std::set<std::string>& pageExtensions() {
    static const std::set<std::string> extensions{"html", "htm", "svg"};
    return extensions;
}

std::optional<std::string> Row::versionText() const {
    if (!version) return std::nullopt;
    return "v" + std::to_string(*version);
}

std::optional<std::string> Row::countText() const {
    if (!count) return std::nullopt;
    return "\u00B7 " + std::to_string(*count);
}

Place place(const std::string& name, const std::set<std::string>& names) {
    const auto [base, extension] = splitName(name);
    const auto dash = base.rfind('-');
    if (dash == std::string::npos) return {base, 1};
    const auto head = base.substr(0, dash);
    const auto number = versionNumber(base.substr(dash + 1));
    if (head.empty() || !number) return {base, 1};
    if (!names.contains(head + "." + extension)) return {base, 1};
    return {head, *number};
}

std::vector<Row> rows(const std::vector<Input>& inputs) {
    std::vector<const Input*> delivered;
    for (const auto& input : inputs) {
        if (input.fromClaude) delivered.push_back(&input);
    }
    std::vector<Row> built;

    std::vector<const Input*> pages;
    std::set<std::string> known;
    for (const auto* input : delivered) {
        if (input->kind == "file" && isPageExtension(splitName(input->fileName).extension)) {
            pages.push_back(input);
            known.insert(input->fileName);
        }
    }
    std::vector<std::string> keyOrder;
    std::map<std::string, Family> families;
    for (const auto* input : pages) {
        const auto [stem, version] = place(input->fileName, known);
        const auto key = platform::lowercased(stem + "." + splitName(input->fileName).extension);
        const auto found = families.find(key);
        if (found == families.end()) {
            keyOrder.push_back(key);
            families.emplace(key, Family{stem, input, version});
        } else if (found->second.version < version) {
            found->second.input = input;
            found->second.version = version;
        }
    }
    for (const auto& key : keyOrder) {
        const auto& family = families.at(key);
        built.push_back({"page:" + key, Kind::page, family.stem,
                         family.version >= 2 ? std::optional<int>(family.version) : std::nullopt, std::nullopt,
                         family.input->at, family.input->messageId, family.input->fileName, std::nullopt});
    }

    std::set<std::string> links;
    for (const auto* input : delivered) {
        if (input->kind != "artifact" || !input->url || !links.insert(*input->url).second) continue;
        built.push_back({"artifact:" + *input->url, Kind::artifact, input->title, std::nullopt, std::nullopt, input->at,
                         input->messageId, "", input->url});
    }

    std::vector<std::string> groupOrder;
    std::map<std::string, std::vector<const Input*>> groups;
    for (const auto* input : delivered) {
        if (input->kind != "file" || !input->isImage || isPageExtension(splitName(input->fileName).extension)) continue;
        auto& group = groups[input->messageId];
        if (group.empty()) groupOrder.push_back(input->messageId);
        group.push_back(input);
    }
    for (const auto& messageId : groupOrder) {
        const auto& group = groups.at(messageId);
        const auto* first = group.front();
        auto title = first->title;
        const auto [base, extension] = splitName(title);
        if (title.find('.') != std::string::npos) {
            const auto length = platform::characterCount(platform::lowercased(extension));
            if (length >= 1 && length <= 4) title = base;
        }
        const int count = static_cast<int>(group.size());
        built.push_back({"pictures:" + messageId, Kind::picture, title, std::nullopt,
                         count >= 2 ? std::optional<int>(count) : std::nullopt, first->at, messageId,
                         first->fileName, std::nullopt});
    }

    std::vector<std::size_t> order(built.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto& left = built[a].at;
        const auto& right = built[b].at;
        if (left.has_value() != right.has_value()) return left.has_value();
        if (left && *left != *right) return *left > *right;
        return a > b;
    });
    std::vector<Row> sorted;
    sorted.reserve(built.size());
    for (const auto position : order) sorted.push_back(std::move(built[position]));
    return sorted;
}

std::string summary(int count) { return count == 1 ? "1 design" : std::to_string(count) + " designs"; }

}  // namespace OstrelCore::DesignsList
