#include "OstrelCore/WidgetSigning.h"

#include <gtest/gtest.h>

using namespace OstrelCore;

namespace OstrelCore {
static void PrintTo(const SignableText& signable, std::ostream* out) {
    *out << "{" << signable.text << " | " << signable.refusal.value_or("-") << "}";
}
}  // namespace OstrelCore

namespace {

platform::Json parse(const std::string& text) {
    auto parsed = platform::parseJson(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : platform::Json();
}

ChatWidget chatWidget(const std::string& text) {
    const auto widget = ChatWidget::fromJson(JSONValue(parse(text)));
    EXPECT_TRUE(widget) << text;
    return widget.value_or(ChatWidget{});
}

WidgetV2 widgetV2(const std::string& text) {
    const auto widget = WidgetV2::fromJson(JSONValue(parse(text)));
    EXPECT_TRUE(widget) << text;
    return widget.value_or(WidgetV2{});
}

OverviewBlock::Table tableOf(const std::string& text) {
    const auto block = OverviewBlock::fromJson(parse(text));
    EXPECT_TRUE(block && block->as<OverviewBlock::Table>()) << text;
    return block && block->as<OverviewBlock::Table>() ? *block->as<OverviewBlock::Table>() : OverviewBlock::Table{};
}

OverviewRow moneyRow(std::string id, std::optional<double> amount, std::vector<std::string> cells, std::string op = "approve") {
    OverviewRow row;
    row.id = std::move(id);
    row.amount = amount;
    row.cells = std::move(cells);
    row.actions = {OverviewRowAction{"Skip", "secondary", "skip"}, OverviewRowAction{"Pay", "primary", op}};
    return row;
}

OverviewBlock::Table table(std::vector<OverviewRow> rows, std::optional<std::string> title = std::nullopt,
                           std::optional<std::string> currency = std::nullopt) {
    OverviewBlock::Table table;
    table.title = std::move(title);
    table.currency = std::move(currency);
    table.rows = std::move(rows);
    return table;
}

const std::string approve = R"([{"label":"OK","op":"approve"}])";

const std::string inbox = R"({"type":"inbox","id":"i","title":"Support","account":"me@example.com","rows":[
    {"id":"a","from":"Ann","subject":"Invoice","proposal":"reply","draft":{"to":"ann@example.com","subject":"Re: Invoice","body":"\n\n  Thanks, paid.\nBest  \n"}},
    {"id":"b","from":"Bob","subject":"News","proposal":"skip"},
    {"id":"c","from":"Cy","subject":"Hi","proposal":"reply","draft":{"to":"cy@example.com","subject":"Re: Hi","body":"Hello"}},
    {"id":"d","from":"Di","subject":"Odd","proposal":"reply","draft":{"to":"di@example.com","subject":"Re: Odd\nBcc: eve@example.com","body":"x"}}]})";

}  // namespace

TEST(WidgetSigningTests, TableActionWritesTheSelectedMoneyRowsInTableOrder) {
    const auto invoices = table(
        {
            moneyRow("a", 1200, {"Acme \t Corp", "—", "€1,200.00", "Line\nbreak", " padded "}),
            moneyRow("b", 0.125, {"Bolt"}),
            moneyRow("c", std::nullopt, {"No amount"}),
            moneyRow("d", 5, {"Not approved"}, "pay"),
            moneyRow("e", 0.375, {"  ", "-", "–", "\n"}),
        },
        "March invoices", "EUR");
    const auto bills = tableOf(R"({"type":"table","title":"Bills","currency":"EUR","rows":[
        {"id":"a","cells":["Rent","  March\n rent ","—"],"amount":1200.25,"actions":)" + approve + R"(},
        {"id":"b","cells":["€0.13","–","-","   ","Tip"],"amount":0.125,"actions":)" + approve + R"(},
        {"id":"c","cells":["No amount"],"actions":)" + approve + R"(},
        {"id":"d","cells":["No approve"],"amount":5,"actions":[{"label":"See","op":"open"}]}]})");
    const auto refund = table({moneyRow("x", -2.5, {"Refund"})});
    const auto accented = table({moneyRow("caf\u00e9", 4, {"Coffee"})});
    struct Case {
        std::string name;
        OverviewBlock::Table table;
        std::vector<std::string> rows;
        std::string label;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"rows named out of order, twice, without amount, without approve or unknown", invoices,
         {"e", "b", "a", "b", "c", "d", "zz"}, "Pay",
         "Pay 3 · €1,200.51 total (March invoices):\n"
         "1. €1,200.00 · Acme Corp · Line break · padded\n"
         "2. €0.13 · Bolt\n"
         "3. €0.38"},
        {"a table read from its block", bills, {"b", "d", "a", "c", "b", "zz"}, "Pay",
         "Pay 2 · €1,200.38 total (Bills):\n1. €1,200.25 · Rent · March rent\n2. €0.13 · Tip"},
        {"nothing selected in a titled table", invoices, {}, "Pay", "Pay 0 · €0.00 total (March invoices):"},
        {"no title and no currency", refund, {"x"}, "Approve", "Approve 1 · -$2.50 total:\n1. -$2.50 · Refund"},
        {"nothing selected without title", refund, {}, "Approve", "Approve 0 · $0.00 total:"},
        {"a canonically equivalent id", accented, {"cafe\u0301"}, "Pay", "Pay 1 · $4.00 total:\n1. $4.00 · Coffee"},
    };
    for (const auto& c : cases) EXPECT_EQ(WidgetSigning::tableAction(c.table, c.rows, c.label), c.expected) << c.name;
}

