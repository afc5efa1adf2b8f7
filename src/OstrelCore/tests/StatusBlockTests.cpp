#include "OstrelCore/StatusBlock.h"

#include "OstrelCore/ISO8601.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace OstrelCore {
namespace {

using platform::Json;
using State = StatusBlock::State;

std::optional<StatusBlock> read(const std::string& text) { return StatusBlock::fromJson(JSONValue(Json::parse(text))); }

Json validPart(const std::string& id) {
    return Json{{"id", id}, {"title", "T" + id}, {"last", "news " + id}, {"state", "working"}};
}

StatusBlock::Part part(std::string id, State state, std::optional<std::string> after = std::nullopt,
                       std::vector<StatusBlock::Update> updates = {}) {
    return {id, "Title " + id, state, "last " + id, std::nullopt, std::move(after), std::move(updates)};
}

platform::TimePoint at(const char* stamp) { return *ISO8601::date(stamp); }

TEST(StatusBlock, ReadsEveryFieldTrimmed) {
    const auto block = read(R"({"kind": "status", "closing": "  Back soon \n",
      "parts": [{"id": " p1 ", "title": "\tBuild", "last": "compiling\n", "state": " done ",
                 "at": "2025-03-01T10:00:00.500Z", "after": " you ", "extra": 1,
                 "updates": [{"text": " first ", "at": "2025-03-01T09:00:00Z"}, {"text": "second"}]}]})");
    ASSERT_TRUE(block);
    const StatusBlock expected{
        {{"p1", "Build", State::Done, "compiling", at("2025-03-01T10:00:00.500Z"), "you",
          {{"first", at("2025-03-01T09:00:00Z")}, {"second", std::nullopt}}}},
        "Back soon"};
    EXPECT_EQ(*block, expected);
}

TEST(StatusBlock, RefusesWithoutReadableParts) {
    Json nineth = Json::object();
    nineth["parts"] = Json::array();
    for (int i = 0; i < 8; ++i) nineth["parts"].push_back(Json{{"id", "x"}});
    nineth["parts"].push_back(validPart("ok"));
    const std::vector<std::string> refused = {
        R"([])", R"("parts")", R"({})", R"({"parts": {}})", R"({"parts": []})", R"({"parts": [{}, 3, "x"]})",
        R"({"parts": [{"id": "a", "title": "t", "last": "l", "state": "Working"}]})",
        nineth.dump(),
    };
    for (const auto& text : refused) EXPECT_FALSE(read(text)) << text;
}

TEST(StatusBlock, DropsBadPartsOneByOne) {
    struct Case {
        const char* what;
        Json change;  // merged over a valid part
        bool kept;
    };
    const std::vector<Case> cases = {
        {"capital state", {{"state", "Working"}}, false},
        {"unknown state", {{"state", "busy"}}, false},
        {"state with spaces", {{"state", "  done "}}, true},
        {"state not a string", {{"state", 1}}, false},
        {"empty last", {{"last", "  "}}, false},
        {"missing title", {{"title", nullptr}}, false},
        {"id a number", {{"id", 7}}, false},
        {"after only spaces", {{"after", "   "}}, true},
        {"unparseable at", {{"at", "yesterday"}}, true},
        {"at a number", {{"at", 5}}, true},
    };
    for (const auto& c : cases) {
        Json changed = validPart("b");
        for (const auto& [key, value] : c.change.items()) {
            if (value.is_null()) changed.erase(key);
            else changed[key] = value;
        }
        const Json root{{"parts", Json::array({validPart("a"), changed})}};
        const auto block = StatusBlock::fromJson(JSONValue(root));
        ASSERT_TRUE(block) << c.what;
        EXPECT_EQ(block->parts.size(), c.kept ? 2u : 1u) << c.what;
        if (c.kept) {
            EXPECT_FALSE(block->parts[1].after) << c.what;
            EXPECT_FALSE(block->parts[1].at) << c.what;
        }
    }
}

TEST(StatusBlock, KeepsAtMostEightPartsAndFiveUpdates) {
    Json root{{"parts", Json::array()}, {"closing", " "}};
    for (int i = 0; i < 10; ++i) root["parts"].push_back(validPart(std::to_string(i)));
    Json updates = Json::array({{{"text", ""}}, {{"text", "u1"}, {"at", "nonsense"}}});
    for (int i = 2; i < 7; ++i) updates.push_back({{"text", "u" + std::to_string(i)}});
    root["parts"][0]["updates"] = updates;
    const auto block = StatusBlock::fromJson(JSONValue(root));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->parts.size(), StatusBlock::maxParts);
    EXPECT_EQ(block->parts.back().id, "7");
    EXPECT_FALSE(block->closing);
    // Only the first five elements are looked at, and the empty one among them is dropped.
    const std::vector<StatusBlock::Update> expected = {{"u1", std::nullopt}, {"u2", std::nullopt},
                                                       {"u3", std::nullopt}, {"u4", std::nullopt}};
    EXPECT_EQ(block->parts[0].updates, expected);
}

