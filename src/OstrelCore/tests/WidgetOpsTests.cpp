#include "OstrelCore/WidgetOps.h"
#include "OstrelCore/WidgetSigning.h"

#include <gtest/gtest.h>

namespace OstrelCore::WidgetOps {
static void PrintTo(const Found& found, std::ostream* out) {
    *out << "{" << found.label << " | " << found.text << " | closes " << found.closes << " quiet " << found.quiet
         << " withdraw " << found.withdraw << " wake " << (found.wake ? found.wake->at : "-") << " signs "
         << found.signs.value_or("-") << "}";
}
}  // namespace OstrelCore::WidgetOps

using namespace OstrelCore;
using platform::Json;
using Found = WidgetOps::Found;

namespace {

Json parse(const std::string& text) {
    auto parsed = platform::parseJson(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : Json();
}

Found said(std::string label, std::string text) {
    Found found;
    found.label = std::move(label);
    found.text = std::move(text);
    return found;
}

Found with(Found found, const std::function<void(Found&)>& change) {
    change(found);
    return found;
}

struct Case {
    std::string name;
    std::string block;  // the block object
    std::optional<std::string> target;
    std::string action;
    std::optional<std::string> value;  // JSON text
    std::optional<Found> expected;
};

std::optional<Found> resolveBlock(const Case& c) {
    const JSONValue block(parse(c.block));
    std::optional<JSONValue> value;
    if (c.value) value = JSONValue(parse(*c.value));
    if (const auto widget = ChatWidget::fromJson(block)) return WidgetOps::resolve(*widget, c.target, c.action, value);
    const auto card = WidgetV2::fromJson(block);
    EXPECT_TRUE(card) << c.name;
    if (!card) return std::nullopt;
    return WidgetV2Ops::resolve(*card, c.target, c.action, value);
}

void run(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(resolveBlock(c), c.expected) << c.name;
}

const std::string decision = R"({"type":"decision","id":"d","title":"Pick one","question":"Which way?",
    "answers":[{"id":"a","label":"Left"},{"id":"b"},{"id":"c","label":"Right"}],"later":"Tomorrow"})";

}  // namespace

TEST(WidgetOpsTests, WithdrawIsAcceptedForEveryKindOnlyWithAnEmptyTarget) {
    const std::vector<std::pair<std::string, std::string>> blocks = {
        {R"({"type":"decision","id":"x","question":"Q?"})", " · “Q?”"},
        {R"({"type":"decision","id":"x","title":"T","question":"Q?"})", " · “T”"},
        {R"({"type":"options","id":"x"})", ""},
        {R"({"type":"compare","id":"x","title":"T"})", " · “T”"},
        {R"({"type":"batch","id":"x"})", ""},
        {R"({"type":"open_items","id":"x"})", ""},
        {R"({"type":"email","id":"x","subject":"Hello"})", " · “Hello”"},
        {R"({"type":"email","id":"x"})", ""},
        {R"({"type":"link","id":"x"})", ""},
        {R"({"type":"tryit","id":"x"})", ""},
        {R"({"type":"agents","id":"x"})", ""},
        {R"({"type":"topic_status","id":"x"})", ""},
        {R"({"type":"release","id":"x","version":"1.2"})", " · “1.2”"},
        {R"({"type":"scorecard","id":"x","title":"KPIs"})", " · “KPIs”"},
        {R"({"type":"inbox","id":"x"})", ""},
    };
    std::vector<Case> cases;
    for (const auto& [block, suffix] : blocks) {
        auto undo = with(said("Undo", "Undo my last tap" + suffix), [](Found& f) { f.withdraw = true; });
        cases.push_back({block + " absent target", block, std::nullopt, "withdraw", std::nullopt, undo});
        cases.push_back({block + " empty target", block, "", "withdraw", std::nullopt, undo});
        cases.push_back({block + " named target", block, "item:1", "withdraw", std::nullopt, std::nullopt});
    }
    run(cases);
}

