#pragma once
// Second-generation widget cards that Claude posts as message blocks: a topic status, a
// release, a scorecard and an inbox. Reading is lenient and silent: a malformed card is simply
// absent, and a card that reads but breaks a rule is held back by `problems`.
#include "OstrelCore/JSONValue.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace OstrelCore {

enum class WidgetV2Kind { TopicStatus, Release, Scorecard, Inbox };

// Exact text only: case and white space count.
std::optional<WidgetV2Kind> widgetV2KindFromString(std::string_view text);
std::string toString(WidgetV2Kind kind);

struct WidgetV2 {
    struct StatusItem {
        std::string id;
        std::string what;
        std::string owner;  // "you" the person, "claude" Claude
        bool after = false;
        std::optional<std::string> action;
        std::optional<std::string> url;
        std::optional<std::string> state;
        bool isHis() const { return owner == "you"; }
        bool operator==(const StatusItem&) const = default;
    };
    struct TopicStatus {
        std::vector<StatusItem> left;
        std::vector<std::string> done;
        std::optional<std::string> next;
        std::optional<std::string> blocked;
        int yours() const;
        bool operator==(const TopicStatus&) const = default;
    };
    struct Step {
        std::string id;
        std::string name;
        std::string state;
        std::optional<std::string> detail;
        std::optional<std::int64_t> mins;
        bool sign = false;
        bool isOver() const { return state == "done" || state == "failed" || state == "skipped"; }
        bool operator==(const Step&) const = default;
    };
    struct Channel {
        std::string name;
        std::string state;
        bool operator==(const Channel&) const = default;
    };
    struct Release {
        std::string version;
        std::vector<Step> steps;
        std::vector<Channel> channels;
        std::optional<std::string> startedAt;
        std::optional<std::string> note;
        int doneCount() const;
        std::vector<Step> signedSteps() const;  // the steps that need the person's signature
        bool waitsForSignature() const;
        bool operator==(const Release&) const = default;
    };
    struct Kpi {
        std::string id;
        std::string label;
        std::optional<double> value;
        std::string unit = "count";
        std::optional<std::string> currency;
        std::optional<double> delta;
        std::optional<std::string> deltaUnit;
        std::optional<std::string> direction;  // "down": a lower value is better
        std::optional<double> target;
        std::vector<double> series;
        std::optional<std::string> note;
        std::optional<std::string> missing;  // stands in for a value that is not there
        bool operator==(const Kpi&) const = default;
    };
    struct Connect {
        std::string label;
        std::string url;
        std::optional<std::string> note;
        bool operator==(const Connect&) const = default;
    };
    struct Scorecard {
        std::string period;
        std::optional<std::string> compare;
        std::vector<Kpi> kpis;
        std::optional<Connect> connect;
        std::optional<std::string> note;
        bool operator==(const Scorecard&) const = default;
    };
    struct Draft {
        std::string to;
        std::string subject;
        std::string body;
        bool operator==(const Draft&) const = default;
    };
    struct InboxRow {
        std::string id;
        std::string from;
        std::optional<std::string> at;
        std::string subject;
        std::string proposal;  // "reply", "todo" or "skip"
        std::optional<std::string> detail;
        std::optional<Draft> draft;
        std::optional<std::string> state;  // "sent" and "sending" close an open reply
        bool isOpenReply() const;
        bool operator==(const InboxRow&) const = default;
    };
    struct Inbox {
        std::optional<std::string> account;
        std::vector<InboxRow> rows;
        std::optional<std::string> gmail;
        std::vector<InboxRow> openReplies() const;
        bool gmailLocked() const { return gmail == "locked"; }
        bool operator==(const Inbox&) const = default;
    };
    using Body = std::variant<TopicStatus, Release, Scorecard, Inbox>;

    WidgetV2Kind kind = WidgetV2Kind::TopicStatus;
    std::string id;
    std::optional<std::string> title;
    std::int64_t revision = 0;
    std::optional<std::string> updatedAt;
    std::optional<std::string> alt;
    std::optional<std::string> empty;
    Body body;

    // Absent when the value is not an object, its "type" is not exactly a kind's text, or its
    // "id" is blank or missing. Nothing else rejects a card.
    static std::optional<WidgetV2> fromJson(const JSONValue& json);

    // Empty when the card may be drawn; otherwise the first broken rule, alone.
    std::vector<std::string> problems() const;
    bool asksHim() const;
    std::optional<std::string> displayName() const;
    bool offersClose() const;

    static const std::set<std::string>& releaseStates();

    bool operator==(const WidgetV2&) const = default;
};

}  // namespace OstrelCore
