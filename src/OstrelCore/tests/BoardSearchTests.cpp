// The text rules of board search, the index built from documents and the expansion of a query
// word into weighted vocabulary entries.
#include "OstrelCore/BoardSearch.h"
#include "OstrelCore/WordEmbedding.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace OstrelCore {
namespace {

using Kind = SearchDoc::Kind;

SearchDoc doc(std::string id, std::vector<SearchDoc::Field> fields) {
    SearchDoc d;
    d.id = std::move(id);
    d.fields = std::move(fields);
    return d;
}

// The weight a term gives a folded vocabulary word: 0 when none, -1 when the word is unknown.
double weightOf(const BoardSearch& index, const BoardSearch::Term& term, const std::string& folded) {
    const std::int32_t id = index.wordId(folded);
    if (id < 0) return -1;
    auto found = term.weights.find(id);
    return found == term.weights.end() ? 0 : found->second;
}

TEST(BoardSearchText, Fold) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Reunión", "reunion"},
        {"CONTRASEÑA", "contrasena"},
        {"Reunio\u0301n", "reunion"},                                 // decomposed accent
        {"\uFF21\uFF22\uFF23\uFF11\uFF01", "abc1!"},                  // full-width letters, digit, mark
        {"Pa\u3000go", "pa go"},                                      // the ideographic space is a wide space
        {"\uFF76", "\u30AB"},                                         // half-width katakana
        {"  Hello,\tWorld! (¿qué?) ", "  hello,\tworld! (¿que?) "},  // spaces and punctuation stay
        {"ÉCOLE Über", "ecole uber"},
        {"", ""},
    };
    for (const auto& [text, folded] : cases) EXPECT_EQ(BoardSearch::fold(text), folded) << text;
}

TEST(BoardSearchText, Words) {
    using Words = std::vector<std::pair<std::string, TextRange>>;
    const std::vector<std::pair<std::string, Words>> cases = {
        {"¿Dónde está?", {{"Dónde", {1, 5}}, {"está", {7, 4}}}},
        {"uno\U0001F600dos", {{"uno", {0, 3}}, {"dos", {5, 3}}}},  // the emoji is in neither word
        {"e-mail", {{"e", {0, 1}}, {"mail", {2, 4}}}},
        {"don't", {{"don", {0, 3}}, {"t", {4, 1}}}},
        {"mp3 x", {{"mp3", {0, 3}}, {"x", {4, 1}}}},
        {"Reunio\u0301n hoy", {{"Reunio\u0301n", {0, 8}}, {"hoy", {9, 3}}}},  // a mark belongs to its word
        {"  ¡! ", {}},
        {"", {}},
    };
    for (const auto& [text, words] : cases) EXPECT_EQ(BoardSearch::words(text), words) << text;
}

TEST(BoardSearchText, Stem) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"reuniones", "reunion"}, {"llamadas", "llam"}, {"llamada", "llam"},  // "ada" is a suffix
        {"testing", "test"},      {"notas", "not"},     {"nota", "not"},      {"sitio", "siti"},
        {"bug", "bug"},           {"casos", "cas"},     {"2024", "2024"},     {"cosas", "cos"},
        {"dos", "dos"},           {"paid", "paid"},     {"ideas", "ide"},     {"idea", "ide"},
        {"mp3s", "mp3s"},  // a digit keeps the word whole
        {"ando", "and"},   // "ando" itself would leave nothing: the search goes on to "o"
        {"amos", "amo"},   // "amos" and "os" leave too little, "s" does not
        {"facturacion", "factur"},
        {"niñas", "niñ"},  // a letter outside ASCII is still a letter
    };
    for (const auto& [word, stem] : cases) EXPECT_EQ(BoardSearch::stem(word), stem) << word;
}

TEST(BoardSearchText, QueryWords) {
    using List = std::vector<std::string>;
    const std::vector<std::pair<std::string, List>> cases = {
        {"the and of", {"the", "and", "of"}},  // every word a stop word: all stay
        {"la factura de luz", {"factura", "luz"}},
        {"Factura LA factura", {"Factura", "factura"}},  // as typed, repeats kept
        {"¿Dónde está el PAGO?", {"PAGO"}},              // "donde" and "esta" fold to stop words
        {"", {}},
    };
    for (const auto& [query, words] : cases) EXPECT_EQ(BoardSearch::queryWords(query), words) << query;
}