TEST(WidgetOpsTests, FirstGenerationDecisionsOptionsAndCompares) {
    const std::string laterObject = R"({"type":"decision","id":"d","question":"Which way?","later":{"label":"Next week","at":"2026-03-09T09:00:00Z"}})";
    const std::string options = R"({"type":"options","id":"o","title":"Colours","options":[{"id":"r","label":"Red"},{"id":" ","label":"Blank"}]})";
    const std::string twoItems = R"({"type":"compare","id":"c","items":[{"id":"1","label":"One","image":"att:1"},{"id":"2","label":"Two","image":"att:2"}],
        "actions":[{"id":"more","label":"Show more"}]})";
    const std::string chosen = R"({"type":"compare","id":"c","title":"Shots","choose":true,"items":[{"id":"1","label":"One","image":"att:1"},{"id":"2","label":"Two","image":"att:2"}]})";
    run({
        {"decision pick uses the question", decision, "answer:c", "pick", std::nullopt, said("Right", "Right · “Which way?”")},
        {"decision answer without label is skipped", decision, "answer:b", "pick", std::nullopt, std::nullopt},
        {"decision pick needs the pick action", decision, "answer:a", "choose", std::nullopt, std::nullopt},
        {"decision later without time", decision, "", "later", std::nullopt, said("Decide later", "Decide later · “Which way?”")},
        {"decision later with time", laterObject, std::nullopt, "later", std::nullopt,
         with(said("Decide later", "Decide later · “Which way?”"),
              [](Found& f) { f.wake = WidgetWakeRequest{"2026-03-09T09:00:00Z", "Next week"}; })},
        {"decision without later", R"({"type":"decision","id":"d","question":"Q"})", "", "later", std::nullopt, std::nullopt},
        {"decision change", decision, "", "change", std::nullopt, said("Change my answer", "Change my answer · “Which way?”")},
        {"options pick", options, "option:r", "pick", std::nullopt, said("Pick Red", "Picked Red · “Colours”")},
        {"options blank id is no option", options, "option: ", "pick", std::nullopt, std::nullopt},
        {"options change", options, "", "change", std::nullopt, said("Ask for changes", "Ask for changes · “Colours”")},
        {"options undo", options, "", "undo", std::nullopt, said("Undo", "Undo the pick · “Colours”")},
        {"compare of two wipes: no use", twoItems, "item:1", "use", std::nullopt, std::nullopt},
        {"compare action entry", twoItems, "", "more", std::nullopt, said("Show more", "Show more")},
        {"compare action with a target", twoItems, "item:1", "more", std::nullopt, std::nullopt},
        {"compare side use", chosen, "item:2", "use", std::nullopt, said("Use Two", "Use Two · “Shots”")},
        {"compare unknown item", chosen, "item:3", "use", std::nullopt, std::nullopt},
    });
}

