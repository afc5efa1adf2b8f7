#include "OstrelCore/WidgetNumber.h"
#include "OstrelCore/WidgetMoney.h"
#include "OstrelCore/WidgetV2.h"
#include "OstrelCore/WidgetV2Text.h"

#include <gtest/gtest.h>

using namespace OstrelCore;

namespace {

std::optional<WidgetV2> widget(const std::string& text) { return WidgetV2::fromJson(JSONValue(*platform::parseJson(text))); }

}  // namespace

TEST(WidgetV2Tests, ReadsOnlyExactKindsWithAnId) {
    EXPECT_FALSE(widget(R"({"type":" release","id":"a"})"));
    EXPECT_FALSE(widget(R"({"type":"Release","id":"a"})"));
    EXPECT_FALSE(widget(R"({"type":"release","id":"  "})"));
    struct Case {
        const char* revision;
        std::int64_t expected;
    };
    for (const auto& c : std::vector<Case>{{"3.9", 3}, {"-2.5", -2}, {"\"3\"", 0}, {"null", 0}}) {
        EXPECT_EQ(widget(std::string(R"({"type":"release","id":"a","revision":)") + c.revision + "}")->revision, c.expected);
    }
    const auto titled = widget(R"({"type":"scorecard","id":"a","title":"  T  "})");
    EXPECT_EQ(titled->title, "  T  ");
    EXPECT_FALSE(widget(R"({"type":"scorecard","id":"a","title":" \n"})")->title);
}

TEST(WidgetV2Tests, ProblemsGiveTheFirstBrokenRule) {
    struct Case {
        std::string json;
        std::vector<std::string> problems;
    };
    const std::vector<Case> cases{
        {R"({"type":"topic_status","id":"w"})", {"topic status is empty"}},
        {R"({"type":"topic_status","id":"w","done":["x"]})", {}},
        {R"({"type":"topic_status","id":"w","left":[{"id":"a","what":"x","owner":"Claude"}]})", {"an item has no owner"}},
        {R"({"type":"release","id":"w","steps":[{"id":"a","name":"A","state":"done"}]})", {"release needs a version"}},
        {R"({"type":"release","id":"w","version":"1","steps":[{"id":"a","name":"A","state":"done"}]})", {"release needs 2–10 steps"}},
        {R"({"type":"release","id":"w","version":"1","steps":[{"id":"a","name":"A","state":"Done"},{"id":"b","name":"B","state":"done"}]})",
         {"a step has an unknown state"}},
        {R"({"type":"scorecard","id":"w","period":"May","kpis":[{"id":"k","label":"K","missing":"no data yet"}]})", {}},
        {R"({"type":"scorecard","id":"w","period":"May","kpis":[{"id":"k","label":"K","value":"3"}]})", {"a number has no value"}},
        {R"({"type":"inbox","id":"w","rows":[{"id":"1","from":"a","subject":"s","proposal":"reply","draft":{"to":"t","subject":"s"}},{"id":"2","from":"a","subject":"s","proposal":"archive"}]})",
         {"a row has an unknown proposal"}},
        {R"({"type":"inbox","id":"w","rows":[{"id":"1","from":"a","subject":"s","proposal":"reply","draft":{"to":"t","subject":"s"}}]})",
         {"a reply has no draft"}},
    };
    for (const auto& c : cases) EXPECT_EQ(widget(c.json)->problems(), c.problems) << c.json;
}

