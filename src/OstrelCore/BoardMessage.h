#pragma once
// One message of a topic's thread. Read from board.json with a lenient decoder that never
// rejects a message for a missing or mistyped member; written only through its raw form, which
// the code changing the raw board places into a thread.
#include "ApprovalCore/ApprovalThread.h"
#include "OstrelCore/BlockOp.h"
#include "OstrelCore/BoardAttachment.h"
#include "OstrelCore/BoardProposal.h"
#include "OstrelCore/BoardQuote.h"
#include "OstrelCore/ClaudePermission.h"
#include "OstrelCore/ReplyChip.h"
#include "platform/Json.h"
#include "platform/Time.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

struct BoardMessage {
    static constexpr std::string_view builderResultJob = "builder-result";
    static constexpr std::size_t blockLimit = 8;

    std::string id;
    std::string from;  // "velmo" the board's owner, "nelka" a second person, anything else Claude
    std::string text;
    std::optional<std::string> at;
    std::vector<BoardAttachment> attachments;
    bool fyi = false;
    std::vector<BoardQuote> quotes;
    std::optional<BoardProposal> proposal;
    std::optional<std::string> replyTo;
    std::optional<std::string> batchId;
    std::vector<std::string> replies;  // the labels of replyChips
    std::vector<ReplyChip> replyChips;
    bool quiet = false;
    std::optional<std::string> job;
    std::optional<ClaudePermission> permission;
    // Mission records and blocks are carried as the JSON objects they are stored as; their own
    // models read them.
    std::optional<platform::Json> missionCard;  // kept only with a non-empty "kind"
    std::optional<platform::Json> missionOp;
    std::optional<ApprovalCore::ThreadApprovalRef> approval;
    std::vector<platform::Json> blocks;  // at most eight
    std::optional<std::string> lead;
    std::optional<std::string> details;
    std::optional<BlockOp> blockOp;  // kept only with a non-empty surface
    std::optional<std::string> origin;  // how it was entered: "typed", "dictated", "chip", ...; written only
    // The order signature's stored form: "v", "origin", "deviceId", "at", "textHash",
    // "signature". Written only; decoding never sets it.
    std::optional<platform::Json> order;

    // A new message; an empty replyTo is stored as absent, everything else starts empty.
    static BoardMessage create(std::string id, std::string from, std::string text, std::optional<std::string> at,
                               std::vector<BoardAttachment> attachments, bool fyi, std::vector<BoardQuote> quotes,
                               std::optional<BoardProposal> proposal, std::optional<std::string> replyTo);

    // Absent only when the value is not a JSON object.
    static std::optional<BoardMessage> fromJson(const platform::Json& json);
    // "id", "from", "text" always; "at", non-empty "attachments" and "quotes", "fyi" when true,
    // "replyTo", "batchId", "origin" and "order" when present. Nothing else.
    platform::Json toJson() const;

    // A one-line description for lists and notifications.
    std::string summary() const;
    // "v-" for the owner, "c-" for anyone else, the milliseconds of `now` in base 36 and four
    // random hexadecimal digits. Never repeats an id already made by this process.
    static std::string newId(const std::string& from, platform::TimePoint now);
    // The text on one line (white space runs made one space), cut to at most `max` UTF-16 code
    // units with "…" at the end when it is longer.
    static std::string clip(std::string_view text, long max);

    std::optional<platform::TimePoint> date() const;
    bool isVelmo() const { return from == "velmo"; }
    bool isNelka() const { return from == "nelka"; }
    bool isClaude() const { return !isVelmo() && !isNelka(); }
    bool isAside() const { return isNelka() || quiet; }
    static std::string quietAuthor() { return "Quellit"; }
    // The text without a greeting at its very start.
    std::string quietBody() const;
    bool hasBody() const { return !text.empty() || !attachments.empty() || !quotes.empty() || proposal; }
    const std::string& bodyText() const { return !blocks.empty() && lead ? *lead : text; }
    std::string composedText() const;

    bool operator==(const BoardMessage&) const = default;
};

}  // namespace OstrelCore