TEST(WidgetOpsTests, BatchApprovalChecksEveryRowAndTheTotal) {
    const std::string batch = R"j({"type":"batch","id":"b","title":"Vendors","approve":{"label":"Pay {n} ({n})"},"rows":[
        {"id":"a","who":"Acme","what":"Paper","amount":1000},
        {"id":"b","who":"Beta","amount":200.25},
        {"id":"c","who":"Ceta","amount":34.25},
        {"id":"d","who":"Dora","amount":1,"on":false,"why":"disputed"},
        {"id":"e","who":"Eon","amount":2,"on":false}]})j";
    const std::string signs =
        "Pay 3 (3) · $1,234.50 total (Vendors):\n1. Acme · Paper · $1,000.00\n2. Beta · $200.25\n3. Ceta · $34.25";
    const auto approved = with(said("Pay 3 (3)", "Pay 3 (3) · $1,234.50 · 3 of 5 rows · “Vendors”"),
                               [&](Found& f) { f.signs = signs; });
    run({
        {"three rows", batch, "", "approve", R"({"rows":["a","b","c"],"total":1234.5})", approved},
        {"total within half a cent, computed money posted", batch, "", "approve",
         R"({"rows":["c","b","a"],"total":1234.504})", approved},
        {"off row without why is ready", batch, "", "approve", R"({"rows":["e"],"total":2})",
         with(said("Pay 1 (1)", "Pay 1 (1) · $2.00 · 1 of 5 rows · “Vendors”"),
              [](Found& f) { f.signs = "Pay 1 (1) · $2.00 total (Vendors):\n1. Eon · $2.00"; })},
        {"total off", batch, "", "approve", R"({"rows":["a","b","c"],"total":1234.51})", std::nullopt},
        {"total missing", batch, "", "approve", R"({"rows":["a"]})", std::nullopt},
        {"total as text", batch, "", "approve", R"({"rows":["a"],"total":"1000"})", std::nullopt},
        {"a number among the rows", batch, "", "approve", R"({"rows":["a",2],"total":1000})", std::nullopt},
        {"a blank row", batch, "", "approve", R"({"rows":["a"," "],"total":1000})", std::nullopt},
        {"the same row twice", batch, "", "approve", R"({"rows":["a","a"],"total":1000})", std::nullopt},
        {"an unknown row", batch, "", "approve", R"({"rows":["z"],"total":0})", std::nullopt},
        {"a row that is not ready", batch, "", "approve", R"({"rows":["d"],"total":1})", std::nullopt},
        {"no rows", batch, "", "approve", R"({"rows":[],"total":0})", std::nullopt},
        {"no value", batch, "", "approve", std::nullopt, std::nullopt},
        {"a target", batch, "row:a", "approve", R"({"rows":["a"],"total":1000})", std::nullopt},
        {"cancel", batch, std::nullopt, "cancel", std::nullopt, said("Cancel", "Cancel what is not sent yet · “Vendors”")},
        {"a total beyond cents is never approved",
         R"({"type":"batch","id":"b","rows":[{"id":"a","who":"A","amount":9e16},{"id":"b","who":"B","amount":9e16}]})", "",
         "approve", R"({"rows":["a","b"],"total":1.8e17})", std::nullopt},
    });
}

