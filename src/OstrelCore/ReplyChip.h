#pragma once
// Quick replies that Claude attaches to a message: a fixed reply, a link to open, or the approval
// of a pending request, with their compact JSON form and the quiet note of an opened link.
#include "OstrelCore/UrlHost.h"
#include "platform/Json.h"

#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

struct ReplyChip {
    // What a tap does.
    struct Action {
        enum class Kind { link, approve, text, blocked };
        Kind kind = Kind::text;
        std::optional<Url> url;  // link: the URL to open
        std::string host;        // link: the short name of its target
        std::string approve;     // approve: the request id

        static Action linkTo(Url url, std::string host) { return {Kind::link, std::move(url), std::move(host), {}}; }
        static Action approving(std::string id) { return {Kind::approve, std::nullopt, {}, std::move(id)}; }
        static Action sendsText() { return {Kind::text, std::nullopt, {}, {}}; }
        static Action isBlocked() { return {Kind::blocked, std::nullopt, {}, {}}; }
        bool operator==(const Action&) const = default;
    };

    ReplyChip() = default;
    explicit ReplyChip(std::string label, std::optional<std::string> url = std::nullopt,
                       std::optional<std::string> approve = std::nullopt, bool send = true)
        : label(std::move(label)), url(std::move(url)), approve(std::move(approve)), send(send) {}

    std::string label;                   // what the chip shows; for a text chip, the reply sent
    std::optional<std::string> url;      // the link it opens, as written
    std::optional<std::string> approve;  // the approval request it approves
    bool send = true;                    // a link chip reports its opening as a chip note

    // Derived anew on every call: an approve value wins over a link, and a link the chip policy
    // refuses makes the chip blocked.
    Action action() const;
    // The label, with " ↗" for a link chip.
    std::string title() const;
    // The host shown beside a link chip's label, unless the label already names the site.
    std::optional<std::string> hostHint() const;

    // A plain chip (no url, no approve, send true) is its bare label; any other chip an object
    // with "label", and "url", "approve" and "send": false only where they differ from a plain chip.
    platform::Json toJson() const;
    // A text is the label as written; an object reads leniently ("label" else empty, "url" and
    // "approve" only when non-empty texts, "send" a Boolean else true). Absent for any other value.
    static std::optional<ReplyChip> fromJson(const platform::Json& json);
    bool operator==(const ReplyChip&) const = default;
};

struct ReplyChipList {
    static constexpr std::size_t limit = 8;
    std::vector<ReplyChip> chips;

    // Absent when the value is not an array. Elements that fail are skipped; labels are trimmed
    // of white space and line breaks, chips left without a label dropped, and the first eight kept.
    static std::optional<ReplyChipList> fromJson(const platform::Json& json);
    // Chips read from any parsed value: nothing unless it is a list; texts and objects with a
    // non-blank text label become chips, everything else is skipped, and there is no cap.
    static std::vector<ReplyChip> from(const platform::Json& json);
};

// The quiet message of the person that records an opened chip link in the thread.
namespace ChipNote {

std::string text(const std::string& host);
platform::Json message(const std::string& id, const std::string& label, const std::string& host,
                       const std::string& url, const std::string& at, const std::optional<std::string>& of);

}  // namespace ChipNote

}  // namespace OstrelCore
