#include "OstrelCore/WidgetSigning.h"
#include "OstrelCore/WidgetState.h"

#include <gtest/gtest.h>

#include <functional>

using namespace OstrelCore;
using platform::Json;
using Entry = WidgetState::TimedEntry;
using ApprovalEntry = WidgetState::ApprovalEntry;

namespace {

Json parse(const std::string& text) {
    auto parsed = platform::parseJson(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : Json();
}

std::optional<JSONValue> valueOf(const std::optional<std::string>& json) {
    if (!json) return std::nullopt;
    return JSONValue(parse(*json));
}

WidgetTap tap(std::string target, std::string action, std::optional<std::string> value = std::nullopt,
              std::optional<std::string> at = std::nullopt) {
    return WidgetTap{std::move(target), std::move(action), valueOf(value), std::move(at)};
}

BlockOp op(std::string of, std::string block, std::optional<std::string> target, std::string action,
           std::string surface = "message") {
    BlockOp result;
    result.surface = std::move(surface);
    result.topic = "t";
    result.of = std::move(of);
    result.block = std::move(block);
    result.target = std::move(target);
    result.action = std::move(action);
    return result;
}

ChatWidget widget(const std::string& json) {
    auto read = ChatWidget::fromJson(JSONValue(parse(json)));
    EXPECT_TRUE(read) << json;
    return read ? *read : ChatWidget{};
}

WidgetV2 card(const std::string& json) {
    auto read = WidgetV2::fromJson(JSONValue(parse(json)));
    EXPECT_TRUE(read) << json;
    return read ? *read : WidgetV2{};
}

std::vector<std::string> actions(const std::vector<WidgetTap>& taps) {
    std::vector<std::string> list;
    for (const auto& t : taps) list.push_back(t.action + (t.target.empty() ? "" : "@" + t.target));
    return list;
}

}  // namespace

TEST(WidgetStateTests, TapsAreThePersonsOperationsOnThatMessageAndBlock) {
    const auto message = [](const std::string& json) { return *BoardMessage::fromJson(parse(json)); };
    const std::vector<BoardMessage> thread = {
        message(R"({"id":"m1","from":"claude","text":"card"})"),
        message(R"({"id":"v1","from":"velmo","text":"A","at":"2026-01-01T10:00:00.000Z",
            "blockOp":{"surface":"message","topic":"other","of":"m1","block":"b","target":"answer:a","action":"pick","value":{"x":1}}})"),
        message(R"({"id":"v2","from":"velmo","text":"later","blockOp":{"surface":"message","topic":"t","of":"m1","block":"b","action":"later"}})"),
        message(R"({"id":"v3","from":"velmo","text":"other message","blockOp":{"surface":"message","topic":"t","of":"m2","block":"b","action":"pick"}})"),
        message(R"({"id":"v4","from":"velmo","text":"overview","blockOp":{"surface":"overview","topic":"t","of":"m1","block":"b","action":"pick"}})"),
        message(R"({"id":"v5","from":"velmo","text":"other block","blockOp":{"surface":"message","topic":"t","of":"m1","block":"c","action":"pick"}})"),
        message(R"({"id":"n1","from":"nelka","text":"second person","blockOp":{"surface":"message","topic":"t","of":"m1","block":"b","action":"pick"}})"),
        message(R"({"id":"c1","from":"claude","text":"Claude","blockOp":{"surface":"message","topic":"t","of":"m1","block":"b","action":"pick"}})"),
        message(R"({"id":"v6","from":"Velmo","text":"not exactly the person","blockOp":{"surface":"message","topic":"t","of":"m1","block":"b","action":"pick"}})"),
        message(R"({"id":"v7","from":"velmo","text":"no of","blockOp":{"surface":"message","topic":"t","block":"b","action":"pick"}})"),
    };
    const std::vector<WidgetTap> expected = {
        tap("answer:a", "pick", R"({"x":1})", "2026-01-01T10:00:00.000Z"),
        tap("", "later"),
    };
    EXPECT_EQ(WidgetState::taps(thread, "m1", "b"), expected);
    EXPECT_TRUE(WidgetState::taps(thread, "m9", "b").empty());
}