TEST(WidgetOpsTests, OpenItemsEmailsAndLinks) {
    const std::string open = R"({"type":"open_items","id":"o","title":"Loose ends","close":{"reopen_at":"2026-04-01T00:00:00Z"},
        "yours":[{"id":"1","what":"Sign the form","action":"Sign"},{"id":"2","what":"Call back"}],"waiting":[{"id":"3","what":"Reply"}]})";
    const std::string noClose = R"({"type":"open_items","id":"o","close":true,"yours":[{"id":"1","what":"x"}]})";
    const std::string email = R"({"type":"email","id":"e","title":"T","subject":"Offer","gmail":"locked"})";
    const std::string link = R"({"type":"link","id":"l","title":"Build 7","url":"https://x.org"})";
    const auto closes = with(said("Close topic", "Close topic · “Loose ends”"), [](Found& f) {
        f.closes = true;
        f.wake = WidgetWakeRequest{"2026-04-01T00:00:00Z", ""};
    });
    run({
        {"close with reopen time and no label", open, "", "close", std::nullopt, closes},
        {"keep", open, "", "keep", std::nullopt, said("Keep open", "Keep open · “Loose ends”")},
        {"no close object refuses close", noClose, "", "close", std::nullopt, std::nullopt},
        {"no close object refuses keep", noClose, "", "keep", std::nullopt, std::nullopt},
        {"reopen always", noClose, "", "reopen", std::nullopt, said("Reopen", "Reopen")},
        {"item with its action", open, "item:1", "open", std::nullopt, said("Sign", "Sign · Sign the form")},
        {"item without action", open, "item:2", "open", std::nullopt, said("Open", "Open · Call back")},
        {"item done", open, "item:2", "done", std::nullopt, said("Done", "Done · Call back")},
        {"waiting items are not tapped", open, "item:3", "done", std::nullopt, std::nullopt},
        {"email unlock", email, "", "unlock", std::nullopt, said("Open Gmail for 10 min", "Open Gmail for 10 min · “Offer”")},
        {"email unlock when not locked", R"({"type":"email","id":"e","subject":"Offer"})", "", "unlock", std::nullopt,
         std::nullopt},
        {"email draft", email, "", "gmail_draft", std::nullopt, said("Create Gmail draft", "Create Gmail draft · “Offer”")},
        {"email sent", email, "", "sent", std::nullopt, said("I sent it", "I sent it · “Offer”")},
        {"email edit trims the note", email, "", "edit", R"({"note":"  shorter please \n"})",
         said("Edit", "Change the email · “Offer”: shorter please")},
        {"email edit with a blank note", email, "", "edit", R"({"note":" \n "})", std::nullopt},
        {"email edit cut to 300 characters", email, "", "edit", "{\"note\":\"" + std::string(301, 'x') + "\"}",
         said("Edit", "Change the email · “Offer”: " + std::string(300, 'x'))},
        {"link send to the phone", link, "", "send_to", R"({"device":"ios"})",
         with(said("Send to my iPhone", "Send to my iPhone · “Build 7”"), [](Found& f) { f.quiet = true; })},
        {"link send to an unknown device", link, "", "send_to", R"({"device":"android"})", std::nullopt},
        {"link send without device", link, "", "send_to", std::nullopt, std::nullopt},
        {"link open on the Mac", link, "", "open", R"({"device":"mac"})", said("Open", "Opened on my Mac · “Build 7”")},
        {"link open", link, "", "open", std::nullopt, said("Open", "Opened · “Build 7”")},
        {"link works", link, "", "works", std::nullopt, said("Works", "Works · “Build 7”")},
        {"link off keeps the note as written", link, "", "off", R"({"note":" flaky "})",
         said("Something is off", "Something is off · “Build 7”:  flaky ")},
        {"link with a target", link, "step:1", "open", std::nullopt, std::nullopt},
    });
}

TEST(WidgetOpsTests, TryItAndAgents) {
    const std::string tryit = R"({"type":"tryit","id":"t","title":"Check","on_all_ok":"close_topic","steps":[
        {"id":"s1","text":"Install"},{"id":"s2","text":"Open the app","round":3}]})";
    const std::string agents = R"({"type":"agents","id":"a","title":"Team","agents":[
        {"id":"x","role":"Tester","state":"running"},{"id":"y","role":"Writer","state":"done"}]})";
    run({
        {"close when the card closes", tryit, "", "close", std::nullopt,
         with(said("Close topic", "Close topic · “Check”"), [](Found& f) { f.closes = true; })},
        {"no close otherwise", R"({"type":"tryit","id":"t","on_all_ok":"close"})", "", "close", std::nullopt, std::nullopt},
        {"ok without round", tryit, "step:s2", "ok", std::nullopt, said("Works", "Works · step 2: “Open the app”")},
        {"ok with the step's round", tryit, "step:s2", "ok", R"({"round":3.7})", said("Works", "Works · step 2: “Open the app”")},
        {"ok with another round", tryit, "step:s2", "ok", R"({"round":2})", std::nullopt},
        {"ok with a round beyond any step", tryit, "step:s2", "ok", R"({"round":1e300})", std::nullopt},
        {"round as text is not checked", tryit, "step:s1", "ok", R"({"round":"9"})", said("Works", "Works · step 1: “Install”")},
        {"broken with note", tryit, "step:s1", "broken", R"({"note":"crashes"})",
         said("Broken", "Broken · step 1: “Install” — crashes")},
        {"unknown step", tryit, "step:s9", "ok", std::nullopt, std::nullopt},
        {"stop a running agent", agents, "agent:x", "stop", std::nullopt, said("Stop", "Stop the Tester agent · “Team”")},
        {"stop a finished agent", agents, "agent:y", "stop", std::nullopt, std::nullopt},
    });
}

