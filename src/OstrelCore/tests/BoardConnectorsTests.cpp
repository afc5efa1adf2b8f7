#include "OstrelCore/BoardConnectors.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using platform::Json;
using TestSupport::at;

BoardConnector connector(const std::string& name, const std::string& state) {
    return BoardConnector{name, name, "envelope", state, "d", std::nullopt};
}

std::vector<std::string> namesOf(const std::vector<BoardConnector>& list) {
    std::vector<std::string> names;
    for (const auto& c : list) names.push_back(c.name);
    return names;
}

TEST(BoardConnectorsTest, AttentionOrderAndFilters) {
    const BoardConnectors block{std::nullopt,
                                {connector("Zeta", "broken"), connector("Alpha", "notSetUp"), connector("Beta", "broken"),
                                 connector("Gamma", "needsSignIn"), connector("Mail", "working"),
                                 connector("Drive", "notChecked"), connector("Odd", "sleeping")}};
    EXPECT_EQ(namesOf(block.needsAttention()), (std::vector<std::string>{"Beta", "Zeta", "Gamma", "Alpha"}));
    EXPECT_EQ(namesOf(block.working()), (std::vector<std::string>{"Mail"}));
    EXPECT_EQ(namesOf(block.notChecked()), (std::vector<std::string>{"Drive"}));
    EXPECT_TRUE(block.hasFault());
    EXPECT_EQ(block.summary(), "2 broken · 1 needs sign-in · 1 not set up · 1 not checked · 1 working");
    EXPECT_EQ(connector("Odd", "sleeping").stateLabel(), "Not checked");
    EXPECT_EQ(connector("x", "needsSignIn").stateLabel(), "Needs sign-in");
}

TEST(BoardConnectorsTest, NotSetUpAloneIsNoFault) {
    const BoardConnectors block{std::nullopt, {connector("A", "notSetUp")}};
    EXPECT_FALSE(block.hasFault());
    EXPECT_EQ(namesOf(block.needsAttention()), (std::vector<std::string>{"A"}));
    const BoardConnectors empty{std::nullopt, {}};
    EXPECT_EQ(empty.summary(), "Nothing to check yet");
    EXPECT_FALSE(empty.hasFault());
    EXPECT_EQ(BoardConnectors({std::nullopt, {connector("Odd", "sleeping")}}).summary(), "Nothing to check yet");
}

TEST(BoardConnectorsTest, DecodingIsStrict) {
    const auto good = Json::parse(R"({"checkedAt": "2025-01-31T09:00:00Z", "items": [
        {"id": "mail", "name": "Mail", "symbol": "envelope", "state": "working", "detail": "ok"}]})");
    const auto block = BoardConnectors::fromJson(good);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->items.size(), 1u);
    auto missingDetail = good;
    missingDetail["items"][0].erase("detail");
    EXPECT_FALSE(BoardConnectors::fromJson(missingDetail));
    EXPECT_FALSE(BoardConnectors::fromJson(Json::parse(R"({"checkedAt": "x"})")));
}

TEST(BoardConnectorsTest, Ago) {
    const auto now = at("2025-01-31T12:00:00Z");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2025-01-31T11:59:01Z", "just now"},     {"2025-01-31T11:59:00Z", "1 min ago"},
        {"2025-01-31T11:00:01Z", "59 min ago"},   {"2025-01-31T11:00:00Z", "1 h ago"},
        {"2025-01-30T12:00:00Z", "1 d ago"},      {"2025-01-31T13:00:00Z", "just now"},
        {"2025-01-31T11:00:00.000Z", "1 h ago"},  {"yesterday", "not checked yet"},
    };
    for (const auto& [stamp, text] : cases) EXPECT_EQ(BoardConnectors::ago(stamp, now), text) << stamp;
    EXPECT_EQ(BoardConnectors::ago(std::nullopt, now), "not checked yet");
}

}  // namespace
}  // namespace OstrelCore
