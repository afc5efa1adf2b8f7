#include "OstrelCore/ActionResult.h"

#include "OstrelCore/BoardAction.h"
#include "OstrelCore/JsonRead.h"
#include "platform/Text.h"

namespace OstrelCore {

std::string_view ActionResult::toString(Status status) {
    switch (status) {
        case Status::applied: return "applied";
        case Status::duplicate: return "duplicate";
        case Status::skipped: return "skipped";
    }
    return "skipped";
}

std::optional<ActionResult::Status> ActionResult::statusFromString(std::string_view raw) {
    for (Status status : {Status::applied, Status::duplicate, Status::skipped}) {
        if (toString(status) == raw) return status;
    }
    return std::nullopt;
}

platform::Json ActionResult::toJson() const {
    platform::Json json = {{"id", id}, {"status", std::string(toString(status))}, {"at", at}};
    if (reason) json["reason"] = *reason;
    if (redirectedTo) json["redirectedTo"] = *redirectedTo;
    return json;
}

std::optional<ActionResult> ActionResult::fromJson(const platform::Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    auto id = JsonRead::strictText(json, "id", ok);
    auto statusText = JsonRead::strictText(json, "status", ok);
    auto at = JsonRead::strictText(json, "at", ok);
    auto reason = JsonRead::strictText(json, "reason", ok);
    auto redirectedTo = JsonRead::strictText(json, "redirectedTo", ok);
    if (!ok || !id || !statusText || !at) return std::nullopt;
    const auto status = statusFromString(*statusText);
    if (!status) return std::nullopt;
    return ActionResult{std::move(*id), *status, std::move(reason), std::move(*at), std::move(redirectedTo)};
}

namespace {

// Spaces and tabs only: line breaks at the ends of a reason stay in the toast.
std::string trimSpacesAndTabs(std::string_view text) {
    std::u32string scalars = platform::scalars(text);
    const auto blank = [](char32_t c) { return c == U'\t' || platform::isSpaceSeparator(c); };
    size_t start = 0;
    while (start < scalars.size() && blank(scalars[start])) ++start;
    size_t end = scalars.size();
    while (end > start && blank(scalars[end - 1])) --end;
    return platform::utf8(std::u32string_view(scalars).substr(start, end - start));
}

}  // namespace

std::optional<std::string> BoardAction::skippedToast(std::optional<Kind> kind, std::string_view reason) {
    if (kind == Kind::viewed) return std::nullopt;
    static constexpr std::string_view marker = "Not applied:";
    std::string text = trimSpacesAndTabs(reason);
    while (text.starts_with(marker)) text = trimSpacesAndTabs(std::string_view(text).substr(marker.size()));
    if (text.empty()) return std::string("Not applied");
    return "Not applied: " + text;
}

}  // namespace OstrelCore