TEST(WidgetSigningTests, TableTotalsBeyondCentsAreWrittenTheSameWayEveryTime) {
    // Each amount may be written while the sum is beyond reach; a total is never shown as another figure.
    const auto big = table({moneyRow("a", 9e16, {}), moneyRow("b", 9e16, {})});
    EXPECT_EQ(WidgetSigning::tableAction(big, {"a", "b"}, "Pay"),
              "Pay 2 · – total:\n1. $90,000,000,000,000,000.00\n2. $90,000,000,000,000,000.00");
    const auto huge = table({moneyRow("a", 1e300, {}), moneyRow("b", 1e300, {})});
    EXPECT_EQ(WidgetSigning::tableAction(huge, {"b", "a"}, "Pay"), "Pay 2 · – total:\n1. –\n2. –");
}

TEST(WidgetSigningTests, BatchActionWritesWhoWhatAndAmount) {
    const auto contractors = chatWidget(R"J({"type":"batch","id":"b","title":"Contractors","currency":"GBP","approve":{"label":"Pay {n} ({n})"},"rows":[
        {"id":"a","who":"Ann","what":"Design","amount":1234.5},
        {"id":"b","who":"Bob","amount":0.125,"on":false,"why":"duplicate"},
        {"id":"c","who":"Cy","amount":3}]})J");
    const auto plain = chatWidget(R"({"type":"batch","id":"b","rows":[
        {"id":"1","who":"Ann","amount":3},{"id":"2","who":"Bob","what":"Fix","amount":4.5,"on":false},{"id":"3","who":"Cy","amount":"9"}]})");
    const auto huge = chatWidget(R"({"type":"batch","id":"b","rows":[{"id":"a","who":"A","amount":1e300}]})");
    struct Case {
        std::string name;
        ChatWidget widget;
        std::vector<std::string> rows;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"a row switched off is taken when named; the label counts twice", contractors, {"b", "a", "a"},
         "Pay 2 (2) · £1,234.63 total (Contractors):\n"
         "1. Ann · Design · £1,234.50\n"
         "2. Bob · £0.13"},
        {"nothing selected", contractors, {}, "Pay 0 (0) · £0.00 total (Contractors):"},
        {"ids differ in letter case", contractors, {"c", "C"}, "Pay 1 (1) · £3.00 total (Contractors):\n1. Cy · £3.00"},
        {"default label, no title, a row with a text amount was never read", plain, {"2", "1", "3"},
         "Approve 2 · $7.50 total:\n1. Ann · $3.00\n2. Bob · Fix · $4.50"},
        {"an amount beyond cents", huge, {"a"}, "Approve 1 · – total:\n1. A · –"},
    };
    for (const auto& c : cases) EXPECT_EQ(WidgetSigning::batchAction(c.widget, c.rows), c.expected) << c.name;
}

TEST(WidgetSigningTests, ReleaseActionListsOnlyTheSignedSteps) {
    struct Case {
        std::string release;
        std::string expected;
    };
    const std::vector<Case> cases{
        {R"({"type":"release","id":"r","title":"iOS","version":"2.1","steps":[
            {"id":"1","name":"Build","state":"done"},
            {"id":"2","name":"Submit","state":"waiting","sign":true,"detail":"App Store"},
            {"id":"3","name":"Tag","state":"pending","sign":true}]})",
         "Release 2.1 (iOS):\n1. Submit · App Store\n2. Tag"},
        {R"({"type":"release","id":"r","title":"App","version":"2.0","steps":[
            {"id":"a","name":"Build","state":"done"},{"id":"b","name":"Publish","state":"waiting","sign":true,"detail":"store"}]})",
         "Release 2.0 (App):\n1. Publish · store"},
        {R"({"type":"release","id":"r","version":"2.1","steps":[{"id":"1","name":"Build","state":"done"}]})", "Release 2.1:"},
        {R"({"type":"release","id":"r","version":"2.0"})", "Release 2.0:"},
    };
    for (const auto& c : cases) EXPECT_EQ(WidgetSigning::releaseAction(widgetV2(c.release)), c.expected) << c.release;
}

