#include "OstrelCore/BlockItem.h"
#include "OstrelCore/ChatWidget.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace OstrelCore;
using platform::Json;

namespace {

std::optional<ChatWidget> widget(const std::string& text) { return ChatWidget::fromJson(JSONValue(*platform::parseJson(text))); }

ChatWidget read(const std::string& text) {
    auto read = widget(text);
    EXPECT_TRUE(read) << text;
    return read.value_or(ChatWidget{});
}

template <class T>
T body(const std::string& text) {
    const auto read = widget(text);
    EXPECT_TRUE(read) << text;
    const T* found = read ? read->as<T>() : nullptr;
    EXPECT_TRUE(found) << text;
    return found ? *found : T{};
}

// One fit widget of each kind, the smallest each rule allows.
const std::vector<std::pair<WidgetKind, std::string>>& fitWidgets() {
    static const std::vector<std::pair<WidgetKind, std::string>> widgets{
        {WidgetKind::Decision,
         R"({"type":"decision","id":"d","question":"Ship?","default":"y","answers":[{"id":"y","label":"Yes"},{"id":"n","label":"No"}]})"},
        {WidgetKind::Options,
         R"({"type":"options","id":"o","recommended":"a","options":[{"id":"a","label":"A"},{"id":"b","label":"B"}]})"},
        {WidgetKind::Compare,
         R"({"type":"compare","id":"c","items":[{"id":"a","label":"A","image":"att:1"},{"id":"b","label":"B","image":"att:99"}]})"},
        {WidgetKind::Batch, R"({"type":"batch","id":"b","rows":[{"id":"r","who":"Ann","amount":5}]})"},
        {WidgetKind::OpenItems, R"({"type":"open_items","id":"i","done":[{"what":"Shipped"}]})"},
        {WidgetKind::Email, R"({"type":"email","id":"e","to":["a@example.com"],"subject":"Hi","body":"Hello"})"},
        {WidgetKind::Link, R"({"type":"link","id":"l","title":"Docs","url":"https://example.com"})"},
        {WidgetKind::Tryit, R"({"type":"tryit","id":"t","steps":[{"id":"1","text":"Open"},{"id":"2","text":"Tap"}]})"},
        {WidgetKind::Agents, R"({"type":"agents","id":"g","agents":[{"id":"a","role":"Tester","state":"stopped"}]})"},
    };
    return widgets;
}

}  // namespace

TEST(ChatWidgetTests, KindsAreTheNineExactTexts) {
    const std::vector<std::string> texts{"decision", "options", "compare", "batch", "open_items", "email", "link", "tryit", "agents"};
    ASSERT_EQ(allWidgetKinds.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(toString(allWidgetKinds[i]), texts[i]);
        EXPECT_EQ(widgetKindFromString(texts[i]), allWidgetKinds[i]);
    }
    for (const char* text : {"Decision", " decision", "openItems", "open-items", "try-it", ""}) {
        EXPECT_FALSE(widgetKindFromString(text)) << text;
    }
}

TEST(ChatWidgetTests, OnlyAnObjectWithAnExactKindAndAnIdIsAWidget) {
    for (const char* text : {
             R"({"type":"Decision","id":"d"})",
             R"({"type":" decision","id":"d"})",
             R"({"type":"decision","id":"  "})",
             R"({"type":"decision","id":7})",
             R"({"type":"decision"})",
             R"({"id":"d"})",
             R"({"type":["decision"],"id":"d"})",
             R"({"type":"note","id":"d"})",
             R"({})",
             R"(["decision"])",
             R"("decision")",
         }) {
        EXPECT_FALSE(widget(text)) << text;
    }
}

TEST(ChatWidgetTests, EachKindReadsFitAndCarriesItsOwnBody) {
    for (const auto& [kind, text] : fitWidgets()) {
        const auto read = widget(text);
        ASSERT_TRUE(read) << text;
        EXPECT_EQ(read->kind, kind) << text;
        EXPECT_EQ(read->body.index(), static_cast<std::size_t>(kind)) << text;
        EXPECT_EQ(read->problems(), std::vector<std::string>{}) << text;
    }
}

TEST(ChatWidgetTests, HeaderReadsByTheTextAndWholeNumberRules) {
    const auto full = read(R"({"type":"link","id":" l ","title":"  T ","alt":"A","empty":"E","updatedAt":"yesterday","revision":3.9})");
    EXPECT_EQ(full.id, " l ");
    EXPECT_EQ(full.title, "  T ");
    EXPECT_EQ(full.alt, "A");
    EXPECT_EQ(full.empty, "E");
    EXPECT_EQ(full.updatedAt, "yesterday");
    EXPECT_EQ(full.revision, 3);

    struct Case {
        const char* revision;
        std::int64_t expected;
    };
    for (const auto& c : std::vector<Case>{{"-1.5", -1}, {"\"3\"", 0}, {"null", 0}, {"true", 0}, {"1e300", 0}}) {
        EXPECT_EQ(read(std::string(R"({"type":"link","id":"l","revision":)") + c.revision + "}").revision, c.expected) << c.revision;
    }
    const auto blank = read(R"({"type":"link","id":"l","title":" \n ","alt":5,"empty":null})");
    EXPECT_FALSE(blank.title);
    EXPECT_FALSE(blank.alt);
    EXPECT_FALSE(blank.empty);
    EXPECT_EQ(blank.revision, 0);
}

TEST(ChatWidgetTests, ProblemsUseTheFixedSentences) {
    struct Case {
        std::string json;
        std::vector<std::string> problems;
    };
    const std::vector<Case> cases{
        {R"({"type":"decision","id":"d"})",
         {"decision needs a question", "decision needs 2–4 answers", "decision needs a recommended answer"}},
        {R"({"type":"decision","id":"d","question":"Q","default":"x","answers":[{"id":"y","label":"Y"},{"id":"n","label":"N"}]})",
         {"decision needs a recommended answer"}},
        {R"({"type":"decision","id":"d","question":"Q","default":"a","answers":[{"id":"a","label":"1"},{"id":"b","label":"2"},{"id":"c","label":"3"},{"id":"d","label":"4"},{"id":"e","label":"5"}]})",
         {"decision needs 2–4 answers"}},
        // The answer without a label is dropped, which leaves one.
        {R"({"type":"decision","id":"d","question":"Q","default":"a","answers":[{"id":"a","label":"A"},{"id":"b"}]})",
         {"decision needs 2–4 answers"}},
        // Ids that differ only in how an accent is written are the same id.
        {"{\"type\":\"decision\",\"id\":\"d\",\"question\":\"Q\",\"default\":\"caf\u00e9\",\"answers\":[{\"id\":\"cafe\u0301\",\"label\":\"Y\"},{\"id\":\"n\",\"label\":\"N\"}]}",
         {}},
        {"{\"type\":\"options\",\"id\":\"o\",\"recommended\":\"cafe\u0301\",\"options\":[{\"id\":\"caf\u00e9\",\"label\":\"A\"},{\"id\":\"b\",\"label\":\"B\"}]}",
         {}},
        {"{\"type\":\"options\",\"id\":\"o\",\"recommended\":\"Caf\u00e9\",\"options\":[{\"id\":\"caf\u00e9\",\"label\":\"A\"},{\"id\":\"b\",\"label\":\"B\"}]}",
         {"options needs a recommendation"}},
        {R"({"type":"options","id":"o","recommended":"a","options":[{"id":"a","label":"A"}]})", {"options needs 2–4 options"}},
        {R"({"type":"options","id":"o","options":[{"id":"a","label":"A"},{"id":"b","label":"B"}]})",
         {"options needs a recommendation"}},
        {R"({"type":"compare","id":"c","items":[{"id":"a","label":"A","image":"att:1"}]})", {"compare needs 2–4 images"}},
        {R"({"type":"compare","id":"c","mode":"wipe","items":[{"id":"a","label":"A","image":"att:1"},{"id":"b","label":"B","image":"att:2"},{"id":"c","label":"C","image":"att:3"}]})",
         {"wipe compares two images"}},
        {R"({"type":"batch","id":"b"})", {"batch needs 1–12 rows"}},
        {R"({"type":"batch","id":"b","rows":[{"id":"r","who":"Ann","amount":5,"on":false,"why":"duplicate"}]})",
         {"batch has no row that is ready"}},
        {R"({"type":"open_items","id":"i","close":{}})", {"open items is empty"}},
        {R"({"type":"email","id":"e","subject":"S","body":"B"})", {"email needs to, subject and body"}},
        {R"({"type":"email","id":"e","to":["a@example.com"],"subject":" ","body":"B"})", {"email needs to, subject and body"}},
        {R"({"type":"email","id":"e","to":["a@example.com"],"subject":"S"})", {"email needs to, subject and body"}},
        {R"({"type":"link","id":"l","url":"https://example.com"})", {"link needs a title and an http(s) url"}},
        {R"({"type":"link","id":"l","title":"T","url":"ftp://example.com"})", {"link needs a title and an http(s) url"}},
        {R"({"type":"link","id":"l","title":"T"})", {"link needs a title and an http(s) url"}},
        {R"({"type":"tryit","id":"t","steps":[{"id":"1","text":"One"}]})", {"try-it needs 2–8 steps"}},
        {R"({"type":"agents","id":"g"})", {"agents needs 1–6 agents"}},
        {R"({"type":"agents","id":"g","agents":[{"id":"a","role":"R","state":"running"},{"id":"b","role":"R","state":"sleeping"}]})",
         {"an agent has an unknown state"}},
        {R"({"type":"agents","id":"g","agents":[{"id":"a","role":"R","state":"Running"}]})", {"an agent has an unknown state"}},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.json).problems(), c.problems) << c.json;
}

TEST(ChatWidgetTests, CountRulesAreInclusiveAndStopAtTheFirstProblem) {
    const auto rows = [](int count, const std::string& state) {
        std::string list;
        for (int i = 0; i < count; ++i) list += std::string(i ? "," : "") + R"({"id":"r)" + std::to_string(i) + R"(","who":"W","amount":1)" + state + "}";
        return list;
    };
    // Thirteen rows, none of them ready: only the count is reported.
    EXPECT_EQ(read(R"({"type":"batch","id":"b","rows":[)" + rows(13, R"(,"on":false,"why":"no")") + "]}").problems(),
              std::vector<std::string>{"batch needs 1–12 rows"});
    EXPECT_TRUE(read(R"({"type":"batch","id":"b","rows":[)" + rows(12, "") + "]}").problems().empty());

    const auto agents = [](int count, const std::string& state) {
        std::string list;
        for (int i = 0; i < count; ++i) list += std::string(i ? "," : "") + R"({"id":"a)" + std::to_string(i) + R"(","role":"R","state":")" + state + "\"}";
        return list;
    };
    EXPECT_EQ(read(R"({"type":"agents","id":"g","agents":[)" + agents(7, "lost") + "]}").problems(),
              std::vector<std::string>{"agents needs 1–6 agents"});
    for (const char* state : {"running", "waiting", "done", "failed", "stopped"}) {
        EXPECT_TRUE(read(R"({"type":"agents","id":"g","agents":[)" + agents(6, state) + "]}").problems().empty()) << state;
    }

    const auto steps = [](int count) {
        std::string list;
        for (int i = 0; i < count; ++i) list += std::string(i ? "," : "") + R"({"id":")" + std::to_string(i) + R"(","text":"x"})";
        return list;
    };
    EXPECT_TRUE(read(R"({"type":"tryit","id":"t","steps":[)" + steps(8) + "]}").problems().empty());
    EXPECT_EQ(read(R"({"type":"tryit","id":"t","steps":[)" + steps(9) + "]}").problems(), std::vector<std::string>{"try-it needs 2–8 steps"});
}

TEST(ChatWidgetTests, CompareImagesMustBeAttachmentReferences) {
    struct Case {
        std::string image;
        bool fit;
    };
    const std::vector<Case> cases{{"att:1", true},  {"att:99", true},  {"att:+2", true},      {"att:0", false},
                                  {"att:100", false}, {"att:", false},   {"ATT:1", false},      {"photo.png", false}};
    for (const auto& c : cases) {
        const auto compare = read(R"({"type":"compare","id":"c","items":[{"id":"a","label":"A","image":"att:2"},{"id":"b","label":"B","image":")" +
                                  c.image + R"("}]})");
        EXPECT_EQ(compare.problems(), c.fit ? std::vector<std::string>{} : std::vector<std::string>{"compare images are att:N references"})
            << c.image;
    }
}