TEST(StatusBlock, StatesRoundTripTheirRawTexts) {
    const std::vector<std::string> raw = {"working", "yours", "waiting", "done", "failed"};
    ASSERT_EQ(StatusBlock::allStates.size(), raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        EXPECT_EQ(toString(StatusBlock::allStates[i]), raw[i]);
        EXPECT_EQ(statusStateFromString(raw[i]), StatusBlock::allStates[i]);
    }
}

TEST(StatusBlock, DependentPartSitsBelowTheOneItWaitsAfter) {
    const StatusBlock block{{part("A", State::Working), part("B", State::Waiting, "A"), part("C", State::Done)},
                            std::nullopt};
    const std::vector<StatusBlock::Row> rows = {{block.parts[0], false}, {block.parts[1], true}, {block.parts[2], false}};
    EXPECT_EQ(block.rows(), rows);
    EXPECT_EQ(block.text(), "- ◌ **Title A** — last A\n"
                            "   - ○ **Title B** — last B (after Title A)\n"
                            "- ✓ **Title C** — last C");
}

TEST(StatusBlock, DependentsFollowInBlockOrderAfterTheirTarget) {
    const StatusBlock block{{part("X", State::Waiting, "B"), part("A", State::Failed), part("B", State::Yours),
                             part("Y", State::Waiting, "B"), part("S", State::Waiting, "S")},
                            "All good"};
    std::vector<std::pair<std::string, bool>> order;
    for (const auto& row : block.rows()) order.emplace_back(row.part.id, row.dependent);
    const std::vector<std::pair<std::string, bool>> expected = {
        {"A", false}, {"B", false}, {"X", true}, {"Y", true}, {"S", false}};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(block.text(), "- ✕ **Title A** — last A\n"
                            "- ◉ **Title B** — last B\n"
                            "   - ○ **Title X** — last X (after Title B)\n"
                            "   - ○ **Title Y** — last Y (after Title B)\n"
                            "- ○ **Title S** — last S (after Title S)\n"
                            "\n"
                            "All good");
}

TEST(StatusBlock, LabelsOpeningAndPlaceOfWaitingParts) {
    const std::vector<StatusBlock::Update> updates = {{"u", std::nullopt}};
    struct Case {
        const char* what;
        StatusBlock::Part part;
        bool waits;
        std::optional<std::string> label;
        bool opens;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"waits for the person", part("P", State::Waiting, "you", updates), true, "after your OK", false,
         "- ○ **Title P** — last P (after your OK)"},
        {"waits after an unknown part", part("P", State::Waiting, "nobody", updates), true, std::nullopt, false,
         "- ○ **Title P** — last P"},
        {"working with an after", part("P", State::Working, "A", updates), false, std::nullopt, true,
         "- ◌ **Title P** — last P"},
        {"waiting without an after", part("P", State::Waiting), false, std::nullopt, false, "- ○ **Title P** — last P"},
    };
    for (const auto& c : cases) {
        const StatusBlock block{{part("A", State::Done), c.part}, std::nullopt};
        EXPECT_EQ(StatusBlock::waits(c.part), c.waits) << c.what;
        EXPECT_EQ(block.afterLabel(c.part), c.label) << c.what;
        EXPECT_EQ(StatusBlock::opens(c.part), c.opens) << c.what;
        const auto rows = block.rows();
        ASSERT_EQ(rows.size(), 2u) << c.what;
        EXPECT_EQ(rows[1], (StatusBlock::Row{c.part, false})) << c.what;
        EXPECT_EQ(block.text(), "- ✓ **Title A** — last A\n" + c.line) << c.what;
    }
}

TEST(StatusBlock, OlderStatusMessagesAreReplacedAtTheNearestNewerTime) {
    const auto t1 = at("2025-03-01T10:00:00Z");
    const auto t3 = at("2025-03-01T12:00:00Z");
    const auto t4 = at("2025-03-01T13:00:00Z");
    using Message = StatusBlock::ThreadMessage;
    const std::vector<Message> timed = {
        {"1", t1, true}, {"2", t4, false}, {"3", t3, true}, {"4", t4, true}, {"5", std::nullopt, false}};
    const std::map<std::string, platform::TimePoint> expected = {{"3", t4}, {"1", t3}};
    EXPECT_EQ(StatusBlock::replacedBy(timed), expected);

    std::vector<Message> untimedNewest = timed;
    untimedNewest[3].at = std::nullopt;
    const std::map<std::string, platform::TimePoint> fallback = {{"3", platform::distantPast()}, {"1", t3}};
    EXPECT_EQ(StatusBlock::replacedBy(untimedNewest), fallback);

    EXPECT_TRUE(StatusBlock::replacedBy({{"1", t1, true}, {"2", t3, false}}).empty());
    EXPECT_TRUE(StatusBlock::replacedBy({}).empty());
}

}  // namespace
}  // namespace OstrelCore
