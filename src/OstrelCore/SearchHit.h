#pragma once
// One answer of a board search: at most one per topic, with the tier it reached, its score, the
// field that matched best with a marked snippet of it, and the matched words, by which a screen
// can mark the same words in any other text.
#include "OstrelCore/SearchDoc.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

// A stretch of a text in UTF-16 code units.
struct TextRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    bool operator==(const TextRange&) const = default;
};

struct SearchHit {
    // Ordered by raw value: a hit that holds the whole phrase outranks one that holds every
    // word, which outranks one that is merely close.
    enum class Tier { closest = 0, words = 1, phrase = 2 };

    std::string id;
    Tier tier = Tier::closest;
    double score = 0;
    SearchDoc::Kind field = SearchDoc::Kind::title;
    std::string snippet;
    std::vector<TextRange> marks;       // into snippet
    std::vector<TextRange> titleMarks;  // into the text of the topic's title
    std::set<std::string> words;        // folded forms of the matched words

    static std::optional<Tier> tierFromRaw(int raw);
    // "Title", "Project", "Section", "Note", "Point", "You", "Claude".
    std::string_view fieldLabel() const;

    bool operator==(const SearchHit&) const = default;
};

}  // namespace OstrelCore