TEST(ChatWidgetTests, DecisionLaterReadsFromTextOrObject) {
    struct Case {
        std::string later;
        std::optional<std::string> label;
        std::optional<std::string> at;
    };
    const std::vector<Case> cases{
        {R"("Ask me Monday")", "Ask me Monday", std::nullopt},
        {R"({"label":"Next week","at":"2026-01-05T09:00:00.000Z"})", "Next week", "2026-01-05T09:00:00.000Z"},
        {R"({"at":"2026-01-05T09:00:00.000Z"})", std::nullopt, "2026-01-05T09:00:00.000Z"},
        {R"("  ")", std::nullopt, std::nullopt},
        {R"(true)", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto decision = body<ChatWidget::Decision>(R"({"type":"decision","id":"d","later":)" + c.later + "}");
        EXPECT_EQ(decision.later, c.label) << c.later;
        EXPECT_EQ(decision.laterAt, c.at) << c.later;
    }
}

TEST(ChatWidgetTests, ListEntriesMissingARequiredFieldAreDroppedInOrder) {
    const auto decision = body<ChatWidget::Decision>(
        R"({"type":"decision","id":"d","answers":[{"id":"a","label":"A","does":"ships"},{"id":"b"},"c",{"id":"d","label":"D"}]})");
    ASSERT_EQ(decision.answers.size(), 2u);
    EXPECT_EQ(decision.answers[0], (ChatWidget::Answer{"a", "A", "ships"}));
    EXPECT_EQ(decision.answers[1], (ChatWidget::Answer{"d", "D", ""}));

    const auto options = body<ChatWidget::Options>(
        R"({"type":"options","id":"o","options":[{"id":"a","label":"A","image":"att:1","score":"9/10"},{"id":" ","label":"B"},{"id":"c","label":"C","note":"n"}]})");
    ASSERT_EQ(options.options.size(), 2u);
    EXPECT_EQ(options.options[0], (ChatWidget::Option{"a", "A", std::nullopt, "att:1", "9/10"}));
    EXPECT_EQ(options.options[1].id, "c");
    EXPECT_EQ(options.options[1].note, "n");

    const auto compare = body<ChatWidget::Compare>(
        R"({"type":"compare","id":"c","items":[{"id":"a","label":"A","image":"att:1"},{"id":"b","label":"B"},{"id":"c","label":"C","image":"att:3"}],"actions":[{"id":"x","label":"Keep"},{"label":"Drop"}]})");
    ASSERT_EQ(compare.items.size(), 2u);
    EXPECT_EQ(compare.items[1].id, "c");
    EXPECT_EQ(compare.actions, (std::vector<ChatWidget::ActionLabel>{{"x", "Keep"}}));
}

TEST(ChatWidgetTests, CompareModeIsSettledFromItemsAndChoice) {
    const std::string two = R"("items":[{"id":"a","label":"A","image":"att:1"},{"id":"b","label":"B","image":"att:2"}])";
    const std::string three =
        R"("items":[{"id":"a","label":"A","image":"att:1"},{"id":"b","label":"B","image":"att:2"},{"id":"c","label":"C","image":"att:3"}])";
    struct Case {
        std::string members;
        std::string mode;
        bool offersChoice;
    };
    const std::vector<Case> cases{
        {two, "wipe", false},
        {two + R"(,"choose":true)", "side", true},
        {two + R"(,"choose":false)", "wipe", false},
        {two + R"(,"choose":"yes")", "wipe", false},
        {three, "side", false},
        {three + R"(,"recommended":"b")", "side", true},
        {three + R"(,"recommended":"b","choose":false)", "side", false},
        {two + R"(,"mode":"side","recommended":"a")", "side", true},
        {two + R"(,"mode":"wipe","choose":true)", "wipe", false},
    };
    for (const auto& c : cases) {
        const auto compare = read(R"({"type":"compare","id":"c",)" + c.members + "}");
        ASSERT_TRUE(compare.as<ChatWidget::Compare>()) << c.members;
        EXPECT_EQ(compare.as<ChatWidget::Compare>()->mode, c.mode) << c.members;
        EXPECT_EQ(compare.as<ChatWidget::Compare>()->offersChoice(), c.offersChoice) << c.members;
        EXPECT_EQ(compare.asksHim(), c.offersChoice) << c.members;
    }
    EXPECT_TRUE(read(R"({"type":"compare","id":"c",)" + three + R"(,"actions":[{"id":"k","label":"Keep"}]})").asksHim());
}

TEST(ChatWidgetTests, BatchRowsReadAndReadiness) {
    const auto batch = body<ChatWidget::Batch>(R"({"type":"batch","id":"b","currency":"EUR","approve":{"label":"Pay {n}"},"rows":[
        {"id":"a","who":"Ann","what":"Design","amount":12.5,"why":"new","state":"sent","reason":"ok"},
        {"id":"b","who":"Bob","amount":"12"},
        {"id":"c","who":"Cy"},
        {"id":"d","who":"Di","amount":3,"on":false},
        {"id":"e","who":"Ed","amount":4,"on":false,"why":"already paid"},
        {"id":"f","who":"Flo","amount":1,"on":"no"}]})");
    EXPECT_EQ(batch.currency, "EUR");
    EXPECT_EQ(batch.approveLabel, "Pay {n}");
    ASSERT_EQ(batch.rows.size(), 4u);
    EXPECT_EQ(batch.rows[0], (ChatWidget::Row{"a", "Ann", "Design", 12.5, true, "new", "sent", "ok"}));
    EXPECT_EQ(batch.rows[1].id, "d");
    EXPECT_TRUE(batch.rows[1].isReady());  // off, but without a reason
    EXPECT_FALSE(batch.rows[1].startsOn());
    EXPECT_FALSE(batch.rows[2].isReady());
    EXPECT_TRUE(batch.rows[3].on);  // a flag that is not a boolean leaves the row on

    const auto plain = body<ChatWidget::Batch>(R"({"type":"batch","id":"b","approve":"Pay","currency":" "})");
    EXPECT_EQ(plain.currency, "USD");
    EXPECT_EQ(plain.approveLabel, "Approve {n}");
}

