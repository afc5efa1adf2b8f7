#include "OstrelCore/WidgetSignaturePhase.h"

#include "OstrelCore/BlockItem.h"
#include "OstrelCore/BoardItem.h"
#include "OstrelCore/WidgetSigning.h"

#include <gtest/gtest.h>

#include <map>

using namespace OstrelCore;
using platform::Json;
using Phase = WidgetSignaturePhase;

namespace OstrelCore {
void PrintTo(const WidgetSignaturePhase& phase, std::ostream* out) { *out << toString(phase.kind) << "(" << phase.at.value_or("-") << ")"; }
}  // namespace OstrelCore

namespace {

// Claude's message "w" carrying a decision "b", a text block "t" and a money table "m".
Json widgetMessage(const std::string& id = "w") {
    Json message = *platform::parseJson(R"({"from":"claude","text":"Pick","blocks":[
        {"type":"decision","id":"b","question":"Q"},
        {"type":"text","id":"t","text":"x"},
        {"type":"table","id":"m","rows":[{"id":"r1","cells":["a"],"amount":5,"actions":[{"label":"Pay","op":"approve"}]}]}]})");
    message["id"] = id;
    return message;
}

Json tap(const std::string& id, const std::string& of, const std::string& block, const std::string& action,
         std::optional<std::string> signs = std::nullopt, std::optional<std::string> target = std::nullopt) {
    Json op = {{"surface", "message"}, {"topic", "T"}, {"of", of}, {"block", block}, {"action", action}};
    if (signs) op["signs"] = *signs;
    if (target) op["target"] = *target;
    return {{"id", id}, {"from", "velmo"}, {"text", action}, {"blockOp", op}};
}

Json card(const std::string& id, const std::string& approval, std::optional<std::string> widget = std::nullopt) {
    Json ref = {{"id", approval}};
    if (widget) ref["widget"] = *widget;
    return {{"id", id}, {"from", "claude"}, {"text", "Sign"}, {"approval", ref}};
}

Json said(const std::string& id, const std::string& from) { return {{"id", id}, {"from", from}, {"text", "hi"}}; }

std::vector<BoardMessage> thread(const std::vector<Json>& messages) {
    std::vector<BoardMessage> list;
    for (const auto& m : messages) list.push_back(*BoardMessage::fromJson(m));
    return list;
}

WidgetSigning::ActionLookup knowing(std::map<std::string, std::string> actions) {
    return [actions = std::move(actions)](const std::string& id) -> std::optional<std::string> {
        const auto found = actions.find(id);
        if (found == actions.end()) return std::nullopt;
        return found->second;
    };
}

}  // namespace

TEST(WidgetSignaturePhaseTests, ApprovalTiesTheCardAfterTheLastSigningTap) {
    struct Case {
        std::string name;
        std::vector<Json> messages;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"card names the block", {widgetMessage(), tap("v1", "w", "b", "approve", "S"), card("c1", "A1", "b")}, "A1"},
        {"plain words and other cards are passed over",
         {widgetMessage(), tap("v1", "w", "b", "send", "S"), said("v2", "velmo"), said("n", "nelka"), card("c0", "A0", "other"),
          card("c1", "A1", "b")},
         "A1"},
        {"another tap on the same block id first",
         {widgetMessage(), tap("v1", "w", "b", "approve", "S"), tap("v2", "w2", "b", "pick"), card("c1", "A1", "b")}, std::nullopt},
        {"the card came before the next tap",
         {widgetMessage(), tap("v1", "w", "b", "all", "S"), card("c1", "A1", "b"), tap("v2", "w", "b", "pick")}, "A1"},
        {"unnamed card tied through the signed text", {widgetMessage(), tap("v1", "w", "b", "approve", "S"), card("c1", "A2")}, "A2"},
        {"unnamed card with another text", {widgetMessage(), tap("v1", "w", "b", "approve", "S"), card("c1", "A3")}, std::nullopt},
        {"unnamed card and a tap without text to sign", {widgetMessage(), tap("v1", "w", "b", "approve"), card("c1", "A2")}, std::nullopt},
        {"no signing tap", {widgetMessage(), tap("v1", "w", "b", "pick", "S"), card("c1", "A1", "b")}, std::nullopt},
        {"signing tap on another message", {widgetMessage(), tap("v1", "w9", "b", "approve", "S"), card("c1", "A1", "b")}, std::nullopt},
        {"only the last signing tap counts",
         {widgetMessage(), tap("v1", "w", "b", "approve", "S"), card("c1", "A1", "b"), tap("v2", "w", "b", "approve", "S")}, std::nullopt},
    };
    const auto lookup = knowing({{"A2", "S"}, {"A3", "other"}});
    for (const auto& c : cases) EXPECT_EQ(WidgetSigning::approval(thread(c.messages), "w", "b", lookup), c.expected) << c.name;
}

