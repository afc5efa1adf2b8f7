#include "ApprovalCore/WorkModeRisk.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace ApprovalCore {
namespace {

using Category = WorkModeRisk::Category;
using platform::Json;

const std::set<Category> none;
const std::set<Category> money = {Category::money};
const std::set<Category> claims = {Category::claims};
const std::set<Category> both = {Category::money, Category::claims};

TEST(WorkModeRiskTest, JsonRoundTripAndKeys) {
    const WorkModeRisk full{1, "money", {"money", "claims"}};
    EXPECT_EQ(full.toJson(), Json({{"v", 1}, {"declared", "money"}, {"classified", {"money", "claims"}}}));
    EXPECT_EQ(WorkModeRisk::fromJson(full.toJson()), full);

    const WorkModeRisk bare{1, std::nullopt, {}};
    EXPECT_EQ(bare.toJson(), Json({{"v", 1}, {"classified", Json::array()}}));
    EXPECT_EQ(WorkModeRisk::fromJson(bare.toJson()), bare);
    EXPECT_EQ(WorkModeRisk::fromJson(Json{{"v", 1}, {"declared", nullptr}, {"classified", Json::array()}}), bare);
    EXPECT_EQ(WorkModeRisk::fromJson(Json{{"v", 2.0}, {"classified", {"x"}}, {"extra", true}}),
              (WorkModeRisk{2, std::nullopt, {"x"}}));
}

TEST(WorkModeRiskTest, JsonDecodingRefusesMissingOrMistypedFields) {
    const std::vector<Json> bad = {
        Json{{"classified", Json::array()}},
        Json{{"v", 1}},
        Json{{"v", "1"}, {"classified", Json::array()}},
        Json{{"v", 1.5}, {"classified", Json::array()}},
        Json{{"v", 1}, {"classified", "money"}},
        Json{{"v", 1}, {"classified", {"money", 3}}},
        Json{{"v", 1}, {"declared", 7}, {"classified", Json::array()}},
        Json::array(),
        Json("risk"),
    };
    for (const Json& json : bad) EXPECT_FALSE(WorkModeRisk::fromJson(json)) << json.dump();
}

TEST(WorkModeRiskTest, CategoryRawValues) {
    EXPECT_EQ(toString(Category::money), "money");
    EXPECT_EQ(toString(Category::claims), "claims");
    EXPECT_EQ(categoryFromString("money"), Category::money);
    EXPECT_EQ(categoryFromString("claims"), Category::claims);
    EXPECT_EQ(categoryFromString("Money"), std::nullopt);
    EXPECT_EQ(categoryFromString("other"), std::nullopt);
}

TEST(WorkModeRiskTest, HashCoversAllFields) {
    std::unordered_set<WorkModeRisk> risks = {
        {1, std::nullopt, {}}, {1, "other", {}}, {1, std::nullopt, {"money"}}, {2, std::nullopt, {}}};
    EXPECT_EQ(risks.size(), 4u);
    EXPECT_TRUE(risks.count({1, "other", {}}));
    EXPECT_FALSE(risks.count({1, "money", {}}));
}

TEST(WorkModeRiskTest, Normalized) {
    struct Case {
        std::string text;
        std::string normalized;
    };
    const std::vector<Case> cases = {
        {"sendPayment_now", "send Payment now"},
        {"o'clock", "oclock"},
        {"say \"hi\" `x` a\\b", "say hi x ab"},
        {"HTTPServer", "HTTPServer"},
        {"v2Refund", "v2 Refund"},
        {"aBcD", "a Bc D"},
        {"snake_case_words", "snake case words"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(WorkModeRisk::normalized(c.text), c.normalized) << c.text;
}

TEST(WorkModeRiskTest, Categories) {
    struct Case {
        std::string text;
        std::set<Category> found;
    };
    const std::vector<Case> cases = {
        // words hidden in camel and snake case, and words that only look alike
        {"sendPayment", money},
        {"send_payment", money},
        {"display", none},
        {"prepaid", none},
        {"node scripts/payroll.js", money},
        {"PAYOUTS", money},
        // identifiers that need their underscore, and keys
        {"pi_3Nabc123", money},
        {"pi_3Nab", none},
        {"sk_live_", money},
        {"rk_test_abc", money},
        // amounts and currencies
        {"$5", money},
        {"$ 5", money},
        {"5 €", money},
        {"£20", money},
        {"12.50 usd", money},
        {"usd", money},
        {"EUR", money},
        {"mxn", money},
        {"gbp", money},
        {"cad", money},
        {"aud", money},
        {"jpy", none},
        {"cop", none},
        {"ars", none},
        {"brl", none},
        {"clp", none},
        {"12 jpy", money},
        {"12brl", money},
        // Spanish words
        {"pagada", money},
        {"cobrada", money},
        {"pagaré", money},
        {"devolución", money},
        {"dólares", money},
        // claims
        {"claim.md", claims},
        {"claim md", claims},
        {"claim . md", claims},
        {"837p", claims},
        {"835", claims},
        {"97810", claims},
        {"978100", none},
        {"CMS-1500", claims},
        {"cms1500", claims},
        {"explanation of benefits", claims},
        {"resubmit the batch", claims},
        {"reclamación", claims},
        {"Office Ally", claims},
        {"icd-10", claims},
        {"checkClaimEra", claims},
        // both, and neither
        {"refund the claim", both},
        {"git status", none},
        {"npm run build && ls -la", none},
        {"", none},
    };
    for (const Case& c : cases) EXPECT_EQ(WorkModeRisk::categories(c.text), c.found) << c.text;
}

TEST(WorkModeRiskTest, CategoriesSearchTheRawAndTheNormalisedText) {
    // The camel-case split only exists in the normalised form, the underscore only in the raw one.
    EXPECT_EQ(WorkModeRisk::categories("makeInvoice"), money);
    EXPECT_EQ(WorkModeRisk::categories("ch_1AbCdEf"), money);
    // Quotes inside a word do not hide it.
    EXPECT_EQ(WorkModeRisk::categories("re'fund"), money);
    EXPECT_EQ(WorkModeRisk::categories("cl\"aim"), claims);
}

TEST(WorkModeRiskTest, EvasionReason) {
    const std::vector<WorkModeAllowRule> listed = {WorkModeAllowRule::make("tools/report.py", "/w/tools/report.py", "00")};
    const std::string hides = ", which can hide what runs. It needs your touch.";
    const std::string script = "This request runs a script whose contents Work mode can’t see. It needs your touch.";
    struct Case {
        std::string text;
        bool withRule;
        std::optional<std::string> reason;
    };
    const std::vector<Case> cases = {
        {"echo a\\b `date`", false, "This request has a backslash" + hides},
        {"echo '' x", false, "This request has an empty quote pair" + hides},
        {"echo \"\"", false, "This request has an empty quote pair" + hides},
        {"echo $(id)", false, "This request has a $( or ${ substitution" + hides},
        {"echo ${HOME}", false, "This request has a $( or ${ substitution" + hides},
        {"echo `id`", false, "This request has a backtick" + hides},
        {"ls src/*.txt", false, "This request has a glob" + hides},
        {"ls [ab].txt", false, "This request has a glob" + hides},
        {"ls *.txt", false, std::nullopt},
        {"EVAL x", false, "This request has eval or exec" + hides},
        {"find . -exec rm", false, "This request has eval or exec" + hides},
        {"python3 -c print(1)", false, "This request has an inline-code flag (-e / -c)" + hides},
        {"node --print 1", false, "This request has an inline-code flag (-e / -c)" + hides},
        {"python3 tools/report.py", false, script},
        {"python3 tools/report.py", true, std::nullopt},
        {"Python3 tools/report.py --fast", true, std::nullopt},
        {"python3 tools/Report.py", true, script},
        {"cd x;bash run.sh", true, script},
        {"npx prettier", true, script},
        {"bash -x run.sh", true, std::nullopt},
        {"ls -la", false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WorkModeRisk::evasionReason(c.text, c.withRule ? listed : std::vector<WorkModeAllowRule>{}), c.reason)
            << c.text;
    }
}

TEST(WorkModeRiskTest, ShapeReason) {
    const auto request = [](int v, std::optional<std::string> details) {
        return SignedApprovalRequest::make(v, "npm test", std::nullopt, "n", "a", "b", std::move(details));
    };
    struct Case {
        std::optional<SignedApprovalRequest> request;
        bool hasChoices, hasWidget, touchOnly;
        std::optional<std::string> reason;
    };
    const std::vector<Case> cases = {
        {std::nullopt, false, false, false, "Only signed requests can be approved by Work mode."},
        {request(2, std::nullopt), true, true, true, "Agents’ and remote requests always need your touch."},
        {request(3, std::nullopt), false, false, false, "Agents’ and remote requests always need your touch."},
        {request(1, "Command, exactly as it will run:\nnpm test"), true, false, false,
         "Agents’ commands always need your touch."},
        {request(1, "Command, exactly as it will run:\nnpm test "), false, false, false, std::nullopt},
        {request(1, std::nullopt), true, true, false, "This card asks you to choose. It needs your touch."},
        {request(1, std::nullopt), false, true, true, "This card signs in place. It needs your touch."},
        {request(1, std::nullopt), false, false, true, "This request asks for your touch."},
        {request(1, "run the tests"), false, false, false, std::nullopt},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(WorkModeRisk::shapeReason(c.request, c.hasChoices, c.hasWidget, c.touchOnly), c.reason) << i;
    }
}

TEST(WorkModeRiskTest, ManualReason) {
    const std::string money = "Money always needs your touch.";
    const std::string claims = "Claims always need your touch.";
    const std::string unknown = "This request’s category isn’t known. It needs your touch.";
    const std::string older = "This request has no risk check (asked by an older Quellit). It needs your touch.";
    const auto plainTable = ApprovalTable::make({"Item", "Count"}, {{"boxes", "3"}});
    const auto totalTable = ApprovalTable::make({"Item", "Count"}, {{"boxes", "3"}}, std::vector<std::string>{"", ""});
    const auto tableWithTail = ApprovalTable::make({"Item", "Count"}, {{"boxes", "3"}}, std::nullopt, "Boxes", "then `id`");
    const auto refundCell = ApprovalTable::make({"Item", "Count"}, {{"refund", "3"}});
    ASSERT_TRUE(plainTable && totalTable && tableWithTail && refundCell);
    using Texts = std::vector<std::optional<std::string>>;

    struct Case {
        std::string name;
        std::optional<WorkModeRisk> risk;
        Texts texts;
        std::optional<ApprovalTable> table;
        std::optional<std::string> reason;
    };
    const WorkModeRisk clean{1, std::nullopt, {}};
    const std::vector<Case> cases = {
        {"no record", std::nullopt, {"npm test"}, std::nullopt, older},
        {"version 2", WorkModeRisk{2, std::nullopt, {}}, {"npm test"}, std::nullopt, older},
        {"declared money", WorkModeRisk{1, "money", {}}, {"npm test"}, std::nullopt, money},
        {"declared claims", WorkModeRisk{1, "claims", {}}, {"npm test"}, std::nullopt, claims},
        {"declared Money", WorkModeRisk{1, "Money", {}}, {"npm test"}, std::nullopt, unknown},
        {"declared other lets texts speak", WorkModeRisk{1, "other", {}}, {"pay the bill"}, std::nullopt, money},
        {"classified claims then money", WorkModeRisk{1, "other", {"claims", "money"}}, {}, std::nullopt, money},
        {"classified claims", WorkModeRisk{1, std::nullopt, {"claims"}}, {}, std::nullopt, claims},
        {"classified other", WorkModeRisk{1, std::nullopt, {"other"}}, {}, std::nullopt, unknown},
        {"table total", clean, {"count boxes"}, totalTable, money},
        {"table cell", clean, {"count boxes"}, refundCell, money},
        {"table tail screened", clean, {"count boxes"}, tableWithTail, "This request has a backtick, which can hide what runs. It needs your touch."},
        {"plain table", clean, {"count boxes"}, plainTable, std::nullopt},
        {"absent texts skipped", clean, {std::nullopt, "npm test", std::nullopt}, std::nullopt, std::nullopt},
        {"refund and claim", clean, {"refund the claim"}, std::nullopt, money},
        {"claim only", clean, {"check claim.md"}, std::nullopt, claims},
        {"backslash before backtick", clean, {"a\\b `c`"}, std::nullopt, "This request has a backslash, which can hide what runs. It needs your touch."},
        {"unlisted script", clean, {"node build.js"}, std::nullopt, "This request runs a script whose contents Work mode can’t see. It needs your touch."},
    };
    for (const Case& c : cases) EXPECT_EQ(WorkModeRisk::manualReason(c.risk, c.texts, c.table, {}), c.reason) << c.name;
}

}  // namespace
}  // namespace ApprovalCore