TEST(ChatWidgetTests, BatchTotalsAddWholeCents) {
    const auto batch = body<ChatWidget::Batch>(R"({"type":"batch","id":"b","rows":[
        {"id":"a","who":"A","amount":0.125},{"id":"b","who":"B","amount":2.5},
        {"id":"c","who":"C","amount":-0.125,"on":false},{"id":"c","who":"C2","amount":1}]})");
    EXPECT_DOUBLE_EQ(batch.total({"a", "b"}), 2.63);
    EXPECT_DOUBLE_EQ(batch.total({"a", "a"}), 0.13);
    EXPECT_DOUBLE_EQ(batch.total({}), 0);
    EXPECT_DOUBLE_EQ(batch.total({"c"}), 0.87);  // both rows with the id, on or off
    EXPECT_DOUBLE_EQ(batch.total({"zz"}), 0);
    const auto accented = body<ChatWidget::Batch>("{\"type\":\"batch\",\"id\":\"b\",\"rows\":[{\"id\":\"caf\u00e9\",\"who\":\"A\",\"amount\":4}]}");
    EXPECT_DOUBLE_EQ(accented.total({"cafe\u0301"}), 4);

    const auto huge = body<ChatWidget::Batch>(R"({"type":"batch","id":"b","rows":[{"id":"a","who":"A","amount":1e300},{"id":"b","who":"B","amount":1e300}]})");
    EXPECT_TRUE(std::isnan(huge.total({"a", "b"})));  // never shown as some other figure
    EXPECT_DOUBLE_EQ(huge.total({}), 0);
}

