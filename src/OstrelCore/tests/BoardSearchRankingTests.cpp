// Ranking, tiers, snippets and marks of board search.
#include "OstrelCore/BoardSearch.h"
#include "OstrelCore/SearchText.h"
#include "OstrelCore/WordEmbedding.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace OstrelCore {
namespace {

using Kind = SearchDoc::Kind;
using Tier = SearchHit::Tier;
using TestSupport::at;

const platform::TimePoint now = at("2025-06-10T12:00:00Z");

SearchDoc doc(std::string id, std::vector<SearchDoc::Field> fields, bool open = false,
              std::optional<platform::TimePoint> date = std::nullopt) {
    SearchDoc d;
    d.id = std::move(id);
    d.fields = std::move(fields);
    d.open = open;
    d.date = date;
    return d;
}

// The text a range covers in a UTF-8 text whose ranges count UTF-16 units.
std::string covered(const std::string& text, TextRange range) {
    const std::u16string units = SearchText::utf16(text);
    return SearchText::utf8(std::u16string_view(units).substr(static_cast<std::size_t>(range.location),
                                                               static_cast<std::size_t>(range.length)));
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

std::vector<std::string> ids(const std::vector<SearchHit>& hits) {
    std::vector<std::string> out;
    for (const SearchHit& hit : hits) out.push_back(hit.id);
    return out;
}

TEST(BoardSearchRanking, PhraseOutranksWordsWithTheirScores) {
    BoardSearch index({doc("b", {{Kind::title, "luz de la factura"}}), doc("a", {{Kind::title, "Pagar factura luz"}})});
    const std::vector<SearchHit> hits = index.search("factura luz", 8, now);
    ASSERT_EQ(ids(hits), (std::vector<std::string>{"a", "b"}));

    // Both documents hold both words once: df 2 of N 2; lengths 3 and 4 around a mean of 3.5.
    const double idf = std::log((2 - 2 + 0.5) / (2 + 0.5) + 1);
    auto bm25 = [&](double length) {
        const double k = 1.2 * (0.25 + 0.75 * length / 3.5);
        return 2 * idf * 1 * 2.2 / (k + 1) / 2;
    };
    // Coverage 4, all strong 3, phrase 6, span 2 gives 1.5, in order 0.6, title 0.6; then
    // weighted coverage 2 and focus 3.
    EXPECT_EQ(hits[0].tier, Tier::phrase);
    EXPECT_NEAR(hits[0].score, 4 + 3 + 6 + 1.5 + 0.6 + 0.6 + 2 + 3 + bm25(3), 1e-9);
    EXPECT_EQ(hits[0].snippet, "Pagar factura luz");
    EXPECT_EQ(hits[0].marks, (std::vector<TextRange>{TextRange{6, 11}}));  // the phrase as one mark
    EXPECT_EQ(hits[0].titleMarks, (std::vector<TextRange>{{6, 7}, {14, 3}}));
    EXPECT_EQ(hits[0].words, (std::set<std::string>{"factura", "luz"}));
    // Not the query's order, span 4: 1.5 / 3.
    EXPECT_EQ(hits[1].tier, Tier::words);
    EXPECT_NEAR(hits[1].score, 4 + 3 + 0.5 + 0.6 + 2 + 3 + bm25(4), 1e-9);
    EXPECT_EQ(hits[1].marks, (std::vector<TextRange>{{0, 3}, {10, 7}}));
}

TEST(BoardSearchRanking, Acceptance) {
    struct Case {
        std::string name;
        std::vector<SearchDoc::Field> fields;
        std::string query;
        std::optional<Tier> tier;  // none: dropped
    };
    const std::vector<Case> cases = {
        {"one of two words", {{Kind::title, "factura"}}, "factura zzzz", std::nullopt},  // c = 0.5
        {"two of three words", {{Kind::title, "factura luz"}}, "factura luz zzzz", Tier::closest},
        {"words in different units", {{Kind::title, "factura"}, {Kind::note, "luz"}}, "factura luz", Tier::words},
        {"one word", {{Kind::his, "la factura"}}, "facturas", Tier::words},
        // The phrase stands in the text although its first word matches no word of it.
        {"phrase over weak words", {{Kind::note, "dail xyzzy"}}, "ail xyz", Tier::phrase},
        {"no word", {{Kind::title, "pagar la luz"}}, "factura", std::nullopt},
    };
    for (const Case& c : cases) {
        BoardSearch index({doc("d", c.fields)});
        const std::vector<SearchHit> hits = index.search(c.query, 8, now);
        if (!c.tier) {
            EXPECT_TRUE(hits.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(hits.size(), 1u) << c.name;
        EXPECT_EQ(hits[0].tier, *c.tier) << c.name;
    }
}

// A model that puts one word at a fixed distance from "automóvil".
class OneDistance : public WordEmbedding {
public:
    explicit OneDistance(double d) : d_(d) {}
    bool contains(const std::string& word) const override { return word == "automóvil" || word == "coche"; }
    double distance(const std::string&, const std::string&) const override { return d_; }

private:
    double d_;
};

TEST(BoardSearchRanking, NearWordAcceptedOnlyFromPointSix) {
    // Similarity 0.15 + 0.65 × (1 − d / 0.9).
    const std::vector<std::pair<double, bool>> cases = {
        {0.9 * (1 - 0.47 / 0.65), true},   // 0.62
        {0.9 * (1 - 0.43 / 0.65), false},  // 0.58
    };
    for (const auto& [distance, accepted] : cases) {
        auto model = std::make_shared<OneDistance>(distance);
        WordEmbedding::installProvider([model](WordEmbedding::Language) { return model; });
        BoardSearch index({doc("d", {{Kind::title, "coche rojo"}})});
        const std::vector<SearchHit> hits = index.search("automóvil", 8, now);
        WordEmbedding::installProvider(nullptr);
        ASSERT_EQ(hits.size(), accepted ? 1u : 0u) << distance;
        if (accepted) {
            EXPECT_EQ(hits[0].tier, Tier::closest);
        }
    }
}

TEST(BoardSearchRanking, OrderAndClosestLimit) {
    BoardSearch index({
        doc("z-title", {{Kind::title, "factura luz"}}),
        doc("close-2", {{Kind::note, "factura agua"}}),
        doc("close-1", {{Kind::note, "factura agua"}}),
        doc("close-3", {{Kind::claude, "factura agua"}}),  // a lighter field, a lower score
        // Every word, each in a light field of its own: the words tier with a low score.
        doc("spread", {{Kind::section, "factura"}, {Kind::project, "agua"}, {Kind::section, "luz"}}),
    });
    // Half the words is too little for the two notes and Claude's line.
    EXPECT_EQ(ids(index.search("factura luz", 8, now)), (std::vector<std::string>{"z-title", "spread"}));
    EXPECT_EQ(ids(index.search("factura luz", 0, now)), (std::vector<std::string>{"z-title", "spread"}));

    // Two of three words: close. The tier comes before the score, equal scores go by id.
    const std::vector<SearchHit> all = index.search("factura agua luz", 8, now);
    ASSERT_EQ(ids(all), (std::vector<std::string>{"spread", "z-title", "close-1", "close-2", "close-3"}));
    EXPECT_EQ(all[0].tier, Tier::words);
    EXPECT_LT(all[0].score, all[1].score);
    EXPECT_EQ(all[2].score, all[3].score);
    EXPECT_GT(all[3].score, all[4].score);
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_EQ(all[i].tier, Tier::closest) << all[i].id;

    EXPECT_EQ(ids(index.search("factura agua luz", 0, now)), std::vector<std::string>{"spread"});
    EXPECT_EQ(ids(index.search("factura agua luz", 2, now)), (std::vector<std::string>{"spread", "z-title", "close-1"}));
}

TEST(BoardSearchRanking, PhraseFlagFollowsTheBestUnit) {
    // "ail, xyz" holds both words side by side but not the phrase (9.58); "dail xyzzy" holds the
    // phrase over weak words (8.2). A later unit with the phrase marks the document whatever its
    // score; a later unit that scores higher without it clears the mark again.
    const SearchDoc::Field words = {Kind::note, "ail, xyz"};
    const SearchDoc::Field phrase = {Kind::note, "dail xyzzy"};
    const std::vector<std::pair<std::vector<SearchDoc::Field>, Tier>> cases = {
        {{words, phrase}, Tier::phrase},
        {{phrase, words}, Tier::words},
    };
    for (const auto& [fields, tier] : cases) {
        BoardSearch index({doc("d", fields)});
        const std::vector<SearchHit> hits = index.search("ail xyz", 8, now);
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].tier, tier) << fields[0].text;
        // The best unit is the one without the phrase, so its words are marked one by one.
        EXPECT_EQ(hits[0].snippet, "ail, xyz");
        EXPECT_EQ(hits[0].marks, (std::vector<TextRange>{{0, 3}, {5, 3}}));
    }
}

TEST(BoardSearchRanking, OneWordScore) {
    // One word: no phrase, proximity or order bonus although the query stands in the text.
    // Coverage 4, all strong 3, title 0.6; weighted coverage 2, focus 3; BM25 of one document
    // of mean length with the word once is its idf.
    BoardSearch index({doc("d", {{Kind::title, "factura"}})});
    const std::vector<SearchHit> hits = index.search("factura", 8, now);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].tier, Tier::words);
    EXPECT_NEAR(hits[0].score, 4 + 3 + 0.6 + 2 + 3 + std::log(0.5 / 1.5 + 1), 1e-9);
}

