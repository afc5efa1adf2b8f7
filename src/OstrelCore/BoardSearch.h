#pragma once
// An in-memory full-text index over the board's topics, for queries typed in Spanish or
// English. It tolerates inflected endings, a partly typed last word, bilingual synonyms and
// (when a word-embedding model is installed) semantically near words. The index is built once
// from its documents and never changes; a changed board is searched through a new index. One
// index may serve searches on several threads at once.
//
// Positions and ranges are UTF-16 code units; character counts are grapheme clusters.
#include "OstrelCore/SearchDoc.h"
#include "OstrelCore/SearchHit.h"
#include "platform/Time.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace OstrelCore {

struct Board;

class BoardSearch {
public:
    // Where a query word stands: only the last word of a query may be a partly typed prefix of
    // two characters.
    enum class QueryPlace { inner, last };

    // One query word weighed against the whole vocabulary: word id to a weight in (0, 1].
    struct Term {
        std::string text;  // the folded query word
        std::unordered_map<std::int32_t, double> weights;
    };

    explicit BoardSearch(std::vector<SearchDoc> docs);
    BoardSearch(const BoardSearch&) = delete;
    BoardSearch& operator=(const BoardSearch&) = delete;

    // One document per topic, sections in board order and their topics in order.
    static std::vector<SearchDoc> docs(const Board& board);

    bool isEmpty() const { return docs_.empty(); }

    static std::string fold(std::string_view text);
    // The words of a text as typed, each with its range.
    static std::vector<std::pair<std::string, TextRange>> words(std::string_view text);
    static std::string stem(std::string_view folded);
    // The words of a query without its stop words; all of them when every word is one.
    static std::vector<std::string> queryWords(std::string_view query);

    static const std::unordered_set<std::string>& stopwords();
    static const std::vector<std::vector<std::string>>& synonymGroups();
    // Stem to the stems of every group it belongs to, itself included.
    static const std::unordered_map<std::string, std::set<std::string>>& synonyms();

    // The hits of a query, phrase and words tiers first, then at most closestLimit close ones.
    std::vector<SearchHit> search(std::string_view query, int closestLimit, platform::TimePoint now) const;

    // The ranges of the text's words whose fold is in the set, in text order.
    static std::vector<TextRange> ranges(const std::set<std::string>& words, std::string_view text);

    // The expansion of one query word. Searching uses it; it is public so that its weights can
    // be inspected.
    Term term(std::string_view word, QueryPlace place) const;
    // The id of a folded vocabulary word, or -1.
    std::int32_t wordId(std::string_view folded) const;

    const std::vector<SearchDoc>& documents() const { return docs_; }
    const std::vector<std::int32_t>& unitCount() const { return unitCount_; }
    const std::vector<std::int32_t>& docLength() const { return docLength_; }
    double avgLength() const { return avgLength_; }
    // The kinds of a document's units, in order.
    std::vector<SearchDoc::Kind> unitKinds(std::size_t doc) const;

private:
    struct Unit {
        std::int32_t doc = 0;
        SearchDoc::Kind field = SearchDoc::Kind::title;
        std::u16string text;
        std::u16string folded;
        std::vector<std::int32_t> tokens;
        std::vector<TextRange> ranges;
    };

    struct Word {
        std::string folded;
        std::string stem;
        std::string original;  // lower-cased only, so that its accents stay
        std::size_t foldedCharacters = 0;
        std::size_t stemCharacters = 0;
        std::int32_t stemFrequency = 0;  // units that hold a word of this stem
    };

    struct Snippet {
        std::string text;
        std::vector<TextRange> marks;
    };

    using Weights = std::vector<double>;  // dense: one weight per word id, 0 for none

    std::vector<std::pair<std::int32_t, double>> neighbours(std::string_view word) const;
    std::vector<TextRange> marks(const Unit& unit, const std::vector<Weights>& terms) const;
    Snippet snippet(const Unit& unit, const std::vector<Weights>& terms, const std::u16string* phrase) const;
    static std::int64_t minSpan(const std::vector<const std::vector<std::int64_t>*>& lists);
    static bool inOrder(const std::vector<std::vector<std::int64_t>>& lists);

    std::vector<SearchDoc> docs_;
    std::vector<Unit> units_;
    std::vector<Word> vocab_;
    std::unordered_map<std::string, std::int32_t> vocabId_;
    std::unordered_map<std::string, std::int32_t> stemFreq_;
    std::vector<std::int32_t> unitCount_;
    std::vector<std::int32_t> docLength_;
    std::vector<std::int32_t> firstUnit_;  // each document's units follow one another from here
    double avgLength_ = 0;

    mutable std::mutex lock_;  // guards neighbourCache_
    mutable std::unordered_map<std::string, std::vector<std::pair<std::int32_t, double>>> neighbourCache_;
};

}  // namespace OstrelCore