TEST(ChatWidgetTests, BatchLabelFillsEveryCount) {
    ChatWidget::Batch batch;
    EXPECT_EQ(batch.label(3), "Approve 3");
    batch.approveLabel = "Pay {n} of {n}";
    EXPECT_EQ(batch.label(12), "Pay 12 of 12");
    batch.approveLabel = "Pay all";
    EXPECT_EQ(batch.label(2), "Pay all");
    batch.approveLabel = "{n}{n";
    EXPECT_EQ(batch.label(0), "0{n");
}

TEST(ChatWidgetTests, OpenItemsCloseOnlyAsAnObject) {
    const auto open = body<ChatWidget::OpenItems>(R"({"type":"open_items","id":"i",
        "yours":[{"what":"Sign","id":"1","who":"you","detail":"d","eta":"today","action":"sign"},{"id":"2"},"x"],
        "waiting":[{"what":"Review"}],"close":{"reopen_on":"reply","reopen_at":"2026-02-01T00:00:00.000Z"}})");
    ASSERT_EQ(open.yours.size(), 1u);
    EXPECT_EQ(open.yours[0], (ChatWidget::Item{"1", "Sign", "you", "d", "today", "sign"}));
    EXPECT_EQ(open.waiting.size(), 1u);
    EXPECT_TRUE(open.close);
    EXPECT_EQ(open.reopenOn, "reply");
    EXPECT_EQ(open.reopenAt, "2026-02-01T00:00:00.000Z");

    const auto flagged = read(R"({"type":"open_items","id":"i","waiting":[{"what":"Review"}],"close":true})");
    EXPECT_FALSE(flagged.offersClose());
    EXPECT_FALSE(flagged.asksHim());  // nothing of his
    const auto empty = read(R"({"type":"open_items","id":"i","yours":[{"what":"Sign"}],"close":{}})");
    EXPECT_TRUE(empty.offersClose());
    EXPECT_TRUE(empty.asksHim());
    EXPECT_FALSE(empty.as<ChatWidget::OpenItems>()->reopenOn);
    EXPECT_FALSE(empty.as<ChatWidget::OpenItems>()->reopenAt);
}

