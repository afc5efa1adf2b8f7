#include "OstrelCore/ReplyChip.h"

#include "OstrelCore/LinkPolicy.h"
#include "platform/Text.h"

namespace OstrelCore {
namespace {

using platform::Json;

std::optional<std::string> nonEmptyText(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    auto text = found->get<std::string>();
    if (text.empty()) return std::nullopt;
    return text;
}

bool sendOf(const Json& object) {
    const auto found = object.find("send");
    return found != object.end() && found->is_boolean() ? found->get<bool>() : true;
}

}  // namespace

ReplyChip::Action ReplyChip::action() const {
    if (approve) {
        auto id = platform::trimHorizontalWhitespace(*approve);
        if (!id.empty()) return Action::approving(std::move(id));
    }
    if (!url) return Action::sendsText();
    if (ReplyChipPolicy::problem(*url)) return Action::isBlocked();
    auto parsed = Url::parse(platform::trimWhitespaceAndNewlines(*url));
    if (!parsed) return Action::isBlocked();
    auto host = ReplyChipPolicy::displayHost(*parsed);
    return Action::linkTo(std::move(*parsed), std::move(host));
}

std::string ReplyChip::title() const {
    return action().kind == Action::Kind::link ? label + " ↗" : label;
}

std::optional<std::string> ReplyChip::hostHint() const {
    const auto tap = action();
    if (tap.kind != Action::Kind::link) return std::nullopt;
    const auto site = platform::lowercased(ReplyChipPolicy::siteName(tap.host));
    if (platform::characterCount(site) >= 3 && platform::contains(platform::lowercased(label), site)) {
        return std::nullopt;
    }
    return tap.host;
}

Json ReplyChip::toJson() const {
    if (!url && !approve && send) return label;
    Json json = {{"label", label}};
    if (url) json["url"] = *url;
    if (approve) json["approve"] = *approve;
    if (!send) json["send"] = false;
    return json;
}

std::optional<ReplyChip> ReplyChip::fromJson(const Json& json) {
    if (json.is_string()) return ReplyChip{json.get<std::string>()};
    if (!json.is_object()) return std::nullopt;
    const auto label = json.find("label");
    return ReplyChip{label != json.end() && label->is_string() ? label->get<std::string>() : std::string(),
                     nonEmptyText(json, "url"), nonEmptyText(json, "approve"), sendOf(json)};
}

std::optional<ReplyChipList> ReplyChipList::fromJson(const Json& json) {
    if (!json.is_array()) return std::nullopt;
    ReplyChipList list;
    for (const auto& element : json) {
        auto chip = ReplyChip::fromJson(element);
        if (!chip) continue;
        chip->label = platform::trimWhitespaceAndNewlines(chip->label);
        if (chip->label.empty()) continue;
        list.chips.push_back(std::move(*chip));
        if (list.chips.size() == limit) break;
    }
    return list;
}

std::vector<ReplyChip> ReplyChipList::from(const Json& json) {
    std::vector<ReplyChip> chips;
    if (!json.is_array()) return chips;
    for (const auto& element : json) {
        if (element.is_string()) {
            auto label = platform::trimWhitespaceAndNewlines(element.get<std::string>());
            if (!label.empty()) chips.push_back(ReplyChip{std::move(label)});
        } else if (element.is_object()) {
            const auto label = element.find("label");
            if (label == element.end() || !label->is_string()) continue;
            auto trimmed = platform::trimWhitespaceAndNewlines(label->get<std::string>());
            if (trimmed.empty()) continue;
            chips.push_back(ReplyChip{std::move(trimmed), nonEmptyText(element, "url"), nonEmptyText(element, "approve"),
                                      sendOf(element)});
        }
    }
    return chips;
}

namespace ChipNote {

std::string text(const std::string& host) { return "Opened " + host; }

Json message(const std::string& id, const std::string& label, const std::string& host, const std::string& url,
             const std::string& at, const std::optional<std::string>& of) {
    Json chipOp = {{"kind", "url"}, {"label", label}, {"host", host}, {"url", url}};
    if (of) chipOp["of"] = *of;
    return Json{{"id", id}, {"from", "velmo"}, {"text", text(host)}, {"at", at}, {"quiet", true},
                {"chipOp", std::move(chipOp)}};
}

}  // namespace ChipNote

}  // namespace OstrelCore
