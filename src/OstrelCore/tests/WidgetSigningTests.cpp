#include "OstrelCore/BlockItem.h"
#include "OstrelCore/WidgetSigning.h"

#include <gtest/gtest.h>

using namespace OstrelCore;
using platform::Json;

namespace {

Json parse(const std::string& text) {
    auto parsed = platform::parseJson(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : Json();
}

OverviewBlock::Table tableOf(const std::string& text) {
    const auto block = OverviewBlock::fromJson(parse(text));
    EXPECT_TRUE(block && block->as<OverviewBlock::Table>()) << text;
    return *block->as<OverviewBlock::Table>();
}

const std::string approve = R"([{"label":"OK","op":"approve"}])";

}  // namespace

TEST(WidgetSigningTests, TableActionKeepsMoneyRowsInTableOrder) {
    const auto table = tableOf(R"({"type":"table","title":"Bills","currency":"EUR","rows":[
        {"id":"a","cells":["Rent","  March\n rent ","—"],"amount":1200.25,"actions":)" + approve + R"(},
        {"id":"b","cells":["€0.13","–","-","   ","Tip"],"amount":0.125,"actions":)" + approve + R"(},
        {"id":"c","cells":["No amount"],"actions":)" + approve + R"(},
        {"id":"d","cells":["No approve"],"amount":5,"actions":[{"label":"See","op":"open"}]}]})");
    // Named out of order, one twice, one without amount, one without approve, one unknown.
    EXPECT_EQ(WidgetSigning::tableAction(table, {"b", "d", "a", "c", "b", "zz"}, "Pay"),
              "Pay 2 · €1,200.38 total (Bills):\n1. €1,200.25 · Rent · March rent\n2. €0.13 · Tip");

    const auto plain = tableOf(R"({"type":"table","rows":[{"id":"a","cells":["x"],"amount":-2.5,"actions":)" + approve + "}]}");
    EXPECT_EQ(WidgetSigning::tableAction(plain, {"a"}, "Approve"), "Approve 1 · -$2.50 total:\n1. -$2.50 · x");
    EXPECT_EQ(WidgetSigning::tableAction(plain, {}, "Approve"), "Approve 0 · $0.00 total:");
}

TEST(WidgetSigningTests, CentsRoundHalvesAwayFromZeroAndRefuseOverflow) {
    EXPECT_EQ(WidgetSigning::cents({0.125, 2.5, std::nullopt}), 263);
    EXPECT_EQ(WidgetSigning::cents({-0.125}), -13);
    EXPECT_EQ(WidgetSigning::cents({}), 0);
    EXPECT_EQ(WidgetSigning::cents({1e300}), std::nullopt);
    EXPECT_EQ(WidgetSigning::cents({9e16, 9e16}), std::nullopt);  // each fits, the sum does not
}

TEST(WidgetSigningTests, BatchReleaseAndInboxTexts) {
    const auto batch = *ChatWidget::fromJson(JSONValue(parse(R"({"type":"batch","id":"b","rows":[
        {"id":"1","who":"Ann","amount":3},{"id":"2","who":"Bob","what":"Fix","amount":4.5,"on":false},{"id":"3","who":"Cy","amount":"9"}]})")));
    EXPECT_EQ(WidgetSigning::batchAction(batch, {"2", "1", "3"}),
              "Approve 2 · $7.50 total:\n1. Ann · $3.00\n2. Bob · Fix · $4.50");
    const auto options = *ChatWidget::fromJson(JSONValue(parse(R"({"type":"options","id":"o"})")));
    EXPECT_EQ(WidgetSigning::batchAction(options, {"1"}), "");

    const auto release = *WidgetV2::fromJson(JSONValue(parse(R"({"type":"release","id":"r","title":"App","version":"2.0","steps":[
        {"id":"a","name":"Build","state":"done"},{"id":"b","name":"Publish","state":"waiting","sign":true,"detail":"store"}]})")));
    EXPECT_EQ(WidgetSigning::releaseAction(release), "Release 2.0 (App):\n1. Publish · store");
    const auto unsigned_ = *WidgetV2::fromJson(JSONValue(parse(R"({"type":"release","id":"r","version":"2.0"})")));
    EXPECT_EQ(WidgetSigning::releaseAction(unsigned_), "Release 2.0:");
    EXPECT_EQ(WidgetSigning::inboxAction(release, {"a"}), "");

    const auto inbox = *WidgetV2::fromJson(JSONValue(parse(R"({"type":"inbox","id":"i","rows":[
        {"id":"e1","from":"a","subject":"A","proposal":"reply","draft":{"to":"a@x.org","subject":"Re: A","body":"\n\n Hi \n there  "}},
        {"id":"e2","from":"b","subject":"B","proposal":"skip"}]})")));
    EXPECT_EQ(WidgetSigning::inboxAction(inbox, {"e1", "e2"}), "Send 1 email:\n\n1.\nFrom: \nTo: a@x.org\nSubject: Re: A\n\nHi \n there");
    EXPECT_EQ(WidgetSigning::inboxAction(inbox, {}), "Send 0 emails:");
    EXPECT_EQ(WidgetSigning::releaseAction(inbox), "");
}