TEST(ChatWidgetTests, EmailLinkTryItAndAgentsRead) {
    const auto email = read(R"({"type":"email","id":"e","to":[" ","a@example.com",5],"subject":"S","body":"B",
        "attach":["att:1","att:3","notes.txt"],"replyIn":"thread-1","gmail":"locked"})");
    const auto& mail = *email.as<ChatWidget::Email>();
    EXPECT_EQ(mail.to, std::vector<std::string>{"a@example.com"});
    EXPECT_EQ(mail.replyIn, "thread-1");
    EXPECT_TRUE(mail.gmailLocked());
    EXPECT_EQ(email.drawnAttachmentIndexes(), (std::set<std::int64_t>{0, 2}));
    EXPECT_EQ(email.displayName(), "S");

    const auto link = body<ChatWidget::Link>(R"({"type":"link","id":"l","works_on":["phone",""," ","mac"],"step":"Sign in"})");
    EXPECT_EQ(link, (ChatWidget::Link{"", "page", {"phone", "mac"}, "Sign in"}));

    const auto tryIt = body<ChatWidget::TryIt>(R"({"type":"tryit","id":"t","on_all_ok":"close_topic","steps":[
        {"id":"1","text":"Open","link":"https://example.com","round":2.7,"fixed":true},{"id":"2","text":"Tap","round":"2","fixed":1},{"text":"no id"}]})");
    ASSERT_EQ(tryIt.steps.size(), 2u);
    EXPECT_EQ(tryIt.steps[0], (ChatWidget::Step{"1", "Open", "https://example.com", 2, true}));
    EXPECT_EQ(tryIt.steps[1], (ChatWidget::Step{"2", "Tap", std::nullopt, 0, false}));
    EXPECT_TRUE(tryIt.closesTopic);
    for (const char* word : {R"("Close_topic")", R"(" close_topic")", "true"}) {
        EXPECT_FALSE(read(std::string(R"({"type":"tryit","id":"t","on_all_ok":)") + word + "}").offersClose()) << word;
    }

    const auto agents = body<ChatWidget::Agents>(R"({"type":"agents","id":"g","live":true,"note":"n","startedAt":"s","agents":[
        {"id":"a","role":"R","state":"waiting","mins":12.9,"note":"x","link":"l","scores":[{"label":"p","value":0.5},{"label":"q","value":"1"},{"value":2}]},
        {"id":"b","role":"R"},{"id":"c","role":"Q","state":"done"}]})");
    ASSERT_EQ(agents.agents.size(), 2u);
    EXPECT_EQ(agents.agents[0], (ChatWidget::Agent{"a", "R", "waiting", 12, "x", {{"p", 0.5}}, "l"}));
    EXPECT_TRUE(agents.agents[0].isRunning());
    EXPECT_FALSE(agents.agents[1].isRunning());
    EXPECT_TRUE(agents.live);
    EXPECT_EQ(agents.note, "n");
    EXPECT_EQ(agents.startedAt, "s");
}