TEST(WidgetV2Tests, BodiesReadLeniently) {
    const auto status = widget(R"({"type":"topic_status","id":"w","left":[{"id":"a","what":"x","owner":"you"},{"id":"b","what":"y"},{"id":"c","what":"z","owner":"claude","after":1}],"done":[" ",{"what":"x"},3,"y"]})");
    const auto& body = std::get<WidgetV2::TopicStatus>(status->body);
    ASSERT_EQ(body.left.size(), 2u);
    EXPECT_EQ(body.left[1].id, "c");
    EXPECT_FALSE(body.left[1].after);
    EXPECT_EQ(body.done, (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(status->asksHim());

    const auto card = widget(R"({"type":"scorecard","id":"w","kpis":[{"id":"k","label":"K","series":[1,"2",3]}],"connect":{"label":"Log in"}})");
    const auto& scorecard = std::get<WidgetV2::Scorecard>(card->body);
    EXPECT_EQ(scorecard.kpis[0].series, (std::vector<double>{1, 3}));
    EXPECT_EQ(scorecard.kpis[0].unit, "count");
    EXPECT_FALSE(scorecard.connect);
    EXPECT_FALSE(card->asksHim());

    const auto release = widget(R"({"type":"release","id":"w","steps":[{"id":"a","name":"A","state":"x","mins":12.7,"sign":"true"}]})");
    EXPECT_EQ(std::get<WidgetV2::Release>(release->body).steps[0].mins, 12);
    EXPECT_FALSE(std::get<WidgetV2::Release>(release->body).steps[0].sign);
    EXPECT_EQ(release->displayName(), "");
}

TEST(WidgetV2Tests, NumbersAndMoney) {
    struct Case {
        std::optional<double> value;
        const char* unit;
        std::optional<std::string> currency;
        const char* text;
    };
    const std::vector<Case> cases{
        {std::nullopt, "count", std::nullopt, "–"}, {12.34, "percent", std::nullopt, "12.3%"},
        {5, "pts", std::nullopt, "5 pts"},          {1234, "count", std::nullopt, "1.2K"},
        {1250, "count", std::nullopt, "1.3K"},      {999949, "count", std::nullopt, "999.9K"},
        {999950, "count", std::nullopt, "1M"},      {-1500000, "count", std::nullopt, "-1.5M"},
        {2500000000, "count", std::nullopt, "2.5B"}, {1234, "visits", std::nullopt, "1.2K visits"},
        {25000, "money", "EUR", "€25K"},            {-25000, "money", std::nullopt, "-$25K"},
        {25000, "money", "usd", "usd 25K"},         {9999.99, "money", std::nullopt, "$9,999.99"},
    };
    for (const auto& c : cases) EXPECT_EQ(WidgetNumber::format(c.value, c.unit, c.currency), c.text) << c.text;
    EXPECT_EQ(WidgetMoney::format(-0.001, "USD"), "$0.00");
    EXPECT_EQ(WidgetMoney::format(999.999, "EUR"), "€1,000.00");
    EXPECT_EQ(WidgetMoney::format(1000000, "CHF"), "CHF 1,000,000.00");
    EXPECT_EQ(WidgetMoney::format(-12, "USD"), "-$12.00");

    WidgetV2::Kpi kpi;
    kpi.delta = 4.25;
    EXPECT_EQ(WidgetNumber::delta(kpi), "+4.3%");
    kpi.delta = -20000;
    kpi.deltaUnit = "abs";
    kpi.unit = "money";
    kpi.currency = "GBP";
    EXPECT_EQ(WidgetNumber::delta(kpi), "-£20K");
}

TEST(WidgetV2Tests, TextsAndFingerprints) {
    const auto inbox = widget(
        R"({"type":"inbox","id":"w","account":"me@x","rows":[{"id":"1","from":"Ann","subject":"Hi","proposal":"reply","draft":{"to":"ann","subject":"Re","body":" Yes \n"}},{"id":"2","from":"Bo","at":"9:00","subject":"Ad","proposal":"skip","detail":"spam"}]})");
    EXPECT_EQ(WidgetV2Text::text(*inbox),
              "**Inbox · 2 new**\n1. Ann — Hi · Reply\n2. Bo · 9:00 — Ad · Skip: spam\n\n"
              "Reply \"do all\" to send the 1 reply (you sign each email in full), or name the rows to change.");
    EXPECT_EQ(WidgetV2Rev::string(*inbox), "1:reply::From: me@x\nTo: ann\nSubject: Re\n\nYes;2:skip::");

    const auto release = widget(
        R"({"type":"release","id":"w","title":"App","version":"2.0","steps":[{"id":"a","name":"Build","state":"done","mins":3},{"id":"b","name":"Ship","state":"waiting","detail":"store"}],"channels":[{"name":"beta","state":"live"}]})");
    EXPECT_EQ(WidgetV2Text::text(*release),
              "**App · 2.0**\n1 of 2 done\n1. Build · done · 3 min\n2. Ship · needs your OK — store\n- beta: live");
    EXPECT_EQ(WidgetV2Rev::string(*release), "a:done:0,b:waiting:0");

    const auto card = widget(
        R"({"type":"scorecard","id":"w","period":"May","kpis":[{"id":"k","label":"Sales","value":11,"target":10,"delta":-2},{"id":"m","label":"Gone"}]})");
    EXPECT_EQ(WidgetV2Text::text(*card), "**Scorecard · May**\n- Sales: 11 · -2% (worse) · target 10 (met)\n- Gone: –");
    EXPECT_EQ(WidgetV2Rev::string(*card), "");
}