TEST(WidgetSignaturePhaseTests, SignatureIdsCoverOnlySignableBlocks) {
    const auto messages = thread({widgetMessage(), tap("v1", "w", "b", "approve", "S"), card("c1", "A1"),
                                  tap("v2", "w", "t", "approve", "T"), card("c2", "A2", "t"),
                                  tap("v3", "w", "m", "approve", "M", "row:r1"), card("c3", "A3", "m")});
    EXPECT_EQ(WidgetSigning::signatureIds(messages), (std::set<std::string>{"A3"}));
    EXPECT_EQ(WidgetSigning::signatureIds(messages, knowing({{"A1", "S"}})), (std::set<std::string>{"A1", "A3"}));
}

TEST(WidgetSignaturePhaseTests, ReleaseApprovalPrefersTheNewestCardAndGuardsOlderOnes) {
    struct Case {
        std::string name;
        std::vector<Json> messages;
        std::optional<std::string> expected;
    };
    const auto lookup = knowing({{"OLD", "E"}, {"OTHER", "x"}, {"NEW", "E"}, {"MINE", "x"}});
    const std::vector<Case> cases{
        {"newest card that names the block, whatever its text",
         {card("c0", "OLD"), widgetMessage(), card("c1", "NEW"), card("c2", "MINE", "b"), card("c3", "OTHER")}, "MINE"},
        {"unnamed card after the widget needs the text", {widgetMessage(), card("c1", "NEW"), card("c2", "OTHER")}, "NEW"},
        {"card after the widget naming another block", {widgetMessage(), card("c1", "NEW", "z")}, std::nullopt},
        {"older card with the text and no widget", {card("c0", "OLD"), widgetMessage(), card("c1", "OTHER")}, "OLD"},
        {"older card with the text naming this block", {card("c0", "OLD", "b"), widgetMessage()}, "OLD"},
        {"older card naming another block", {card("c0", "OLD", "z"), widgetMessage()}, std::nullopt},
        {"older card naming this block with another text", {card("c0", "MINE", "b"), widgetMessage()}, std::nullopt},
        {"unknown request is never the same", {widgetMessage(), card("c1", "UNKNOWN")}, std::nullopt},
        {"the person's messages are passed over", {widgetMessage(), tap("v1", "w", "b", "approve")}, std::nullopt},
        {"widget message missing: every card counts as later", {card("c0", "MINE", "b")}, "MINE"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WidgetSigning::releaseApproval(thread(c.messages), "w", "b", "E", lookup), c.expected) << c.name;
    }
}