TEST(ChatWidgetTests, DerivedMembersByKind) {
    for (const auto& [kind, text] : fitWidgets()) {
        const auto widget = read(text);
        // The fit compare has two images and no choice, so it only shows; the fit open items are all done.
        const bool asks = kind != WidgetKind::Agents && kind != WidgetKind::Compare && kind != WidgetKind::OpenItems;
        EXPECT_EQ(widget.asksHim(), asks) << text;
        EXPECT_EQ(widget.offersClose(), false) << text;
    }
    EXPECT_EQ(read(R"({"type":"decision","id":"d","question":"Q?"})").displayName(), "Q?");
    EXPECT_EQ(read(R"({"type":"decision","id":"d"})").displayName(), "");
    EXPECT_EQ(read(R"({"type":"decision","id":"d","title":"T","question":"Q?"})").displayName(), "T");
    EXPECT_FALSE(read(R"({"type":"options","id":"o"})").displayName());
}

TEST(ChatWidgetTests, DrawnAttachmentsAreTheReferencedPositions) {
    struct Case {
        std::string json;
        std::set<std::int64_t> drawn;
    };
    const std::vector<Case> cases{
        {R"({"type":"compare","id":"c","items":[{"id":"a","label":"A","image":"att:2"},{"id":"b","label":"B","image":"b.png"},{"id":"c","label":"C","image":"att:2"}]})",
         {1}},
        {R"({"type":"options","id":"o","options":[{"id":"a","label":"A","image":"att:5"},{"id":"b","label":"B"},{"id":"c","label":"C","image":"att:0"}]})",
         {4}},
        {R"({"type":"email","id":"e","attach":["att:99","att:100"]})", {98}},
        {R"({"type":"decision","id":"d","image":"att:1"})", {}},
        {R"({"type":"link","id":"l","attach":["att:1"]})", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.json).drawnAttachmentIndexes(), c.drawn) << c.json;
}