TEST(WidgetStateTests, WithdrawTakesBackTheTapBeforeIt) {
    struct Case {
        std::string name;
        std::vector<WidgetTap> taps;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"pick then withdraw", {tap("answer:a", "pick"), tap("", "withdraw")}, {}},
        {"two picks and one withdraw", {tap("answer:a", "pick"), tap("answer:b", "pick"), tap("", "withdraw")}, {"pick@answer:a"}},
        {"withdraw on nothing", {tap("", "withdraw")}, {}},
        {"withdraw first does nothing later",
         {tap("", "withdraw"), tap("answer:a", "pick")}, {"pick@answer:a"}},
        {"two withdraws after three picks",
         {tap("answer:a", "pick"), tap("answer:b", "pick"), tap("answer:c", "pick"), tap("", "withdraw"), tap("", "withdraw")},
         {"pick@answer:a"}},
        {"a withdraw with a target is an ordinary tap",
         {tap("answer:a", "pick"), tap("answer:a", "withdraw")}, {"pick@answer:a", "withdraw@answer:a"}},
    };
    for (const auto& c : cases) EXPECT_EQ(actions(WidgetState::kept(c.taps)), c.kept) << c.name;
}

TEST(WidgetStateTests, FirstGenerationStateFoldsTheKeptTaps) {
    const std::string decision = R"({"type":"decision","id":"d","question":"Q?","answers":[{"id":"a","label":"A"},{"id":"b","label":"B"}]})";
    const std::string options = R"({"type":"options","id":"o","options":[{"id":"x","label":"X"}]})";
    const std::string compare = R"({"type":"compare","id":"c","items":[{"id":"1","label":"One","image":"att:1"}]})";
    const std::string batch = R"({"type":"batch","id":"b","rows":[{"id":"r1","who":"A","amount":1},{"id":"r2","who":"B","amount":2}]})";
    const std::string open = R"({"type":"open_items","id":"o","close":true,"yours":[{"id":"1","what":"x"}]})";
    const std::string email = R"({"type":"email","id":"e","subject":"S"})";
    const std::string link = R"({"type":"link","id":"l","url":"https://x.org"})";
    const std::string tryit = R"({"type":"tryit","id":"t","on_all_ok":"close_topic","steps":[{"id":"s1","text":"A","round":2},{"id":"s2","text":"B"}]})";
    const std::string agents = R"({"type":"agents","id":"a","agents":[{"id":"x","role":"R","state":"running"}]})";
    using Change = std::function<void(WidgetState&)>;
    struct Case {
        std::string name;
        std::string widget;
        std::vector<WidgetTap> taps;
        Change expected;
    };
    const std::vector<Case> cases = {
        {"decision pick", decision, {tap("answer:a", "pick", std::nullopt, "t1")},
         [](WidgetState& s) { s.picked = "a"; s.pickedAt = "t1"; }},
        {"decision pick after later clears later", decision,
         {tap("", "later", std::nullopt, "t1"), tap("answer:b", "pick", std::nullopt, "t2")},
         [](WidgetState& s) { s.picked = "b"; s.pickedAt = "t2"; s.laterAt = "t1"; }},
        {"decision later clears the pick", decision,
         {tap("answer:a", "pick", std::nullopt, "t1"), tap("", "later", std::nullopt, "t2")},
         [](WidgetState& s) { s.pickedAt = "t1"; s.later = true; s.laterAt = "t2"; }},
        {"decision change keeps the pick time", decision,
         {tap("answer:a", "pick", std::nullopt, "t1"), tap("", "change", std::nullopt, "t2")},
         [](WidgetState& s) { s.pickedAt = "t1"; }},
        {"decision withdraw restores the first pick", decision,
         {tap("answer:a", "pick", std::nullopt, "t1"), tap("answer:b", "pick", std::nullopt, "t2"), tap("", "withdraw")},
         [](WidgetState& s) { s.picked = "a"; s.pickedAt = "t1"; }},
        {"decision pick without the answer prefix", decision, {tap("option:a", "pick")}, [](WidgetState&) {}},
        {"options change keeps the pick", options,
         {tap("option:x", "pick", std::nullopt, "t1"), tap("", "change")},
         [](WidgetState& s) { s.picked = "x"; s.pickedAt = "t1"; s.askedChanges = true; }},
        {"options pick after change", options, {tap("", "change"), tap("option:x", "pick", std::nullopt, "t1")},
         [](WidgetState& s) { s.picked = "x"; s.pickedAt = "t1"; }},
        {"options undo keeps the pick time", options, {tap("option:x", "pick", std::nullopt, "t1"), tap("", "undo")},
         [](WidgetState& s) { s.pickedAt = "t1"; }},
        {"compare use then an action", compare, {tap("item:1", "use"), tap("", "more")},
         [](WidgetState& s) { s.chosenAction = "more"; }},
        {"compare action then use", compare, {tap("", "more"), tap("item:1", "use")},
         [](WidgetState& s) { s.usedItem = "1"; }},
        {"batch approve", batch, {tap("", "approve", R"({"rows":["r1",2," ","r2"],"total":3})", "t1")},
         [](WidgetState& s) { s.approvedRows = {{"r1", "r2"}}; s.approvedTotal = 3; s.approvedAt = "t1"; }},
        {"batch approve without rows is ignored", batch, {tap("", "approve", R"({"total":3})", "t1")}, [](WidgetState&) {}},
        {"batch approve with rows that are no list", batch, {tap("", "approve", R"({"rows":"r1","total":1})", "t1")},
         [](WidgetState& s) { s.approvedRows = std::vector<std::string>{}; s.approvedTotal = 1; s.approvedAt = "t1"; }},
        {"batch total as text is absent", batch, {tap("", "approve", R"({"rows":["r1"],"total":"1"})", "t1")},
         [](WidgetState& s) { s.approvedRows = {{"r1"}}; s.approvedAt = "t1"; }},
        {"batch cancel keeps the rows", batch,
         {tap("", "approve", R"({"rows":["r1"],"total":1})", "t1"), tap("", "cancel", std::nullopt, "t2")},
         [](WidgetState& s) { s.approvedRows = {{"r1"}}; s.approvedTotal = 1; s.approvedAt = "t1"; s.cancelAt = "t2"; }},
        {"batch approve after cancel clears it", batch,
         {tap("", "cancel", std::nullopt, "t1"), tap("", "approve", R"({"rows":["r2"],"total":2})", "t2")},
         [](WidgetState& s) { s.approvedRows = {{"r2"}}; s.approvedTotal = 2; s.approvedAt = "t2"; }},
        {"open items close then keep", open, {tap("", "close", std::nullopt, "t1"), tap("", "keep")},
         [](WidgetState& s) { s.closed = true; s.closedAt = "t1"; s.keptOpen = true; }},
        {"open items keep then close", open, {tap("", "keep"), tap("", "close", std::nullopt, "t1")},
         [](WidgetState& s) { s.closed = true; s.closedAt = "t1"; }},
        {"open items reopen keeps the close time", open, {tap("", "close", std::nullopt, "t1"), tap("", "reopen")},
         [](WidgetState& s) { s.closedAt = "t1"; }},
        {"open items opened and done", open, {tap("item:1", "open"), tap("item:2", "done"), tap("", "open")},
         [](WidgetState& s) { s.openedItems = {"1"}; s.doneItems = {"2"}; }},
        {"email taps", email,
         {tap("", "gmail_draft", std::nullopt, "t1"), tap("", "sent", std::nullopt, "t2"),
          tap("", "edit", R"({"note":" shorter "})", "t3"), tap("", "unlock", std::nullopt, "t4")},
         [](WidgetState& s) {
             s.draftAskedAt = "t1"; s.sentAt = "t2"; s.editNote = " shorter "; s.editAt = "t3"; s.unlockAt = "t4";
         }},
        {"email edit with a blank note", email, {tap("", "edit", R"({"note":"  "})", "t1")},
         [](WidgetState& s) { s.editAt = "t1"; }},
        {"link verdict then open keeps the note", link,
         {tap("", "off", R"({"note":"flaky"})"), tap("", "open", R"({"device":"ios"})", "t2")},
         [](WidgetState& s) { s.verdictNote = "flaky"; s.openedAt = "t2"; s.openedDevice = "ios"; }},
        {"link open then works", link, {tap("", "open", std::nullopt, "t1"), tap("", "works")},
         [](WidgetState& s) { s.openedAt = "t1"; s.verdict = "works"; }},
        {"link send to a device as written", link, {tap("", "send_to", R"({"device":"tablet"})", "t1")},
         [](WidgetState& s) { s.sentTo = "tablet"; s.sentToAt = "t1"; }},
        {"try-it wrong round ignored, later ok taken", tryit,
         {tap("step:s1", "broken", R"({"round":1,"note":"no"})", "t1"), tap("step:s1", "ok", std::nullopt, "t2")},
         [](WidgetState& s) { s.steps["s1"] = {"ok", std::nullopt, "t2"}; }},
        {"try-it matching round replaces the result", tryit,
         {tap("step:s1", "ok", std::nullopt, "t1"), tap("step:s1", "broken", R"({"round":2.9,"note":"crash"})", "t2")},
         [](WidgetState& s) { s.steps["s1"] = {"broken", "crash", "t2"}; }},
        {"try-it round of an unknown step is not checked", tryit, {tap("step:s9", "ok", R"({"round":7})", "t1")},
         [](WidgetState& s) { s.steps["s9"] = {"ok", std::nullopt, "t1"}; }},
        {"try-it round beyond 64 bits is ignored", tryit, {tap("step:s1", "ok", R"({"round":1e300})", "t1")},
         [](WidgetState&) {}},
        {"try-it keep then close stays kept open", tryit, {tap("", "keep"), tap("", "close", std::nullopt, "t1")},
         [](WidgetState& s) { s.keptOpen = true; s.closed = true; s.closedAt = "t1"; }},
        {"agents stop", agents, {tap("agent:x", "stop"), tap("", "stop")}, [](WidgetState& s) { s.stopAsked = {"x"}; }},
    };
    for (const auto& c : cases) {
        WidgetState expected;
        c.expected(expected);
        EXPECT_EQ(WidgetState::derive(widget(c.widget), c.taps), expected) << c.name;
    }
}