TEST(BoardSearchText, Tables) {
    EXPECT_EQ(BoardSearch::stopwords().size(), 92u);
    EXPECT_EQ(BoardSearch::synonymGroups().size(), 38u);
    const auto& synonyms = BoardSearch::synonyms();
    // "not" (nota, notas, note, notes) belongs to the notes group and to the chart group.
    const std::set<std::string> notes = {"not", "chart", "clinic", "expedient"};
    EXPECT_EQ(synonyms.at("not"), notes);
    EXPECT_EQ(synonyms.at("chart"), notes);
    EXPECT_TRUE(synonyms.at("invoic").contains("factur"));
    EXPECT_TRUE(synonyms.at("pag").contains("payment"));
    EXPECT_FALSE(synonyms.at("pag").contains("factur"));
}

TEST(BoardSearchIndex, UnitsAndLengths) {
    BoardSearch index({
        doc("same", {{Kind::title, "Pagar la luz"}, {Kind::note, "Pagar la luz"}, {Kind::his, ""}}),
        doc("empty", {}),
        doc("two", {{Kind::note, "uno dos"}, {Kind::title, "uno dos"}, {Kind::bullet, "tres"}}),
    });
    EXPECT_FALSE(index.isEmpty());
    // Equal texts make one unit under the kind of the first; empty texts make none.
    EXPECT_EQ(index.unitKinds(0), std::vector<Kind>{Kind::title});
    EXPECT_EQ(index.unitKinds(2), (std::vector<Kind>{Kind::note, Kind::bullet}));
    EXPECT_EQ(index.unitCount(), (std::vector<std::int32_t>{1, 0, 2}));
    EXPECT_EQ(index.docLength(), (std::vector<std::int32_t>{3, 0, 3}));
    EXPECT_DOUBLE_EQ(index.avgLength(), 2.0);  // the empty document counts too
    // Stop words are indexed; only queries drop them.
    EXPECT_GE(index.wordId("la"), 0);
}

TEST(BoardSearchIndex, NoDocuments) {
    BoardSearch index({});
    EXPECT_TRUE(index.isEmpty());
    EXPECT_EQ(index.avgLength(), 0);
    EXPECT_TRUE(index.search("factura", 8, TestSupport::at("2025-01-01T00:00:00Z")).empty());
}

TEST(BoardSearchTerm, Rules) {
    BoardSearch index({
        doc("a", {{Kind::title, "factura facturas fact"}}),
        doc("b", {{Kind::note, "pagar la luz fa"}}),
    });
    using Place = BoardSearch::QueryPlace;
    const double facturaByPrefix = 0.7 + 0.1 * 3 / 7 + 0.1;   // stem "factur" is in one unit of one
    const double facturasByPrefix = 0.7 + 0.1 * 3 / 8 + 0.1;  // the longer word weighs a little less
    struct Case {
        std::string query;
        Place place;
        std::map<std::string, double> weights;  // folded word to weight; 0 for none
    };
    const std::vector<Case> cases = {
        {"fac", Place::inner, {{"factura", facturaByPrefix}, {"facturas", facturasByPrefix}, {"fact", 0.7 + 0.075 + 0.1}}},
        {"fac", Place::last, {{"factura", facturaByPrefix}, {"facturas", facturasByPrefix}}},
        // Two characters use prefixes only as the last word; otherwise only the word itself.
        {"fa", Place::inner, {{"factura", 0}, {"fa", 1.0}}},
        {"fa", Place::last, {{"factura", 0.7 + 0.1 * 2 / 7 + 0.1}, {"fa", 1.0}}},
        {"FACTURAS", Place::inner, {{"facturas", 1.0}, {"factura", 0.9}}},
        // A stem that starts another's, either way round, from four characters.
        {"facts", Place::inner, {{"factura", 0.75}, {"fact", 0.9}}},
        {"facturita", Place::inner, {{"factura", 0.75}, {"fact", 0.75}, {"luz", 0}}},
        // A synonym.
        {"invoice", Place::inner, {{"factura", 0.85}, {"facturas", 0.85}, {"pagar", 0}}},
        {"payment", Place::inner, {{"pagar", 0.85}, {"factura", 0}}},
    };
    for (const Case& c : cases) {
        const BoardSearch::Term term = index.term(c.query, c.place);
        EXPECT_EQ(term.text, BoardSearch::fold(c.query));
        for (const auto& [word, weight] : c.weights)
            EXPECT_NEAR(weightOf(index, term, word), weight, 1e-9) << c.query << " → " << word;
    }
}

