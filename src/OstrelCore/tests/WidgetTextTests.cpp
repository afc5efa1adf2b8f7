#include "OstrelCore/BlockItem.h"
#include "OstrelCore/BlockText.h"
#include "OstrelCore/ChatWidget.h"
#include "OstrelCore/WidgetV2Text.h"

#include <gtest/gtest.h>

using namespace OstrelCore;

namespace {

ChatWidget widget(const std::string& text) {
    auto read = ChatWidget::fromJson(JSONValue(*platform::parseJson(text)));
    EXPECT_TRUE(read) << text;
    return read.value_or(ChatWidget{});
}

WidgetV2 widgetV2(const std::string& text) {
    auto read = WidgetV2::fromJson(JSONValue(*platform::parseJson(text)));
    EXPECT_TRUE(read) << text;
    return read.value_or(WidgetV2{});
}

struct TextCase {
    std::string json;
    std::string text;
};

}  // namespace

TEST(WidgetTextTests, FirstGenerationPlainTexts) {
    const std::vector<TextCase> cases{
        // Decision: no title line, the default answer marked, the put-off words before the stop.
        {R"({"type":"decision","id":"d","title":"T","question":"Ship?","why":"Tests pass","default":"y",
             "answers":[{"id":"y","label":"Yes","does":"ships now"},{"id":"n","label":"No","does":"waits"}],
             "later":{"label":"Later","at":"2026-01-01T00:00:00Z"}})",
         "**Ship?**\nTests pass\n- Yes (recommended) — ships now\n- No — waits\n\nReply with your choice or \"Decide later\"."},
        {R"({"type":"decision","id":"d","question":"Ship?","default":"x","answers":[{"id":"y","label":"Yes","does":"go"}]})",
         "**Ship?**\n- Yes — go\n\nReply with your choice."},
        // Options without a title start at 1. and mark only the recommended id.
        {R"({"type":"options","id":"o","recommended":"b","options":[{"id":"a","label":"Red","note":"bold","score":"7"},
             {"id":"b","label":"Blue"}]})",
         "1. Red — bold · score 7\n2. Blue (recommended)\n\nReply with the number of your pick."},
        {R"({"type":"options","id":"o","title":"Colour","options":[{"id":"a","label":"Red"}]})",
         "**Colour**\n1. Red\n\nReply with the number of your pick."},
        // Compare: the images line ends a card without actions; actions are quoted plainly.
        {R"({"type":"compare","id":"c","items":[{"id":"a","label":"Old","image":"att:0"},{"id":"b","label":"New","image":"att:1"}]})",
         "1. Old\n2. New\n(images attached to this message)"},
        {R"({"type":"compare","id":"c","title":"Look","items":[{"id":"a","label":"Old","image":"att:0"}],
             "actions":[{"id":"k","label":"Keep"}]})",
         "**Look**\n1. Old\n(images attached to this message)\n\nReply with \"Keep\"."},
        {R"({"type":"compare","id":"c","items":[{"id":"a","label":"Old","image":"att:0"}],
             "actions":[{"id":"k","label":"Keep"},{"id":"u","label":"Undo"}]})",
         "1. Old\n(images attached to this message)\n\nReply with \"Keep\" or \"Undo\"."},
        // Batch: a row that is off says why, and the total counts only rows that are on.
        {R"({"type":"batch","id":"b","title":"Pay","rows":[{"id":"1","who":"Ann","what":"Design","amount":1200},
             {"id":"2","who":"Bo","amount":30.5},{"id":"3","who":"Cy","amount":99,"on":false,"why":"over budget"}]})",
         "**Pay**\n1. Ann · Design · $1,200.00\n2. Bo · $30.50\n3. Cy · $99.00 — not included: over budget\n\n"
         "Total ready: $1,230.50 (2 of 3).\nReply with the row numbers to approve; a signature follows."},
        {R"({"type":"batch","id":"b","currency":"EUR","rows":[{"id":"1","who":"Ann","amount":5,"on":false}]})",
         "1. Ann · €5.00 — not included\n\nTotal ready: €0.00 (0 of 1).\nReply with the row numbers to approve; a signature follows."},
        // Open items: empty lists give no section; the close offer is its own part.
        {R"({"type":"open_items","id":"o","done":[{"what":"A"},{"what":"B"}]})", "Done (2)\n- A\n- B"},
        {R"({"type":"open_items","id":"o","title":"Left","yours":[{"id":"1","what":"Sign","who":"You","eta":"today","detail":"the lease"}],
             "waiting":[{"what":"Keys"}],"close":{}})",
         "**Left**\n\nYour turn (1)\n- You: Sign · today — the lease\n\nWaiting on others (1)\n- Keys\n\n"
         "Nothing is left for you: reply \"close\" to close the topic."},
        // E-mail: optional lines only when present.
        {R"({"type":"email","id":"e","to":["a@x","b@x"],"subject":"Hi","body":"Hello","replyIn":"Re: Hi","attach":["att:0","att:1"]})",
         "To: a@x, b@x\nSubject: Hi\nIn reply to: Re: Hi\n\nHello\n\nAttach: att:0, att:1"},
        {R"({"type":"email","id":"e","title":"Draft","to":["a@x"],"subject":"Hi","body":"Hello"})",
         "**Draft**\nTo: a@x\nSubject: Hi\n\nHello"},
        // Link: only a single platform gives a "Works on" line.
        {R"({"type":"link","id":"l","url":"https://x.test","works_on":["mac"],"step":"Sign in"})",
         "https://x.test\nWorks on: Mac only\nThen: Sign in"},
        {R"({"type":"link","id":"l","url":"https://x.test","works_on":["ipad"]})", "https://x.test\nWorks on: iPhone only"},
        {R"({"type":"link","id":"l","url":"https://x.test","works_on":["mac","iphone"]})", "https://x.test"},
        // Try-it and agents; a whole score has no decimals.
        {R"({"type":"tryit","id":"t","title":"Check","steps":[{"id":"s1","text":"Open","link":"https://x.test"},{"id":"s2","text":"Tap"}]})",
         "**Check**\n1. Open — https://x.test\n2. Tap\n\nReply with the numbers that work and the ones that break."},
        {R"({"type":"agents","id":"a","agents":[{"id":"1","role":"Coder","state":"running","mins":4,"note":"tests",
             "scores":[{"label":"ok","value":3.0},{"label":"q","value":2.5}]},{"id":"2","role":"Critic","state":"done"}]})",
         "- Coder: running · 4 min · tests · ok 3, q 2.5\n- Critic: done"},
    };
    for (const auto& c : cases) EXPECT_EQ(WidgetText::text(widget(c.json)), c.text) << c.json;
}

