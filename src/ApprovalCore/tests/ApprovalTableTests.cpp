#include "ApprovalCore/ApprovalTable.h"

#include <gtest/gtest.h>

#include <unordered_set>

using ApprovalCore::ApprovalTable;
using ApprovalCore::ApprovalTableError;
using platform::Json;
using Row = std::vector<std::string>;

namespace {

std::vector<Row> rowsOf(size_t count, size_t width) {
    std::vector<Row> rows;
    for (size_t i = 0; i < count; ++i) rows.push_back(Row(width, "cell " + std::to_string(i)));
    return rows;
}

ApprovalTable costs() {
    return *ApprovalTable::make({"Item", "Cost"}, {{"Hosting", "$20"}, {"Domain", "$12"}}, Row{"Total", "$32"});
}

}  // namespace

TEST(ApprovalTable, BuildsOnlyWithinItsLimits) {
    struct Case {
        const char* name;
        Row headers;
        std::vector<Row> rows;
        std::optional<Row> total;
        bool builds;
    };
    const std::vector<Case> cases = {
        {"one header", {"A"}, rowsOf(1, 1), std::nullopt, false},
        {"two headers", {"A", "B"}, rowsOf(1, 2), std::nullopt, true},
        {"four headers", {"A", "B", "C", "D"}, rowsOf(3, 4), std::nullopt, true},
        {"five headers", {"A", "B", "C", "D", "E"}, rowsOf(1, 5), std::nullopt, false},
        {"no rows", {"A", "B"}, {}, std::nullopt, false},
        {"thirty rows and a total", {"A", "B"}, rowsOf(30, 2), Row{"Total", "$1"}, true},
        {"thirty-one rows", {"A", "B"}, rowsOf(31, 2), std::nullopt, false},
        {"a row one cell too many", {"A", "B"}, {{"x", "y"}, {"x", "y", "z"}}, std::nullopt, false},
        {"a row one cell short", {"A", "B", "C"}, {{"x", "y"}}, std::nullopt, false},
        {"empty cells", {"A", "B"}, {{"", ""}}, std::nullopt, true},
        {"a total too wide", {"A", "B"}, rowsOf(30, 2), Row{"Total", "$1", "extra"}, false},
        {"a total too narrow", {"A", "B"}, rowsOf(1, 2), Row{"$1"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApprovalTable::make(c.headers, c.rows, c.total).has_value(), c.builds) << c.name;
    }
}

TEST(ApprovalTable, EmptyLeadAndTailAreStoredAsAbsentOthersUnchanged) {
    auto empty = ApprovalTable::make({"A", "B"}, rowsOf(1, 2), std::nullopt, "", "");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->lead());
    EXPECT_FALSE(empty->tail());
    EXPECT_EQ(*empty, *ApprovalTable::make({"A", "B"}, rowsOf(1, 2)));

    auto kept = ApprovalTable::make({"A", "B"}, rowsOf(1, 2), std::nullopt, "  Pay these? ", " ok ");
    EXPECT_EQ(kept->lead(), "  Pay these? ");
    EXPECT_EQ(kept->tail(), " ok ");
}

TEST(ApprovalTable, ParseIsLenientAboutOptionalKeysOnly) {
    const Json good = Json::parse(R"({"headers": ["Item", "Cost"], "rows": [["Hosting", "$20"]]})");
    struct Case {
        const char* name;
        Json value;
        bool builds;
        bool hasTotal;
    };
    Json totalNumber = good;
    totalNumber["total"] = 32;
    Json totalGood = good;
    totalGood["total"] = Json::parse(R"(["Total", "$20"])");
    Json rowsOfNumbers = good;
    rowsOfNumbers["rows"] = Json::parse("[1, 2]");
    Json headersText = good;
    headersText["headers"] = "Item";
    Json noRows = good;
    noRows.erase("rows");
    Json tooWideTotal = good;
    tooWideTotal["total"] = Json::parse(R"(["a", "b", "c"])");
    const std::vector<Case> cases = {
        {"good", good, true, false},
        {"total is a number", totalNumber, true, false},
        {"total given", totalGood, true, true},
        {"rows of numbers", rowsOfNumbers, false, false},
        {"headers is a text", headersText, false, false},
        {"rows missing", noRows, false, false},
        {"total too wide", tooWideTotal, false, false},
        {"absent", Json(), false, false},
        {"a list", Json::array({good}), false, false},
        {"a text", Json("table"), false, false},
    };
    for (const auto& c : cases) {
        auto table = ApprovalTable::parse(c.value);
        EXPECT_EQ(table.has_value(), c.builds) << c.name;
        if (table) {
            EXPECT_EQ(table->total().has_value(), c.hasTotal) << c.name;
        }
    }

    Json otherTypes = good;
    otherTypes["lead"] = 5;
    otherTypes["tail"] = Json::array();
    auto table = ApprovalTable::parse(otherTypes);
    ASSERT_TRUE(table);
    EXPECT_FALSE(table->lead());
    EXPECT_FALSE(table->tail());
}