TEST(WidgetOpsTests, SecondGenerationCards) {
    const std::string status = R"({"type":"topic_status","id":"s","title":"Launch","left":[
        {"id":"1","what":"Approve copy","owner":"you","action":"Approve"},{"id":"2","what":"Ship","owner":"claude","action":"Ship"},
        {"id":"3","what":"Read","owner":"you"}]})";
    const std::string release = R"({"type":"release","id":"r","title":"App","version":"1.2","steps":[
        {"id":"a","name":"Test","state":"done"},{"id":"b","name":"Build","state":"failed"},{"id":"c","name":"Sign","state":"waiting","sign":true}]})";
    const std::string over = R"({"type":"release","id":"r","version":"1.2","steps":[{"id":"a","name":"Test","state":"done"},
        {"id":"b","name":"Build","state":"skipped"}]})";
    const std::string inbox = R"({"type":"inbox","id":"i","account":"me@x.org","rows":[
        {"id":"e1","from":"a","subject":"A","proposal":"reply","draft":{"to":"a@x.org","subject":"Re: A","body":"One"}},
        {"id":"e2","from":"b","subject":"B","proposal":"todo"},
        {"id":"e3","from":"c","subject":"C","proposal":"reply","draft":{"to":"c@x.org","subject":"Re: C","body":"Three"}},
        {"id":"e4","from":"d","subject":"D","proposal":"reply","state":"sent"}]})";
    const std::string oneReply = R"({"type":"inbox","id":"i","title":"Mail","rows":[
        {"id":"e1","from":"a","subject":"A","proposal":"reply","draft":{"to":"a@x.org","subject":"Re: A","body":"One"}}]})";
    const std::string noReplies = R"({"type":"inbox","id":"i","rows":[{"id":"e2","from":"b","subject":"B","proposal":"skip"}],"gmail":"locked"})";
    const std::string bothSigned = WidgetSigning::inboxAction(*WidgetV2::fromJson(JSONValue(parse(inbox))), {"e1", "e3"}).text;
    // A draft whose header holds a line break could carry a hidden header: it is never signed.
    const std::string splitHeader = R"({"type":"inbox","id":"i","rows":[
        {"id":"e1","from":"a","subject":"A","proposal":"reply","draft":{"to":"a@x.org","subject":"Re: A\nBcc: eve@x.org","body":"One"}},
        {"id":"e2","from":"b","subject":"B","proposal":"reply","draft":{"to":"b@x.org","subject":"Re: B","body":"Two"}}]})";
    run({
        {"refresh", status, "", "refresh", std::nullopt, said("Ask Claude for an update", "Ask Claude for an update · “Launch”")},
        {"close with items left", status, "", "close", std::nullopt, std::nullopt},
        {"close with nothing left", R"({"type":"topic_status","id":"s"})", "", "close", std::nullopt,
         with(said("Close topic", "Close topic"), [](Found& f) { f.closes = true; })},
        {"his item", status, "item:1", "open", std::nullopt, said("Approve", "Approve · Approve copy")},
        {"Claude's item", status, "item:2", "open", std::nullopt, std::nullopt},
        {"his item without action", status, "item:3", "open", std::nullopt, std::nullopt},
        {"stop a release", release, "", "stop", std::nullopt, said("Stop the release", "Stop the release · “App 1.2”")},
        {"stop a release that is over", over, "", "stop", std::nullopt, std::nullopt},
        {"sign again", release, "", "sign_again", std::nullopt, said("Ask to sign again", "Ask to sign again · “App 1.2”")},
        {"sign again when nothing waits", over, "", "sign_again", std::nullopt, std::nullopt},
        {"retry a failed step", release, "step:b", "retry", std::nullopt,
         said("Retry from Build", "Retry from step 2: “Build” · “App 1.2”")},
        {"retry a step that did not fail", release, "step:a", "retry", std::nullopt, std::nullopt},
        {"connect without title", R"({"type":"scorecard","id":"k","period":"March","connect":{"label":"Connect Stripe","url":"https://s"}})",
         "", "connect", std::nullopt, said("Connect Stripe", "Connect Stripe · “Scorecard · March”")},
        {"connect without entry", R"({"type":"scorecard","id":"k","period":"March"})", "", "connect", std::nullopt, std::nullopt},
        {"all with both open replies in any order", inbox, "", "all", R"({"rows":["e3","e1"]})",
         with(said("Do all 4", "Do all 4 · send 2 replies · “Inbox · 4 new”"), [&](Found& f) { f.signs = bothSigned; })},
        {"all naming one of two", inbox, "", "all", R"({"rows":["e1"]})", std::nullopt},
        {"all naming one twice", inbox, "", "all", R"({"rows":["e1","e1"]})", std::nullopt},
        {"all naming a closed row", inbox, "", "all", R"({"rows":["e1","e4"]})", std::nullopt},
        {"all without value when replies are open", inbox, "", "all", std::nullopt, std::nullopt},
        {"all with one reply", oneReply, "", "all", R"({"rows":["e1"]})",
         with(said("Do all 1", "Do all 1 · send 1 reply · “Mail”"), [&](Found& f) {
             f.signs = "Send 1 email (Mail):\n\n1.\nFrom: \nTo: a@x.org\nSubject: Re: A\n\nOne";
         })},
        {"all with no replies", noReplies, "", "all", std::nullopt, said("Do all 1", "Do all 1 · “Inbox · 1 new”")},
        {"all with no replies naming one", noReplies, "", "all", R"({"rows":["e2"]})", std::nullopt},
        {"unlock", noReplies, "", "unlock", std::nullopt, said("Open Gmail for 10 min", "Open Gmail for 10 min · “Inbox · 1 new”")},
        {"send an open reply", inbox, "row:e3", "send", std::nullopt,
         with(said("Send draft", "Send the reply · row 3 of “Inbox · 4 new”"), [&](Found& f) {
             f.signs = "Send 1 email from me@x.org:\n\n1.\nFrom: me@x.org\nTo: c@x.org\nSubject: Re: C\n\nThree";
         })},
        {"send a sent reply", inbox, "row:e4", "send", std::nullopt, std::nullopt},
        {"skip a row", inbox, "row:e2", "skip", std::nullopt, said("Skip", "Skip · row 2 of “Inbox · 4 new”")},
        {"make a to-do", inbox, "row:e2", "todo", std::nullopt, said("Make it a to-do", "Make it a to-do · row 2 of “Inbox · 4 new”")},
        {"open a row", inbox, "row:e2", "open", std::nullopt, said("Open", "Open · row 2 of “Inbox · 4 new”")},
        {"change with a note", inbox, "row:e1", "change", R"({"note":" shorter "})",
         said("Change", "Change row 1 of “Inbox · 4 new”: shorter")},
        {"change with a blank note", inbox, "row:e1", "change", R"({"note":"   "})", std::nullopt},
        {"unknown row", inbox, "row:e9", "open", std::nullopt, std::nullopt},
        {"all with a draft that cannot be signed", splitHeader, "", "all", R"({"rows":["e1","e2"]})", std::nullopt},
        {"send a draft that cannot be signed", splitHeader, "row:e1", "send", std::nullopt, std::nullopt},
        {"send the other draft", splitHeader, "row:e2", "send", std::nullopt,
         with(said("Send draft", "Send the reply · row 2 of “Inbox · 2 new”"), [&](Found& f) {
             f.signs = "Send 1 email:\n\n1.\nFrom: \nTo: b@x.org\nSubject: Re: B\n\nTwo";
         })},
    });
}