TEST(BoardSearchRanking, OpenAndRecency) {
    const std::vector<SearchDoc::Field> fields = {{Kind::title, "factura"}};
    BoardSearch index({
        doc("plain", fields),
        doc("open", fields, true),
        doc("future", fields, false, at("2025-06-11T12:00:00Z")),
        doc("two-days", fields, false, at("2025-06-08T12:00:00Z")),
    });
    std::map<std::string, double> score;
    for (const SearchHit& hit : index.search("factura", 8, now)) score[hit.id] = hit.score;
    ASSERT_EQ(score.size(), 4u);
    EXPECT_NEAR(score["open"] - score["plain"], 1, 1e-9);
    EXPECT_NEAR(score["future"] - score["plain"], 1, 1e-9);
    EXPECT_NEAR(score["two-days"] - score["plain"], 0.5, 1e-9);
}

TEST(BoardSearchRanking, BestUnitTitleMarksAndWords) {
    BoardSearch index({doc("d", {{Kind::title, "Factura de luz"}, {Kind::note, "pagar la factura mañana"}})});
    const std::vector<SearchHit> hits = index.search("pagar factura", 8, now);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].field, Kind::note);
    EXPECT_EQ(hits[0].fieldLabel(), "Note");
    EXPECT_EQ(hits[0].snippet, "pagar la factura mañana");
    EXPECT_EQ(hits[0].marks, (std::vector<TextRange>{{0, 5}, {9, 7}}));
    EXPECT_EQ(hits[0].titleMarks, (std::vector<TextRange>{TextRange{0, 7}}));
    EXPECT_EQ(hits[0].words, (std::set<std::string>{"factura", "pagar"}));
}