TEST(ApprovalTable, DecodingIsStrictAndSaysBadApprovalTableForLimits) {
    const Json good = Json::parse(R"({"headers": ["Item", "Cost"], "rows": [["Hosting", "$20"]], "lead": "Pay?"})");
    EXPECT_NO_THROW(ApprovalTable::decode(good));

    Json totalNumber = good;
    totalNumber["total"] = 32;
    EXPECT_THROW(ApprovalTable::decode(totalNumber), ApprovalTableError);
    EXPECT_FALSE(ApprovalTable::fromJson(totalNumber));

    Json noHeaders = good;
    noHeaders.erase("headers");
    EXPECT_THROW(ApprovalTable::decode(noHeaders), ApprovalTableError);

    Json nullTail = good;
    nullTail["tail"] = nullptr;
    EXPECT_NO_THROW(ApprovalTable::decode(nullTail));

    Json oneHeader = good;
    oneHeader["headers"] = Json::parse(R"(["Item"])");
    try {
        ApprovalTable::decode(oneHeader);
        FAIL() << "a one-column table decoded";
    } catch (const ApprovalTableError& error) {
        EXPECT_STREQ(error.what(), "bad approval table");
    }
}

TEST(ApprovalTable, EncodingWritesOptionalKeysOnlyWhenPresentAndRoundTrips) {
    auto plain = *ApprovalTable::make({"A", "B"}, {{"1", "2"}});
    EXPECT_EQ(plain.toJson(), Json::parse(R"({"headers": ["A", "B"], "rows": [["1", "2"]]})"));

    auto full = *ApprovalTable::make({"A", "B"}, {{"1", "2"}}, Row{"T", "3"}, "before", "after");
    const Json encoded = full.toJson();
    EXPECT_EQ(encoded["total"], Json::parse(R"(["T", "3"])"));
    EXPECT_EQ(encoded["lead"], "before");
    EXPECT_EQ(encoded["tail"], "after");
    EXPECT_EQ(ApprovalTable::decode(encoded), full);
    EXPECT_EQ(ApprovalTable::parse(encoded), full);
}

TEST(ApprovalTable, EqualityAndHashCoverEveryField) {
    const auto base = *ApprovalTable::make({"A", "B"}, {{"1", "2"}}, Row{"T", "3"}, "lead", "tail");
    const std::vector<ApprovalTable> others = {
        *ApprovalTable::make({"A", "C"}, {{"1", "2"}}, Row{"T", "3"}, "lead", "tail"),
        *ApprovalTable::make({"A", "B"}, {{"1", "9"}}, Row{"T", "3"}, "lead", "tail"),
        *ApprovalTable::make({"A", "B"}, {{"1", "2"}}, std::nullopt, "lead", "tail"),
        *ApprovalTable::make({"A", "B"}, {{"1", "2"}}, Row{"T", "3"}, std::nullopt, "tail"),
        *ApprovalTable::make({"A", "B"}, {{"1", "2"}}, Row{"T", "3"}, "lead", std::nullopt),
        *ApprovalTable::make({"A", "B"}, {{"1", "2"}}, Row{"T", "3"}, "tail", "lead"),
    };
    std::unordered_set<ApprovalTable> set = {base};
    for (const auto& other : others) {
        EXPECT_NE(base, other);
        set.insert(other);
    }
    EXPECT_EQ(set.size(), others.size() + 1);
    EXPECT_EQ(std::hash<ApprovalTable>{}(base),
              std::hash<ApprovalTable>{}(*ApprovalTable::make({"A", "B"}, {{"1", "2"}}, Row{"T", "3"}, "lead", "tail")));
}

TEST(ApprovalTable, SpokenReadsRowsThenTheTotalsLastCell) {
    EXPECT_EQ(costs().spoken(), "Hosting, $20. Domain, $12. Total $32");

    auto gap = *ApprovalTable::make({"Item", "Cost", "Note"}, {{"Hosting", "", "monthly"}, {"Domain", "", ""}});
    EXPECT_EQ(gap.spoken(), "Hosting, monthly. Domain");

    auto noTotal = *ApprovalTable::make({"Item", "Cost"}, {{"Hosting", "$20"}});
    EXPECT_EQ(noTotal.spoken(), "Hosting, $20");
}

TEST(ApprovalTable, LeadUsesTheTablesOwnLeadWhenThereIsATable) {
    const auto withLead = *ApprovalTable::make({"A", "B"}, {{"1", "2"}}, std::nullopt, "Pay these?");
    const auto withoutLead = *ApprovalTable::make({"A", "B"}, {{"1", "2"}});
    EXPECT_EQ(ApprovalTable::lead("Pay?", withLead), "Pay these?");
    EXPECT_EQ(ApprovalTable::lead("Pay?", withoutLead), std::nullopt);
    EXPECT_EQ(ApprovalTable::lead("Pay?", std::nullopt), "Pay?");
    EXPECT_EQ(ApprovalTable::lead("", std::nullopt), std::nullopt);
    EXPECT_EQ(ApprovalTable::lead(std::nullopt, std::nullopt), std::nullopt);
}

TEST(ApprovalTable, QuestionIsLeftOutWhenItOnlyRepeatsTheText) {
    struct Case {
        std::optional<std::string> question;
        std::string text;
        std::optional<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"Deploy the site?", "deploy the site", std::nullopt},
        {"Deploy the site now?", "deploy the site", "Deploy the site now?"},
        {"  ¿Deploy the site…\n", "DEPLOY THE SITE.", std::nullopt},
        {"Déployer ?", "déployer", std::nullopt},
        {"Deploy the site", "Deploy the-site", "Deploy the site"},
        {"", "deploy", std::nullopt},
        {std::nullopt, "deploy", std::nullopt},
        {"Deploy?", "", "Deploy?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApprovalTable::question(c.question, c.text), c.shown) << c.question.value_or("(absent)");
    }
}