TEST(WidgetTextTests, FirstGenerationFingerprints) {
    const std::vector<TextCase> cases{
        {R"({"type":"decision","id":"d","question":"Q","default":"y","answers":[{"id":"y","label":"Y"},{"id":"n","label":"N"}]})", "y,n|y"},
        {R"({"type":"options","id":"o","recommended":"b","options":[{"id":"a","label":"A"},{"id":"b","label":"B"}]})", "a,b"},
        {R"({"type":"compare","id":"c","mode":"side","items":[{"id":"i","label":"I","image":"att:0"},{"id":"j","label":"J","image":"att:1"}],
             "actions":[{"id":"k","label":"K"},{"id":"u","label":"U"}]})", "k,u|i,j"},
        {R"({"type":"compare","id":"c","mode":"wipe","items":[{"id":"i","label":"I","image":"att:0"}],"actions":[{"id":"k","label":"K"}]})", "k"},
        // Cents rounded halves away from zero; a row off for a reason is not ready.
        {R"({"type":"batch","id":"b","rows":[{"id":"1","who":"A","amount":12.125,"state":"paid"},{"id":"2","who":"B","amount":-0.005,"on":false},
             {"id":"3","who":"C","amount":1,"on":false,"why":"no"}]})", "1:1213:1:paid;2:-1:1:;3:100:0:"},
        {R"({"type":"open_items","id":"o","yours":[{"id":"a","what":"A"},{"what":"B"},{"id":"c","what":"C"}],
             "waiting":[{"id":"w","what":"W"}],"done":[{"id":"d","what":"D"}],"close":{}})", "a,c|close"},
        {R"({"type":"open_items","id":"o","waiting":[{"id":"w","what":"W"}]})", ""},
        {R"({"type":"email","id":"e","to":["a@x"],"subject":"S","body":"B"})", ""},
        {R"({"type":"link","id":"l","url":"https://x.test"})", ""},
        {R"({"type":"tryit","id":"t","on_all_ok":"close_topic","steps":[{"id":"s1","text":"A","round":2},{"id":"s2","text":"B"}]})", "s1:2,s2:0|close"},
        {R"({"type":"agents","id":"a","agents":[{"id":"1","role":"R","state":"running"},{"id":"2","role":"R","state":"done"},
             {"id":"3","role":"R","state":"waiting"}]})", "1,3"},
    };
    for (const auto& c : cases) EXPECT_EQ(WidgetRev::string(widget(c.json)), c.text) << c.json;
}