TEST(WidgetStateTests, SecondGenerationStateFoldsTheKeptTaps) {
    const std::string status = R"({"type":"topic_status","id":"s","left":[{"id":"1","what":"x","owner":"you"}]})";
    const std::string release = R"({"type":"release","id":"r","version":"1","steps":[{"id":"a","name":"A","state":"failed"}]})";
    const std::string scorecard = R"({"type":"scorecard","id":"k","period":"March"})";
    const std::string inbox = R"({"type":"inbox","id":"i","rows":[
        {"id":"e1","from":"a","subject":"A","proposal":"reply","draft":{"to":"a@x.org","subject":"Re: A","body":"One"}},
        {"id":"e2","from":"b","subject":"B","proposal":"todo"},
        {"id":"e3","from":"c","subject":"C","proposal":"skip"},
        {"id":"e4","from":"d","subject":"D","proposal":"reply","state":"sent","draft":{"to":"d@x.org","subject":"Re: D","body":"Four"}},
        {"id":"e5","from":"e","subject":"E","proposal":"reply"}]})";
    const auto inboxCard = card(inbox);
    const auto signsFor = [&](std::vector<std::string> rows) { return WidgetSigning::inboxAction(inboxCard, rows).text; };
    using Change = std::function<void(WidgetV2State&)>;
    struct Case {
        std::string name;
        std::string card;
        std::vector<WidgetTap> taps;
        Change expected;
    };
    const std::vector<Case> cases = {
        {"topic status", status,
         {tap("", "refresh", std::nullopt, "t1"), tap("item:1", "open"), tap("", "close", std::nullopt, "t2")},
         [](WidgetV2State& s) { s.refreshAt = "t1"; s.openedItems = {"1"}; s.closedAt = "t2"; }},
        {"release", release,
         {tap("", "stop", std::nullopt, "t1"), tap("", "sign_again", std::nullopt, "t2"), tap("step:a", "retry")},
         [](WidgetV2State& s) { s.stopAt = "t1"; s.signAgainAt = "t2"; s.retried = {"a"}; }},
        {"release stop withdrawn", release, {tap("", "stop", std::nullopt, "t1"), tap("", "withdraw")}, [](WidgetV2State&) {}},
        {"scorecard", scorecard, {tap("", "connect", std::nullopt, "t1")}, [](WidgetV2State& s) { s.connectAt = "t1"; }},
        {"all marks every row by its proposal and signs the open drafts", inbox, {tap("", "all", std::nullopt, "t1")},
         [&](WidgetV2State& s) {
             s.allAt = "t1";
             s.sentRows = {"e1", "e4", "e5"};
             s.todos = {"e2"};
             s.skipped = {"e3"};
             s.signRows = {"e1"};
             s.signs = signsFor({"e1"});
         }},
        {"all with named rows signs those with drafts", inbox, {tap("", "all", R"({"rows":["e4","e5","e1"]})", "t1")},
         [&](WidgetV2State& s) {
             s.allAt = "t1";
             s.sentRows = {"e1", "e4", "e5"};
             s.todos = {"e2"};
             s.skipped = {"e3"};
             s.signRows = {"e1", "e4"};
             s.signs = signsFor({"e1", "e4"});
         }},
        {"all naming no rows signs nothing", inbox, {tap("", "send", std::nullopt), tap("row:e1", "send"), tap("", "all", R"({"rows":[]})", "t1")},
         [&](WidgetV2State& s) {
             s.allAt = "t1";
             s.sentRows = {"e1", "e4", "e5"};
             s.todos = {"e2"};
             s.skipped = {"e3"};
         }},
        {"send one row", inbox, {tap("row:e1", "send", std::nullopt, "t1")},
         [&](WidgetV2State& s) { s.sentRows = {"e1"}; s.signRows = {"e1"}; s.signs = signsFor({"e1"}); }},
        {"skip then todo", inbox, {tap("row:e3", "skip"), tap("row:e3", "todo")}, [](WidgetV2State& s) { s.todos = {"e3"}; }},
        {"todo then skip", inbox, {tap("row:e2", "todo"), tap("row:e2", "skip")}, [](WidgetV2State& s) { s.skipped = {"e2"}; }},
        {"change then a blank change", inbox,
         {tap("row:e1", "change", R"({"note":" shorter "})"), tap("row:e2", "change", R"({"note":"kinder"})"),
          tap("row:e1", "change", R"({"note":" \n"})")},
         [](WidgetV2State& s) { s.changes = {{"e2", "kinder"}}; }},
        {"change keeps the note as written", inbox, {tap("row:e1", "change", R"({"note":" shorter "})")},
         [](WidgetV2State& s) { s.changes = {{"e1", " shorter "}}; }},
        {"row taps without a row id", inbox, {tap("", "skip"), tap("", "todo"), tap("item:e1", "send")}, [](WidgetV2State&) {}},
        {"unlock", inbox, {tap("", "unlock", std::nullopt, "t1")}, [](WidgetV2State& s) { s.unlockAt = "t1"; }},
    };
    for (const auto& c : cases) {
        WidgetV2State expected;
        c.expected(expected);
        EXPECT_EQ(WidgetV2State::derive(card(c.card), c.taps), expected) << c.name;
    }
}