TEST(WidgetOpsTests, NotesAreCutByCharactersAsThePersonCountsThem) {
    // "é" written as e and a combining accent is one character of two scalars.
    const auto accents = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += "e\u0301";
        return text;
    };
    const auto jsonNote = [&](const std::string& before, int n, const std::string& after) {
        return R"({"note":")" + before + accents(n) + after + R"("})";
    };
    const auto cut = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += "e\xCC\x81";
        return text;
    };
    const std::string link = R"({"type":"link","id":"l","title":"T","url":"https://x.org"})";
    const std::string tryit = R"({"type":"tryit","id":"t","steps":[{"id":"s","text":"Go"}]})";
    const std::string email = R"({"type":"email","id":"e","subject":"S"})";
    const std::string inbox = R"({"type":"inbox","id":"i","title":"Mail","rows":[{"id":"e1","from":"a","subject":"A","proposal":"todo"}]})";
    run({
        {"link off note cut to 200", link, "", "off", jsonNote("", 201, ""), said("Something is off", "Something is off · “T”: " + cut(200))},
        {"link off without a note", link, "", "off", R"({"device":"mac"})", said("Something is off", "Something is off · “T”")},
        {"try-it broken note cut to 200", tryit, "step:s", "broken", jsonNote(" ", 200, ""),
         said("Broken", "Broken · step 1: “Go” —  " + cut(199))},
        {"email edit note trimmed then cut to 300", email, "", "edit", jsonNote(R"(\n )", 301, " "),
         said("Edit", "Change the email · “S”: " + cut(300))},
        {"inbox change note trimmed then cut to 300", inbox, "row:e1", "change", jsonNote(" ", 300, R"(\t)"),
         said("Change", "Change row 1 of “Mail”: " + cut(300))},
        {"inbox change without a value", inbox, "row:e1", "change", std::nullopt, std::nullopt},
    });
}