TEST(WidgetTextTests, FingerprintFollowsOnlyWhatATapDependsOn) {
    struct Case {
        std::string before;
        std::string after;
        bool changes;
    };
    const std::vector<Case> cases{
        {R"({"type":"options","id":"o","options":[{"id":"a","label":"Red"}]})",
         R"({"type":"options","id":"o","title":"New","options":[{"id":"a","label":"Crimson","note":"n"}]})", false},
        {R"({"type":"compare","id":"c","mode":"side","items":[{"id":"i","label":"I","image":"att:0"}]})",
         R"({"type":"compare","id":"c","mode":"side","items":[{"id":"i","label":"I","image":"att:3"}]})", false},
        {R"({"type":"decision","id":"d","question":"Q","default":"y","answers":[{"id":"y","label":"Y"}]})",
         R"({"type":"decision","id":"d","question":"Q","default":"y","answers":[{"id":"y","label":"Y"},{"id":"n","label":"N"}]})", true},
        {R"({"type":"decision","id":"d","question":"Q","default":"y","answers":[{"id":"y","label":"Y"},{"id":"n","label":"N"}]})",
         R"({"type":"decision","id":"d","question":"Q","default":"n","answers":[{"id":"y","label":"Y"},{"id":"n","label":"N"}]})", true},
        {R"({"type":"batch","id":"b","rows":[{"id":"1","who":"A","amount":10}]})",
         R"({"type":"batch","id":"b","rows":[{"id":"1","who":"A","amount":10.01}]})", true},
        {R"({"type":"batch","id":"b","rows":[{"id":"1","who":"A","amount":10}]})",
         R"({"type":"batch","id":"b","rows":[{"id":"1","who":"Another","what":"x","amount":10}]})", false},
        {R"({"type":"tryit","id":"t","steps":[{"id":"s","text":"A","round":1}]})",
         R"({"type":"tryit","id":"t","steps":[{"id":"s","text":"A","round":2}]})", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WidgetRev::string(widget(c.before)) != WidgetRev::string(widget(c.after)), c.changes) << c.after;
    }
}

TEST(WidgetTextTests, AmountBeyondWholeCentsStillFingerprintsTheSameWay) {
    const auto huge = widget(R"({"type":"batch","id":"b","rows":[{"id":"1","who":"A","amount":1e300}]})");
    const auto rev = WidgetRev::string(huge);
    EXPECT_EQ(rev.rfind("1:", 0), 0u) << rev;
    EXPECT_EQ(rev, WidgetRev::string(huge));
    EXPECT_NE(rev, WidgetRev::string(widget(R"({"type":"batch","id":"b","rows":[{"id":"1","who":"A","amount":2e300}]})")));
    EXPECT_NE(WidgetText::text(huge).find("Total ready: –"), std::string::npos) << WidgetText::text(huge);
}