// A word-embedding model with a fixed table of distances, installed for one test.
class TableModel : public WordEmbedding {
public:
    explicit TableModel(std::map<std::pair<std::string, std::string>, double> distances)
        : distances_(std::move(distances)) {}
    bool contains(const std::string& word) const override {
        for (const auto& [pair, d] : distances_)
            if (pair.first == word || pair.second == word) return true;
        return false;
    }
    double distance(const std::string& a, const std::string& b) const override {
        if (auto found = distances_.find({a, b}); found != distances_.end()) return found->second;
        if (auto found = distances_.find({b, a}); found != distances_.end()) return found->second;
        return 2;
    }

private:
    std::map<std::pair<std::string, std::string>, double> distances_;
};

class InstalledModels {
public:
    InstalledModels(std::shared_ptr<WordEmbedding> spanish, std::shared_ptr<WordEmbedding> english) {
        WordEmbedding::installProvider([=, this](WordEmbedding::Language language) {
            ++asked;
            return language == WordEmbedding::Language::spanish ? spanish : english;
        });
    }
    ~InstalledModels() { WordEmbedding::installProvider(nullptr); }
    int asked = 0;
};

TEST(BoardSearchTerm, Neighbours) {
    InstalledModels models(
        std::make_shared<TableModel>(std::map<std::pair<std::string, std::string>, double>{
            {{"automóvil", "coche"}, 0.45},   // 0.15 + 0.65 × 0.5
            {{"automóvil", "camión"}, 0.95},  // too far
            {{"automóvil", "factura"}, 0.01},
            {{"automóvil", "tú"}, 0.0},  // under three characters
            {{"automóvil", "automovilismo"}, 0.8},
        }),
        std::make_shared<TableModel>(std::map<std::pair<std::string, std::string>, double>{
            {{"automóvil", "coche"}, 0.1},  // the nearer language wins, capped at 0.65
        }));
    BoardSearch index({doc("a", {{Kind::title, "Coche camión tú"}}), doc("b", {{Kind::note, "automovilismo"}})});
    const BoardSearch::Term term = index.term("Automóvil", BoardSearch::QueryPlace::inner);
    EXPECT_NEAR(weightOf(index, term, "coche"), 0.65, 1e-9);
    EXPECT_EQ(weightOf(index, term, "camion"), 0);
    EXPECT_EQ(weightOf(index, term, "tu"), 0);
    // A neighbour never lowers a weight the rules gave.
    EXPECT_NEAR(weightOf(index, term, "automovilismo"), 0.7 + 0.1 * 9 / 13 + 0.1, 1e-9);
    // Each language's model is asked for once, however many words and indexes ask.
    BoardSearch other({doc("c", {{Kind::title, "coche"}})});
    other.term("automóvil", BoardSearch::QueryPlace::last);
    other.term("coche", BoardSearch::QueryPlace::last);
    EXPECT_EQ(models.asked, 2);
}

TEST(BoardSearchTerm, NoModelGivesNoNeighbours) {
    BoardSearch index({doc("a", {{Kind::title, "coche"}})});
    const BoardSearch::Term term = index.term("automóvil", BoardSearch::QueryPlace::last);
    EXPECT_TRUE(term.weights.empty());
    EXPECT_NEAR(weightOf(index, index.term("coches", BoardSearch::QueryPlace::inner), "coche"), 0.9, 1e-9);
}

}  // namespace
}  // namespace OstrelCore