TEST(BoardSearchRanking, Snippets) {
    struct Case {
        std::string name;
        std::string text;
        std::string query;
        std::string snippet;
        std::vector<std::string> marked;  // the texts the marks cover, in order
    };
    // 490 units before the mark at unit 500.
    const std::string longText = repeated("abcdef ", 70) + "qrstuvwxy factura" + repeated(" ghijk", 30);
    // One mark at 0, three from unit 218 on: the excerpt goes to where the marks are densest,
    // 40 units before them and back to the start of the word there (unit 176).
    const std::string clustered = "factura " + repeated("abcdef ", 30) + "factura x factura y factura";
    const std::vector<Case> cases = {
        {"short, mark early", "Hay que pagar  la\n\nfactura hoy", "factura", "Hay que pagar la factura hoy", {"factura"}},
        {"markdown", "# Plan\n\n**Call** the bank", "call", "Plan Call the bank", {"Call"}},
        {"after an emoji", "\U0001F600 `factura`", "factura", "\U0001F600 factura", {"factura"}},
        {"decomposed phrase", "Reunio\u0301n semanal", "reunion semanal", "Reunio\u0301n semanal",
         {"Reunio\u0301n", "semanal"}},  // folding shortened the text: the words are marked
        {"densest marks", clustered, "factura", "\u2026" + repeated("abcdef ", 6) + "factura x factura y factura",
         {"factura", "factura", "factura"}},
    };
    for (const Case& c : cases) {
        BoardSearch index({doc("d", {{Kind::note, c.text}})});
        const std::vector<SearchHit> hits = index.search(c.query, 8, now);
        ASSERT_EQ(hits.size(), 1u) << c.name;
        EXPECT_EQ(hits[0].snippet, c.snippet) << c.name;
        std::vector<std::string> marked;
        for (const TextRange& mark : hits[0].marks) marked.push_back(covered(hits[0].snippet, mark));
        EXPECT_EQ(marked, c.marked) << c.name;
    }

    BoardSearch index({doc("d", {{Kind::note, longText}})});
    const std::vector<SearchHit> hits = index.search("factura", 8, now);
    ASSERT_EQ(hits.size(), 1u);
    // 40 units before the mark is unit 460, inside a word that began at 455; the excerpt ends 150
    // units later inside a word, which it finishes (unit 609).
    EXPECT_EQ(hits[0].snippet,
              "\u2026" + repeated("abcdef ", 5) + "qrstuvwxy factura" + repeated(" ghijk", 17) + "\u2026");
    EXPECT_EQ(hits[0].marks, (std::vector<TextRange>{TextRange{1 + 500 - 455, 7}}));
}