TEST(WidgetOpsTests, RevisionExemptions) {
    struct Exempt {
        std::string type;
        std::optional<std::string> target;
        std::string action;
        bool exempt;
    };
    const std::vector<Exempt> cases = {
        {"decision", std::nullopt, "withdraw", true},  {"decision", "", "withdraw", true},
        {"decision", "answer:a", "withdraw", false},   {"decision", "answer:a", "pick", false},
        {"decision", "", "later", false},              {"batch", "", "cancel", true},
        {"batch", "", "approve", false},               {"options", "", "cancel", false},
        {"agents", "agent:x", "stop", true},           {"agents", "", "stop", false},
        {"tryit", "step:1", "ok", true},               {"tryit", "step:1", "broken", true},
        {"tryit", "", "keep", true},                   {"tryit", "", "close", false},
        {"open_items", "item:1", "done", true},        {"open_items", "item:1", "open", true},
        {"open_items", "", "reopen", true},            {"open_items", "", "close", false},
        {"topic_status", "", "refresh", true},         {"topic_status", "item:1", "open", true},
        {"topic_status", "", "close", false},          {"release", "", "stop", true},
        {"release", "", "sign_again", true},           {"release", "step:b", "retry", true},
        {"release", "", "retry", false},               {"inbox", "row:1", "change", true},
        {"inbox", "row:1", "todo", true},              {"inbox", "row:1", "send", false},
        {"inbox", "", "all", false},                   {"inbox", "", "unlock", true},
        {"email", "", "unlock", true},                 {"email", "", "sent", false},
        {"link", "", "open", false},                   {"inbox", "item:1", "open", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WidgetOps::revExempt(c.type, c.target, c.action), c.exempt)
            << c.type << " " << c.target.value_or("(none)") << " " << c.action;
    }
}