TEST(WidgetSigningTests, InboxActionWritesEachSelectedDraftAsTheEmailSent) {
    const std::string noAccount = R"({"type":"inbox","id":"i","rows":[
        {"id":"e1","from":"a","subject":"A","proposal":"reply","draft":{"to":"a@x.org","subject":"Re: A","body":"\n\n Hi \n there  "}},
        {"id":"e2","from":"b","subject":"B","proposal":"skip"}]})";
    struct Case {
        std::string name;
        std::string card;
        std::vector<std::string> rows;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"two drafts in inbox order, a row without draft left out", inbox, {"c", "b", "a"},
         "Send 2 emails from me@example.com (Support):\n"
         "\n"
         "1.\n"
         "From: me@example.com\n"
         "To: ann@example.com\n"
         "Subject: Re: Invoice\n"
         "\n"
         "Thanks, paid.\n"
         "Best\n"
         "\n"
         "2.\n"
         "From: me@example.com\n"
         "To: cy@example.com\n"
         "Subject: Re: Hi\n"
         "\n"
         "Hello"},
        {"only a row without draft", inbox, {"b"}, "Send 0 emails from me@example.com (Support):"},
        {"no account, no title, one email", noAccount, {"e1", "e2"},
         "Send 1 email:\n\n1.\nFrom: \nTo: a@x.org\nSubject: Re: A\n\nHi \n there"},
        {"nothing selected", noAccount, {}, "Send 0 emails:"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WidgetSigning::inboxAction(widgetV2(c.card), c.rows), (SignableText{c.expected, std::nullopt})) << c.name;
    }
}

TEST(WidgetSigningTests, EmailText) {
    EXPECT_EQ(WidgetSigning::emailText("me@example.com", "a@example.com, b@example.com", "  Hi ", " \n Body\n\nsecond \t\n"),
              (SignableText{"From: me@example.com\nTo: a@example.com, b@example.com\nSubject:   Hi \n\nBody\n\nsecond", std::nullopt}));
    EXPECT_EQ(WidgetSigning::emailText("", "a@example.com", "S", ""), (SignableText{"From: \nTo: a@example.com\nSubject: S\n\n", std::nullopt}));
}

TEST(WidgetSigningTests, EmailHeadersWithALineBreakAreNeverSigned) {
    const std::string sentence = "This e-mail can’t be signed: its recipient or subject holds a line break.";
    EXPECT_EQ(WidgetSigning::lineBreakInHeader, sentence);
    struct Case {
        std::string to;
        std::string subject;
        bool refused;
    };
    const std::vector<Case> cases{
        {"a@example.com\nbcc@example.com", "S", true},
        {"a@example.com", "S\r\nBcc: eve@example.com", true},
        {"a@example.com", "S\rX", true},
        {"a@example.com\u2028b", "S", true},
        {"a@example.com", "S\u2029X", true},
        {"a@example.com", "S\u0085X", true},
        {"a@example.com", "S\vX", true},
        {"a@example.com\f", "S", true},
        {"a@example.com", "S\tX", false},
        {"a@example.com", "S\u00a0X", false},
    };
    for (const auto& c : cases) {
        const auto email = WidgetSigning::emailText("me@example.com", c.to, c.subject, "Body\nmore");
        EXPECT_EQ(email.signable(), !c.refused) << c.to << " / " << c.subject;
        if (c.refused) {
            EXPECT_EQ(email, (SignableText{"", sentence})) << c.to << " / " << c.subject;
        }
    }
    // The body may hold line breaks: it is the last part and nothing follows it.
    EXPECT_TRUE(WidgetSigning::emailText("me", "a@example.com", "S", "To: x\nSubject: y").signable());

    const auto card = widgetV2(inbox);
    EXPECT_EQ(WidgetSigning::inboxAction(card, {"a", "d"}), (SignableText{"", sentence}));
    EXPECT_TRUE(WidgetSigning::inboxAction(card, {"a", "c"}).signable());  // the bad draft is not selected
}

TEST(WidgetSigningTests, AWidgetOfAnotherKindSignsNothing) {
    const auto options = chatWidget(R"({"type":"options","id":"o"})");
    EXPECT_EQ(WidgetSigning::batchAction(options, {"a"}), "");
    const auto release = widgetV2(R"({"type":"release","id":"r","version":"1"})");
    EXPECT_EQ(WidgetSigning::inboxAction(release, {"a"}), SignableText{});
    EXPECT_TRUE(WidgetSigning::inboxAction(release, {"a"}).signable());
    EXPECT_EQ(WidgetSigning::releaseAction(widgetV2(inbox)), "");
}