TEST(WidgetSignaturePhaseTests, PhaseFollowsTheRequestInTheStore) {
    const auto now = *platform::parseStamp("2026-03-01T10:00:00Z");
    const auto request = [](std::string action, std::string expiresAt) {
        return ApprovalCore::SignedApprovalRequest{1, std::move(action), "h", "n", "2026-03-01T09:00:00Z", std::move(expiresAt), {}};
    };
    const auto live = request("A", "2026-03-01T11:00:00Z");
    const auto atNow = request("A", "2026-03-01T10:00:00.000Z");
    const auto past = request("A", "2026-03-01T09:59:59Z");
    const auto unreadable = request("A", "soon");
    const ApprovalCore::ApprovalSignature signature{"approve", "d", "2026-03-01T09:30:00Z", "sig"};
    const std::optional<std::string> decided = "2026-03-01T09:40:00Z";

    struct Case {
        std::string name;
        std::optional<std::string> id;
        bool found;
        std::optional<std::string> state;
        std::optional<std::string> reason;
        std::optional<ApprovalCore::SignedApprovalRequest> request;
        std::optional<ApprovalCore::ApprovalSignature> signature;
        std::optional<std::string> expected;
        bool acted;
        Phase phase;
    };
    const std::vector<Case> cases{
        {"no id", std::nullopt, true, "approved", {}, live, signature, "A", false, Phase::notAsked()},
        {"not in the store", "x", false, "approved", {}, live, signature, "A", false, Phase::gone()},
        {"approved for another text", "x", true, "approved", {}, live, signature, "B", false, Phase::changed()},
        {"pending for another text", "x", true, {}, {}, live, {}, "B", false, Phase::changed()},
        {"approved then withdrawn", "x", true, "approved", "withdrawn", live, signature, "A", false, Phase::gone()},
        {"used, even past its expiry", "x", true, "approved", {}, past, signature, "A", true, Phase::used("2026-03-01T09:30:00Z")},
        {"used without a signature", "x", true, "approved", {}, live, {}, {}, true, Phase::used(decided)},
        {"approved, expiring exactly now", "x", true, "approved", {}, atNow, signature, "A", false,
         Phase::expired("2026-03-01T10:00:00.000Z")},
        {"signed", "x", true, "approved", {}, live, signature, "A", false, Phase::signed_("2026-03-01T09:30:00Z")},
        {"signed without a request", "x", true, "approved", {}, {}, {}, "A", false, Phase::signed_(decided)},
        {"denied as superseded", "x", true, "denied", "superseded", live, {}, "A", false, Phase::changed()},
        {"denied as withdrawn", "x", true, "denied", "withdrawn", live, {}, "A", false, Phase::gone()},
        {"denied for time", "x", true, "denied", "timeout", live, {}, "A", false, Phase::expired(decided)},
        {"declined", "x", true, "denied", "no", live, {}, "A", false, Phase::declined(decided)},
        {"declined without a reason", "x", true, "denied", {}, live, {}, "A", false, Phase::declined(decided)},
        {"pending without a request", "x", true, {}, {}, {}, {}, "A", false, Phase::waiting(std::nullopt)},
        {"pending with an unreadable expiry", "x", true, "pending", {}, unreadable, {}, "A", false, Phase::waiting("soon")},
        {"pending past its expiry", "x", true, {}, {}, past, {}, "A", false, Phase::expired("2026-03-01T09:59:59Z")},
        {"pending", "x", true, {}, {}, live, {}, "A", false, Phase::waiting("2026-03-01T11:00:00Z")},
        {"unknown state reads as pending", "x", true, "Approved", {}, live, signature, "A", false,
         Phase::waiting("2026-03-01T11:00:00Z")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WidgetSigning::phase(c.id, c.found, c.state, c.reason, decided, c.request, c.signature, c.expected, c.acted, now),
                  c.phase)
            << c.name;
    }
    EXPECT_TRUE(Phase::expired({}).endedUnsent());
    EXPECT_TRUE(Phase::gone().endedUnsent());
    EXPECT_FALSE(Phase::used({}).endedUnsent());
    EXPECT_FALSE(Phase::notAsked().endedUnsent());
}