TEST(ChatWidgetTests, MessageShowsTheAttachmentsNoDrawnWidgetShows) {
    const auto blocks = [](const std::vector<std::string>& texts) {
        std::vector<BlockItem> items;
        for (const auto& text : texts) items.push_back(*BlockItem::fromJson(*platform::parseJson(text)));
        return items;
    };
    const std::string email = R"({"type":"email","id":"e","to":["a@example.com"],"subject":"S","body":"B","attach":["att:2"]})";
    const std::string faulty = R"({"type":"email","id":"e","to":["a@example.com"],"subject":" ","body":"B","attach":["att:2"]})";
    const std::string newer = R"({"type":"email","v":2,"id":"e","to":["a@example.com"],"subject":"S","body":"B","attach":["att:2"]})";
    const std::string compare = R"({"type":"compare","id":"c","items":[{"id":"a","label":"A","image":"att:1"},{"id":"b","label":"B","image":"att:3"}]})";
    const std::vector<std::string> files{"one", "two", "three"};
    struct Case {
        std::vector<std::string> blocks;
        std::vector<std::string> visible;
    };
    const std::vector<Case> cases{
        {{email}, {"one", "three"}},
        {{faulty}, files},
        {{newer}, files},
        {{R"({"type":"table","rows":[]})", email}, {"one", "three"}},
        {{email, compare}, {}},
        {{R"({"type":"text","text":"att:1"})"}, files},
        {{}, files},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChatWidget::visibleAttachments(files, blocks(c.blocks)), c.visible) << ::testing::PrintToString(c.blocks);
    }
    EXPECT_EQ(ChatWidget::visibleAttachments(std::vector<int>{}, blocks({email})), std::vector<int>{});
}

TEST(ChatWidgetTests, AWidgetBlockIsDrawnOnlyWithoutProblems) {
    struct Case {
        std::string json;
        bool renderable;
    };
    std::vector<Case> cases;
    for (const auto& [kind, text] : fitWidgets()) cases.push_back({text, true});
    cases.push_back({R"({"type":"decision","id":"d","question":"Ship?"})", false});
    cases.push_back({R"({"type":"link","id":"l","title":"Docs","url":"https://user:pw@example.com"})", false});
    cases.push_back({R"({"type":"agents","id":"g","agents":[{"id":"a","role":"R","state":"idle"}]})", false});
    for (const auto& c : cases) {
        const auto block = BlockItem::fromJson(*platform::parseJson(c.json));
        ASSERT_TRUE(block) << c.json;
        ASSERT_TRUE(block->block.as<ChatWidget>()) << c.json;
        EXPECT_EQ(block->block.problems(), block->block.as<ChatWidget>()->problems()) << c.json;
        EXPECT_EQ(block->isRenderable(), c.renderable) << c.json;
    }
}
