#pragma once
// A first-generation interactive widget card inside a message block: a decision, options, a
// compare, a batch of money rows, open items, an e-mail, a link, a try-it list or an agent team.
// Claude writes the JSON, so reading is lenient (a bad member reads as absent, a bad list entry
// is dropped) and what makes a card unfit to be drawn is said only by `problems`.
#include "OstrelCore/JSONValue.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace OstrelCore {

struct BlockItem;

enum class WidgetKind { Decision, Options, Compare, Batch, OpenItems, Email, Link, Tryit, Agents };

inline constexpr std::array<WidgetKind, 9> allWidgetKinds{
    WidgetKind::Decision, WidgetKind::Options, WidgetKind::Compare, WidgetKind::Batch,  WidgetKind::OpenItems,
    WidgetKind::Email,    WidgetKind::Link,    WidgetKind::Tryit,   WidgetKind::Agents,
};

// Exactly the nine raw texts: no trimming, no case folding.
std::optional<WidgetKind> widgetKindFromString(std::string_view text);
std::string toString(WidgetKind kind);

struct ChatWidget {
    struct Answer {
        std::string id;
        std::string label;
        std::string does;
        bool operator==(const Answer&) const = default;
    };
    struct Decision {
        std::string question;
        std::optional<std::string> why;
        std::string defaultId;
        std::vector<Answer> answers;
        std::optional<std::string> later;    // the label of "decide later"
        std::optional<std::string> laterAt;  // when to ask again
        bool operator==(const Decision&) const = default;
    };

    struct Option {
        std::string id;
        std::string label;
        std::optional<std::string> note;
        std::optional<std::string> image;
        std::optional<std::string> score;
        bool operator==(const Option&) const = default;
    };
    struct Options {
        std::string recommended;
        std::vector<Option> options;
        bool operator==(const Options&) const = default;
    };

    struct CompareItem {
        std::string id;
        std::string label;
        std::string image;  // an attachment reference
        bool operator==(const CompareItem&) const = default;
    };
    struct ActionLabel {
        std::string id;
        std::string label;
        bool operator==(const ActionLabel&) const = default;
    };
    struct Compare {
        std::string mode = "side";  // "wipe" slides one image over the other, "side" sets them side by side
        std::vector<CompareItem> items;
        std::vector<ActionLabel> actions;
        std::optional<std::string> recommended;
        std::optional<bool> choose;
        // Whether the person picks one of the items.
        bool offersChoice() const;
        bool operator==(const Compare&) const = default;
    };

    struct Row {
        std::string id;
        std::string who;
        std::optional<std::string> what;
        double amount = 0;
        bool on = true;
        std::optional<std::string> why;  // why a row starts switched off
        std::optional<std::string> state;
        std::optional<std::string> reason;
        // A row switched off for a reason is not ready to approve.
        bool isReady() const { return on || !why; }
        bool startsOn() const { return on; }
        bool operator==(const Row&) const = default;
    };
    struct Batch {
        std::string currency = "USD";
        std::vector<Row> rows;
        std::string approveLabel = "Approve {n}";
        // The amounts of the rows with these ids, summed in whole cents (each rounded, halves
        // away from zero); an id named twice counts once, rows sharing an id each count. Not a
        // number when the cents do not fit 64 bits.
        double total(const std::vector<std::string>& ids) const;
        // The approve label with every "{n}" replaced by `n`.
        std::string label(std::int64_t n) const;
        bool operator==(const Batch&) const = default;
    };

    struct Item {
        std::optional<std::string> id;
        std::string what;
        std::optional<std::string> who;
        std::optional<std::string> detail;
        std::optional<std::string> eta;
        std::optional<std::string> action;
        bool operator==(const Item&) const = default;
    };
    struct OpenItems {
        std::vector<Item> yours;
        std::vector<Item> waiting;
        std::vector<Item> done;
        bool close = false;  // the card offers to close the topic
        std::optional<std::string> reopenOn;
        std::optional<std::string> reopenAt;
        bool operator==(const OpenItems&) const = default;
    };