TEST(WidgetTextTests, SecondGenerationPlainTexts) {
    const std::vector<TextCase> cases{
        {R"({"type":"topic_status","id":"s","left":[],"done":["a","b"],"next":"Ship"})", "Nothing left\nDone (2)\nNext: Ship"},
        {R"({"type":"topic_status","id":"s","title":"Site","left":[{"id":"1","owner":"you","what":"Pay","state":"due"},
             {"id":"2","owner":"bot","what":"Build"}],"blocked":"DNS"})",
         "**Site**\nWhat's left (2)\n- You: Pay (due)\n- Claude: Build\nBlocked: DNS"},
        {R"({"type":"release","id":"r","version":"3","steps":[{"id":"a","name":"Sign","state":"waiting","sign":true}]})",
         "**3**\n0 of 1 done\n1. Sign · needs your signature\n\nThe signature request follows in this topic."},
        {R"({"type":"scorecard","id":"k","title":"Shop","period":"June","compare":"vs May",
             "kpis":[{"id":"a","label":"Churn","value":5,"target":4,"direction":"down","delta":1},
                     {"id":"b","label":"Leads","missing":"no data yet"},{"id":"c","label":"Ads","value":3,"target":3}],
             "connect":{"label":"Connect","url":"https://x.test"}})",
         "**Shop · June**\nvs May\n- Churn: 5 · +1% (worse) · target 4\n- Leads: no data yet\n- Ads: 3 · target 3 (met)\n\n"
         "Connect: https://x.test"},
        {R"({"type":"inbox","id":"i","title":"Mail","rows":[{"id":"1","from":"Ann","subject":"Hi","proposal":"todo"},
             {"id":"2","from":"Bo","subject":"Q","proposal":"archive"}]})",
         "**Mail**\n1. Ann — Hi · To-do\n2. Bo — Q · archive\n\nReply \"do all\", or name the rows to change."},
        {R"({"type":"inbox","id":"i","rows":[{"id":"1","from":"A","subject":"S","proposal":"reply"},{"id":"2","from":"B","subject":"T","proposal":"reply"}]})",
         "**Inbox · 2 new**\n1. A — S · Reply\n2. B — T · Reply\n\n"
         "Reply \"do all\" to send the 2 replies (you sign each email in full), or name the rows to change."},
    };
    for (const auto& c : cases) EXPECT_EQ(WidgetV2Text::text(widgetV2(c.json)), c.text) << c.json;
}

TEST(WidgetTextTests, SecondGenerationFingerprints) {
    EXPECT_EQ(WidgetV2Rev::string(widgetV2(R"({"type":"topic_status","id":"s","left":[]})")), "|close");
    EXPECT_EQ(WidgetV2Rev::string(widgetV2(
                  R"({"type":"topic_status","id":"s","left":[{"id":"1","owner":"you","what":"A","action":"pay"},{"id":"2","owner":"claude","what":"B"}]})")),
              "1:you:pay,2:claude:");
    EXPECT_EQ(WidgetV2Rev::string(widgetV2(R"({"type":"scorecard","id":"k","period":"p","connect":{"label":"L","url":"https://x.test"}})")),
              "connect");

    const std::string base =
        R"({"type":"inbox","id":"i","account":"me@x","rows":[{"id":"1","from":"A","subject":"%S","detail":"%D","proposal":"reply",
             "draft":{"to":"a@x","subject":"Re","body":"%B"}}]})";
    const auto with = [&](std::string subject, std::string detail, std::string body) {
        std::string text = base;
        text.replace(text.find("%S"), 2, subject);
        text.replace(text.find("%D"), 2, detail);
        text.replace(text.find("%B"), 2, body);
        return WidgetV2Rev::string(widgetV2(text));
    };
    const auto original = with("Hi", "short", "Yes");
    EXPECT_EQ(original, "1:reply::From: me@x\nTo: a@x\nSubject: Re\n\nYes");
    EXPECT_EQ(with("Other", "longer", "Yes"), original);
    EXPECT_NE(with("Hi", "short", "Yes, gladly"), original);
}

TEST(WidgetTextTests, BlockTextAndRevisionUseTheWidgetForms) {
    const auto item = BlockItem::fromJson(*platform::parseJson(
        R"({"type":"decision","id":"d","question":"Go?","default":"y","answers":[{"id":"y","label":"Yes","does":"go"}]})"));
    ASSERT_TRUE(item);
    EXPECT_EQ(BlockText::text(*item), "**Go?**\n- Yes (recommended) — go\n\nReply with your choice.");
    EXPECT_EQ(BlockRev::string(*item), "decision|d|y|y");
    EXPECT_EQ(BlockRev::of(*item), BlockRev::fnv1a("decision|d|y|y"));
}