TEST(WidgetSignaturePhaseTests, TableSignatureComesFromTheNewestQualifyingTap) {
    const auto item = BlockItem::fromJson(widgetMessage()["blocks"][2]);
    ASSERT_TRUE(item);
    auto table = *item->block.as<OverviewBlock::Table>();
    OverviewRow plain;
    plain.id = "r2";
    plain.cells = {"b"};
    plain.actions = {OverviewRowAction{"Pay", "primary", "approve"}};
    table.rows.push_back(plain);
    const std::string payR1 = WidgetSigning::tableAction(table, {"r1"}, "Pay");

    const auto op = [](const std::string& block, const std::string& action, std::optional<std::string> target,
                       std::optional<std::string> signs = std::nullopt, std::optional<Json> value = std::nullopt) {
        BlockOp o{"message", "T", "w", block, {}, std::move(target), action, {}, {}, std::move(signs)};
        if (value) o.value = JSONValue(*value);
        return std::optional<BlockOp>(o);
    };
    using TableV2Signing::Pending;
    using TableV2Signing::Tap;
    struct Case {
        std::string name;
        std::vector<Tap> taps;
        bool withTable;
        std::optional<Pending> expected;
    };
    const std::vector<Case> cases{
        {"approve of one money row", {{true, op("m", "approve", "row:r1")}}, true, Pending{{"r1"}, payR1}},
        {"a row that is not money does not hide an older approve",
         {{true, op("m", "approve", "row:r1")}, {true, op("m", "approve", "row:r2")}, {true, op("m", "skip", "row:r1")}}, true,
         Pending{{"r1"}, payR1}},
        {"text to sign with rows from the value",
         {{true, op("m", "approve", "rows", "S", Json{{"rows", {"a", " \n", 3, "b"}}})}}, true, Pending{{"a", "b"}, "S"}},
        {"text to sign without named rows", {{true, op("m", "send", std::nullopt, "S")}}, false, Pending{{}, "S"}},
        {"row target keeps the rest as the id", {{true, op("m", "x", "row:r 1", "S")}}, true, Pending{{"r 1"}, "S"}},
        {"approve without a table", {{true, op("m", "approve", "row:r1")}}, false, std::nullopt},
        {"rows value that is not an object", {{true, op("m", "approve", "rows", std::nullopt, Json::array({"r1"}))}}, true, std::nullopt},
        {"another block or someone else's tap", {{true, op("z", "approve", "row:r1")}, {false, op("m", "approve", "row:r1")}}, true,
         std::nullopt},
        {"no taps", {}, true, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto given = c.withTable ? std::optional<OverviewBlock::Table>(table) : std::nullopt;
        EXPECT_EQ(TableV2Signing::pending(c.taps, "w", "m", given), c.expected) << c.name;
    }
}

TEST(WidgetSignaturePhaseTests, TopicWaitsForSignatureOnlyOnTheLastCardNotHis) {
    struct Case {
        std::string name;
        std::string status;
        std::string turn;
        std::vector<Json> messages;
        bool waits;
    };
    const std::vector<Case> cases{
        {"card names its widget", "open", "velmo", {widgetMessage(), card("c1", "A", "b")}, true},
        {"card after a whole-card approve", "open", "velmo", {widgetMessage(), tap("v", "w", "b", "approve"), card("c1", "A")}, true},
        {"card after a row approve, nothing ties it", "open", "velmo",
         {widgetMessage(), tap("v", "w", "m", "approve", "S", "row:r1"), card("c1", "A")}, false},
        {"approval card only in an older message", "open", "velmo", {card("c1", "A", "b"), widgetMessage()}, false},
        {"the second person's message is the last not his", "open", "velmo", {card("c1", "A", "b"), said("n", "nelka")}, false},
        {"Claude's turn", "open", "claude", {widgetMessage(), card("c1", "A", "b")}, false},
        {"done", "done", "velmo", {widgetMessage(), card("c1", "A", "b")}, false},
        {"no message", "open", "velmo", {}, false},
    };
    for (const auto& c : cases) {
        const Json raw = {{"id", "T"}, {"text", "t"}, {"status", c.status}, {"turn", c.turn}, {"thread", c.messages}};
        const auto topic = BoardItem::fromJson(raw);
        ASSERT_TRUE(topic) << c.name;
        EXPECT_EQ(widgetSignatureWaits(*topic), c.waits) << c.name;
    }
}