    struct Email {
        std::vector<std::string> to;
        std::optional<std::string> replyIn;
        std::string subject;
        std::string body;
        std::vector<std::string> attach;  // attachment references
        std::optional<std::string> gmail;
        bool gmailLocked() const { return gmail == "locked"; }
        bool operator==(const Email&) const = default;
    };

    struct Link {
        std::string url;
        std::string kind = "page";
        std::vector<std::string> worksOn;
        std::optional<std::string> step;
        bool operator==(const Link&) const = default;
    };

    struct Step {
        std::string id;
        std::string text;
        std::optional<std::string> link;
        std::int64_t round = 0;
        bool fixed = false;
        bool operator==(const Step&) const = default;
    };
    struct TryIt {
        std::vector<Step> steps;
        bool closesTopic = false;
        bool operator==(const TryIt&) const = default;
    };

    struct Score {
        std::string label;
        double value = 0;
        bool operator==(const Score&) const = default;
    };
    struct Agent {
        std::string id;
        std::string role;
        std::string state;
        std::optional<std::int64_t> mins;
        std::optional<std::string> note;
        std::vector<Score> scores;
        std::optional<std::string> link;
        bool isRunning() const { return state == "running" || state == "waiting"; }
        bool operator==(const Agent&) const = default;
    };
    struct Agents {
        std::vector<Agent> agents;
        std::optional<std::string> note;
        bool live = false;
        std::optional<std::string> startedAt;
        bool operator==(const Agents&) const = default;
    };

    // One alternative per kind, in the order of WidgetKind; the alternative always matches `kind`.
    using Body = std::variant<Decision, Options, Compare, Batch, OpenItems, Email, Link, TryIt, Agents>;

    WidgetKind kind = WidgetKind::Decision;
    std::string id;
    std::optional<std::string> title;
    std::int64_t revision = 0;
    Body body;
    std::optional<std::string> alt;
    std::optional<std::string> empty;
    std::optional<std::string> updatedAt;  // kept as written
    JSONValue raw;  // the whole block object the widget was read from

    // Absent unless the value is an object with at least one key, an exact kind text in "type"
    // and a non-blank "id". Nothing else rejects a widget.
    static std::optional<ChatWidget> fromJson(const JSONValue& json);

    // Empty when the widget may be drawn. A decision lists every broken rule; the other kinds
    // give their first broken rule alone.
    std::vector<std::string> problems() const;
    // The title, else a decision's question or an e-mail's subject.
    std::optional<std::string> displayName() const;
    bool offersClose() const;
    // Whether the card waits for an answer or an action of the person.
    bool asksHim() const;
    // The positions of the message's attachments that the card draws itself.
    std::set<std::int64_t> drawnAttachmentIndexes() const;

    // The attachments a message still lists under itself: those that no drawable widget among
    // its blocks already shows. Generic over the attachment type; order is kept.
    template <class T>
    static std::vector<T> visibleAttachments(const std::vector<T>& attachments, const std::vector<BlockItem>& blocks) {
        const auto hidden = hiddenAttachmentIndexes(blocks);
        if (hidden.empty()) return attachments;
        std::vector<T> visible;
        for (std::size_t position = 0; position < attachments.size(); ++position) {
            if (!hidden.count(static_cast<std::int64_t>(position))) visible.push_back(attachments[position]);
        }
        return visible;
    }
    // The attachment positions drawn by the renderable first-generation widgets among `blocks`.
    static std::set<std::int64_t> hiddenAttachmentIndexes(const std::vector<BlockItem>& blocks);

    template <class T>
    const T* as() const {
        return std::get_if<T>(&body);
    }

    bool operator==(const ChatWidget&) const = default;
};

// The widget's plain text: everything the card says, ending with the reply the person can type
// instead of tapping. It stands in for the card wherever the card is not drawn.
namespace WidgetText {
std::string text(const ChatWidget& widget);
}

// The widget's fingerprint: only the parts a tap depends on (ids, amounts, the default answer,
// rounds, the close offer), so that changing them makes older taps stale while edits to labels
// and texts leave them valid. May be empty.
namespace WidgetRev {
std::string string(const ChatWidget& widget);
}

}  // namespace OstrelCore