TEST(BoardSearchRanking, RangesOfWords) {
    EXPECT_EQ(BoardSearch::ranges({"factura"}, "Factura, FACTURA y facturas"),
              (std::vector<TextRange>{{0, 7}, {9, 7}}));
    EXPECT_EQ(BoardSearch::ranges({"reunion", "hoy"}, "¿Reunión hoy?"), (std::vector<TextRange>{{1, 7}, {9, 3}}));
    EXPECT_TRUE(BoardSearch::ranges({}, "factura").empty());
}

TEST(BoardSearchRanking, QueryWithoutWords) {
    BoardSearch index({doc("d", {{Kind::title, "factura"}})});
    EXPECT_TRUE(index.search("  ¿? ", 8, now).empty());
}

TEST(BoardSearchRanking, TierAndLabelTables) {
    EXPECT_EQ(SearchHit::tierFromRaw(2), Tier::phrase);
    EXPECT_EQ(SearchHit::tierFromRaw(0), Tier::closest);
    EXPECT_EQ(SearchHit::tierFromRaw(3), std::nullopt);
    EXPECT_LT(Tier::closest, Tier::words);
    const std::vector<std::pair<Kind, std::string>> labels = {
        {Kind::title, "Title"}, {Kind::project, "Project"}, {Kind::section, "Section"}, {Kind::note, "Note"},
        {Kind::bullet, "Point"}, {Kind::his, "You"},         {Kind::claude, "Claude"},
    };
    for (const auto& [kind, label] : labels) {
        SearchHit hit;
        hit.field = kind;
        EXPECT_EQ(hit.fieldLabel(), label);
        EXPECT_EQ(searchKindFromString(toString(kind)), kind);
    }
    EXPECT_EQ(searchKindFromString("Title"), std::nullopt);
}

}  // namespace
}  // namespace OstrelCore