TEST(WidgetStateTests, UnansweredIsTheLatestTapSinceOthersLastWrote) {
    const auto his = [](std::string action, std::string at, std::optional<std::string> target = std::nullopt) {
        return Entry{true, op("m1", "b", std::move(target), std::move(action)), std::move(at)};
    };
    const Entry claude{false, std::nullopt, "tc"};
    const Entry typed{true, std::nullopt, "tt"};
    struct Case {
        std::string name;
        std::vector<Entry> entries;
        std::optional<std::string> at;  // of the expected tap
    };
    const std::vector<Case> cases = {
        {"no message of anyone else", {his("pick", "t1", "answer:a")}, std::nullopt},
        {"answered by Claude", {claude, his("pick", "t1", "answer:a"), claude}, std::nullopt},
        {"a tap after Claude", {claude, his("pick", "t1", "answer:a"), typed}, "t1"},
        {"the last of two", {claude, his("pick", "t1", "answer:a"), his("pick", "t2", "answer:b")}, "t2"},
        {"a lone send_to", {claude, his("send_to", "t1")}, std::nullopt},
        {"send_to after a tap", {claude, his("open", "t1"), his("send_to", "t2")}, "t1"},
        {"tap then withdraw", {claude, his("pick", "t1", "answer:a"), his("withdraw", "t2")}, std::nullopt},
        {"withdraw reaches no tap before Claude", {his("pick", "t0", "answer:a"), claude, his("withdraw", "t2")}, std::nullopt},
        {"a tap on another block", {claude, Entry{true, op("m1", "c", std::nullopt, "pick"), "t1"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = WidgetState::unanswered(c.entries, "m1", "b");
        EXPECT_EQ(found ? found->at : std::nullopt, c.at) << c.name;
        EXPECT_EQ(found.has_value(), c.at.has_value()) << c.name;
    }
}

TEST(WidgetStateTests, ApprovalsThatFollowBatchApprovals) {
    const auto his = [](std::string action, std::string block = "b", std::optional<std::string> target = std::nullopt,
                        std::string of = "m1", std::string surface = "message") {
        return ApprovalEntry{true, op(std::move(of), std::move(block), std::move(target), std::move(action), std::move(surface)),
                             std::nullopt};
    };
    const auto approval = [](std::string id) { return ApprovalEntry{false, std::nullopt, std::move(id)}; };
    const ApprovalEntry claude{false, std::nullopt, std::nullopt};
    const ApprovalEntry typed{true, std::nullopt, std::nullopt};
    struct Case {
        std::string name;
        std::vector<ApprovalEntry> entries;
        std::optional<std::string> afterSend;  // for message m1, block b
        std::set<std::string> batchIds;
    };
    const std::vector<Case> cases = {
        {"approve then approval", {his("approve"), approval("X")}, "X", {"X"}},
        {"approve, another tap on the block, approval", {his("approve"), his("cancel"), approval("X")}, std::nullopt, {}},
        {"a tap of the same block in another message stops the search",
         {his("approve"), his("pick", "b", std::nullopt, "m2"), approval("X")}, std::nullopt, {}},
        {"approval without a pending approve", {approval("X")}, std::nullopt, {}},
        {"no approve at all", {his("cancel"), approval("X")}, std::nullopt, {}},
        {"Claude and typing are passed over", {his("approve"), claude, typed, approval("Y")}, "Y", {"Y"}},
        {"a tap on another block keeps the approve pending",
         {his("approve"), his("pick", "c"), approval("X")}, "X", {"X"}},
        {"only the first approval belongs to the approve", {his("approve"), approval("X"), approval("Y")}, "X", {"X"}},
        {"the last approve counts", {his("approve"), approval("X"), his("approve"), approval("Z")}, "Z", {"X", "Z"}},
        {"an approve with a target is not a whole card", {his("approve", "b", "rows"), approval("X")}, "X", {}},
        {"an approve on another surface", {his("approve", "b", std::nullopt, "m1", "overview"), approval("X")}, "X", {}},
        {"an approve with no answer yet", {his("approve")}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WidgetState::approvalAfterSend(c.entries, "m1", "b"), c.afterSend) << c.name;
        EXPECT_EQ(WidgetState::batchSignatureIds(c.entries), c.batchIds) << c.name;
    }
}

TEST(WidgetStateTests, SmallReaders) {
    const auto tryit = widget(R"({"type":"tryit","id":"t","steps":[{"id":"s1","text":"A"},{"id":"s2","text":"B"},{"id":"s3","text":"C"}]})");
    const auto state = WidgetState::derive(tryit, {tap("step:s1", "ok"), tap("step:s2", "broken"), tap("step:s3", "ok"),
                                                   tap("step:s9", "ok")});
    EXPECT_EQ(state.stepsOK(*tryit.as<ChatWidget::TryIt>()), 2);

    const auto batch = widget(R"({"type":"batch","id":"b","rows":[{"id":"r1","who":"A","amount":1,"on":false},
        {"id":"r2","who":"B","amount":2},{"id":"r3","who":"C","amount":3,"on":true}]})");
    EXPECT_EQ(WidgetState::startTicked(*batch.as<ChatWidget::Batch>()), (std::vector<std::string>{"r2", "r3"}));

    struct LinkCase {
        bool opened;
        bool live;
        bool records;
    };
    for (const auto& c : std::vector<LinkCase>{{false, true, true}, {true, true, false}, {false, false, false}, {true, false, false}}) {
        WidgetState link;
        if (c.opened) link.openedAt = "t1";
        const auto result = link.linkTap(c.live);
        EXPECT_TRUE(result.opensURL);
        EXPECT_EQ(result.recordsOpen, c.records) << "opened " << c.opened << " live " << c.live;
    }
}
