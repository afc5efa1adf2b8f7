#include "OstrelCore/WidgetSigning.h"

#include <gtest/gtest.h>

using namespace OstrelCore;

namespace {

ChatWidget chatWidget(const std::string& text) { return *ChatWidget::fromJson(JSONValue(*platform::parseJson(text))); }
WidgetV2 widgetV2(const std::string& text) { return *WidgetV2::fromJson(JSONValue(*platform::parseJson(text))); }

OverviewRow moneyRow(std::string id, std::optional<double> amount, std::vector<std::string> cells, std::string op = "approve") {
    OverviewRow row;
    row.id = std::move(id);
    row.amount = amount;
    row.cells = std::move(cells);
    row.actions = {OverviewRowAction{"Skip", "secondary", "skip"}, OverviewRowAction{"Pay", "primary", op}};
    return row;
}

const std::string inbox = R"({"type":"inbox","id":"i","title":"Support","account":"me@example.com","rows":[
    {"id":"a","from":"Ann","subject":"Invoice","proposal":"reply","draft":{"to":"ann@example.com","subject":"Re: Invoice","body":"\n\n  Thanks, paid.\nBest  \n"}},
    {"id":"b","from":"Bob","subject":"News","proposal":"skip"},
    {"id":"c","from":"Cy","subject":"Hi","proposal":"reply","draft":{"to":"cy@example.com","subject":"Re: Hi","body":"Hello"}},
    {"id":"d","from":"Di","subject":"Odd","proposal":"reply","draft":{"to":"di@example.com","subject":"Re: Odd\nBcc: eve@example.com","body":"x"}}]})";

}  // namespace

TEST(WidgetSigningTests, TableRowsInTableOrderWithTheirCells) {
    OverviewBlock::Table table;
    table.title = "March invoices";
    table.currency = "EUR";
    table.rows = {
        moneyRow("a", 1200, {"Acme \t Corp", "—", "€1,200.00", "Line\nbreak", " padded "}),
        moneyRow("b", 0.125, {"Bolt"}),
        moneyRow("c", std::nullopt, {"No amount"}),
        moneyRow("d", 5, {"Not approved"}, "pay"),
        moneyRow("e", 0.375, {"  ", "-", "–", "\n"}),
    };
    EXPECT_EQ(WidgetSigning::tableAction(table, {"e", "b", "a", "b", "c", "d", "zz"}, "Pay"),
              "Pay 3 · €1,200.51 total (March invoices):\n"
              "1. €1,200.00 · Acme Corp · Line break · padded\n"
              "2. €0.13 · Bolt\n"
              "3. €0.38");
    EXPECT_EQ(WidgetSigning::tableAction(table, {}, "Pay"), "Pay 0 · €0.00 total (March invoices):");

    OverviewBlock::Table plain;
    plain.rows = {moneyRow("x", -2.5, {"Refund"})};
    EXPECT_EQ(WidgetSigning::tableAction(plain, {"x"}, "Approve"), "Approve 1 · -$2.50 total:\n1. -$2.50 · Refund");
}

TEST(WidgetSigningTests, TableTotalsAmountsBeyondCentsTheSameWayEveryTime) {
    OverviewBlock::Table table;
    table.rows = {moneyRow("a", 1e300, {}), moneyRow("b", 1e300, {})};
    const auto text = WidgetSigning::tableAction(table, {"a", "b"}, "Pay");
    EXPECT_EQ(text, WidgetSigning::tableAction(table, {"b", "a"}, "Pay"));
    EXPECT_EQ(text.substr(0, 6), "Pay 2 ");
}

TEST(WidgetSigningTests, BatchRowsWithWhoWhatAndAmount) {
    const auto batch = chatWidget(R"J({"type":"batch","id":"b","title":"Contractors","currency":"GBP","approve":{"label":"Pay {n} ({n})"},"rows":[
        {"id":"a","who":"Ann","what":"Design","amount":1234.5},
        {"id":"b","who":"Bob","amount":0.125,"on":false,"why":"duplicate"},
        {"id":"c","who":"Cy","amount":3}]})J");
    EXPECT_EQ(WidgetSigning::batchAction(batch, {"b", "a", "a"}),
              "Pay 2 (2) · £1,234.63 total (Contractors):\n"
              "1. Ann · Design · £1,234.50\n"
              "2. Bob · £0.13");
    EXPECT_EQ(WidgetSigning::batchAction(batch, {}), "Pay 0 (0) · £0.00 total (Contractors):");
    EXPECT_EQ(WidgetSigning::batchAction(batch, {"c", "C"}), "Pay 1 (1) · £3.00 total (Contractors):\n1. Cy · £3.00");

    OverviewBlock::Table table;
    table.rows = {moneyRow("caf\u00e9", 4, {"Coffee"})};
    EXPECT_EQ(WidgetSigning::tableAction(table, {"cafe\u0301"}, "Pay"), "Pay 1 · $4.00 total:\n1. $4.00 · Coffee");

    const auto untitled = chatWidget(R"({"type":"batch","id":"b","rows":[{"id":"a","who":"Ann","amount":7}]})");
    EXPECT_EQ(WidgetSigning::batchAction(untitled, {"a"}), "Approve 1 · $7.00 total:\n1. Ann · $7.00");
}

TEST(WidgetSigningTests, ReleaseListsOnlyTheSignedSteps) {
    const auto release = widgetV2(R"({"type":"release","id":"r","title":"iOS","version":"2.1","steps":[
        {"id":"1","name":"Build","state":"done"},
        {"id":"2","name":"Submit","state":"waiting","sign":true,"detail":"App Store"},
        {"id":"3","name":"Tag","state":"pending","sign":true}]})");
    EXPECT_EQ(WidgetSigning::releaseAction(release), "Release 2.1 (iOS):\n1. Submit · App Store\n2. Tag");
    const auto unsigned_ = widgetV2(R"({"type":"release","id":"r","version":"2.1","steps":[{"id":"1","name":"Build","state":"done"}]})");
    EXPECT_EQ(WidgetSigning::releaseAction(unsigned_), "Release 2.1:");
}

TEST(WidgetSigningTests, InboxWritesEachDraftAsTheEmailSent) {
    const auto card = widgetV2(inbox);
    EXPECT_EQ(WidgetSigning::inboxAction(card, {"c", "b", "a"}),
              (SignableText{"Send 2 emails from me@example.com (Support):\n"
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
                            "Hello",
                            std::nullopt}));
    EXPECT_EQ(WidgetSigning::inboxAction(card, {"b"}), (SignableText{"Send 0 emails from me@example.com (Support):", std::nullopt}));

    const auto bare = widgetV2(R"({"type":"inbox","id":"i","rows":[
        {"id":"a","from":"Ann","subject":"S","proposal":"reply","draft":{"to":"ann@example.com","subject":"Re: S","body":"Ok"}}]})");
    EXPECT_EQ(WidgetSigning::inboxAction(bare, {"a"}),
              (SignableText{"Send 1 email:\n\n1.\nFrom: \nTo: ann@example.com\nSubject: Re: S\n\nOk", std::nullopt}));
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
