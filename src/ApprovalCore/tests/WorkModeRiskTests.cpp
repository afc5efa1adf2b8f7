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

}  // namespace
}  // namespace ApprovalCore
