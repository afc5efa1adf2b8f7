// Ranking and snippets: every unit is scored against the query's terms, then each document with
// a matching unit is accepted or dropped, given its tier and scored from its best unit, its
// coverage of the query, a BM25 relevance, whether it is open and how recently it was worked on.
#include "OstrelCore/BoardSearch.h"

#include "OstrelCore/SearchText.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace OstrelCore {

namespace {

// A weight from here counts a word as matched (frequency, marks, matched words) ...
constexpr double matchedWeight = 0.6;
// ... and from here as matched strongly (coverage, positions, tier).
constexpr double strongWeight = 0.7;

double fieldWeight(SearchDoc::Kind kind) {
    switch (kind) {
        case SearchDoc::Kind::title: return 1.0;
        case SearchDoc::Kind::his: return 1.0;
        case SearchDoc::Kind::note: return 0.8;
        case SearchDoc::Kind::bullet: return 0.8;
        case SearchDoc::Kind::claude: return 0.7;
        case SearchDoc::Kind::project: return 0.6;
        case SearchDoc::Kind::section: return 0.5;
    }
    return 0.5;
}

struct Best {
    std::int64_t unit = -1;
    double score = -1.0;
    bool phrase = false;
};

struct Accumulator {
    explicit Accumulator(std::size_t n) : cover(n, 0), weighted(n, 0), tf(n, 0) {}
    std::vector<double> cover;     // per term, the highest weight met in any unit
    std::vector<double> weighted;  // per term, the highest weight times its unit's field weight
    Best best;
    double focus = 0;           // over the matched units, the share of terms matched strongly
    std::vector<double> tf;     // per term, the field-weighted sum of its matched weights
    bool his = false;           // a unit of the owner's words matched every term strongly
};

// The highest weight any term gives the word.
double topWeight(const std::vector<std::vector<double>>& terms, std::int32_t word) {
    double top = 0;
    for (const auto& weights : terms) top = std::max(top, weights[static_cast<std::size_t>(word)]);
    return top;
}

}  // namespace

std::int64_t BoardSearch::minSpan(const std::vector<const std::vector<std::int64_t>*>& lists) {
    if (lists.size() < 2) return 1;
    std::vector<std::pair<std::int64_t, std::size_t>> pairs;
    for (std::size_t k = 0; k < lists.size(); ++k)
        for (std::int64_t position : *lists[k]) pairs.emplace_back(position, k);
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<std::size_t> held(lists.size(), 0);
    std::size_t present = 0;
    std::optional<std::int64_t> best;
    std::size_t first = 0;
    for (std::size_t last = 0; last < pairs.size(); ++last) {
        if (held[pairs[last].second]++ == 0) ++present;
        while (present == lists.size()) {
            const std::int64_t span = pairs[last].first - pairs[first].first + 1;
            if (!best || span < *best) best = span;
            if (--held[pairs[first].second] == 0) --present;
            ++first;
        }
    }
    return best.value_or(1);
}

bool BoardSearch::inOrder(const std::vector<std::vector<std::int64_t>>& lists) {
    std::int64_t previous = -1;
    for (const auto& list : lists) {
        std::optional<std::int64_t> next;
        for (std::int64_t position : list)
            if (position > previous && (!next || position < *next)) next = position;
        if (!next) return false;
        previous = *next;
    }
    return true;
}

std::vector<TextRange> BoardSearch::marks(const Unit& unit, const std::vector<Weights>& terms) const {
    std::vector<TextRange> out;
    for (std::size_t p = 0; p < unit.tokens.size(); ++p)
        if (topWeight(terms, unit.tokens[p]) >= matchedWeight) out.push_back(unit.ranges[p]);
    return out;
}

BoardSearch::Snippet BoardSearch::snippet(const Unit& unit, const std::vector<Weights>& terms,
                                          const std::u16string* phrase) const {
    constexpr std::int64_t window = 150;  // code units of text shown
    constexpr std::int64_t lead = 40;     // code units shown before the anchor
    constexpr std::int64_t reach = 110;   // marks counted after a candidate anchor

    const std::u16string& text = unit.text;
    const auto length = static_cast<std::int64_t>(text.size());

    std::vector<TextRange> ms = marks(unit, terms);
    if (phrase != nullptr) {
        const std::size_t found = unit.folded.find(*phrase);
        // The phrase's place in the folded text is its place in the text only when folding kept
        // the length.
        if (found != std::u16string::npos && unit.folded.size() == text.size())
            ms = {TextRange{static_cast<std::int64_t>(found), static_cast<std::int64_t>(phrase->size())}};
    }

    std::int64_t start = 0;
    if (!ms.empty()) {
        // The marks come in text order, so the marks within reach of each candidate form a
        // window that only moves forward.
        std::int64_t anchor = ms.front().location;
        std::size_t most = 0;
        std::size_t past = 0;
        for (std::size_t i = 0; i < ms.size(); ++i) {
            past = std::max(past, i);
            while (past < ms.size() && ms[past].location < ms[i].location + reach) ++past;
            if (past - i > most) {
                most = past - i;
                anchor = ms[i].location;
            }
        }
        start = std::max<std::int64_t>(anchor - lead, 0);
    }
    while (start > 0 && SearchText::isWordUnit(text[static_cast<std::size_t>(start - 1)])) --start;
    std::int64_t end = std::min(start + window, length);
    while (end < length && SearchText::isWordUnit(text[static_cast<std::size_t>(end)])) ++end;

    // Clean the excerpt: runs of white space become one space, markdown's emphasis, code and
    // heading marks go. Each unit of the result remembers where in the excerpt it came from.
    std::u16string out;
    std::vector<std::int64_t> origin;
    bool afterSpace = true;
    for (std::int64_t i = start; i < end; ++i) {
        const char16_t c = text[static_cast<std::size_t>(i)];
        const std::int64_t at = i - start;
        if (c == u' ' || c == u'\n' || c == u'\r' || c == u'\t') {
            if (!afterSpace) {
                out.push_back(u' ');
                origin.push_back(at);
            }
            afterSpace = true;
        } else if (c == u'*' || c == u'`' || c == u'#') {
            continue;
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < end) {
            out.push_back(c);
            origin.push_back(at);
            out.push_back(text[static_cast<std::size_t>(i + 1)]);
            origin.push_back(at + 1);
            ++i;
            afterSpace = false;
        } else {
            out.push_back(c);
            origin.push_back(at);
            afterSpace = false;
        }
    }
    while (!out.empty() && (out.back() == u' ' || out.back() == u'\t')) {
        out.pop_back();
        origin.pop_back();
    }
    while (!out.empty() && (out.front() == u' ' || out.front() == u'\t')) {
        out.erase(out.begin());
        origin.erase(origin.begin());
    }

    const std::u16string ellipsis = u"\u2026";
    const std::u16string prefix = start > 0 ? ellipsis : std::u16string();
    const std::u16string suffix = end < length ? ellipsis : std::u16string();

    // The first unit of out that came from each position of the excerpt, or -1.
    std::vector<std::int64_t> firstOut(static_cast<std::size_t>(end - start), -1);
    for (std::size_t j = 0; j < origin.size(); ++j)
        if (firstOut[static_cast<std::size_t>(origin[j])] < 0) firstOut[static_cast<std::size_t>(origin[j])] = static_cast<std::int64_t>(j);

    Snippet result;
    for (const TextRange& mark : ms) {
        if (mark.location < start || mark.location + mark.length > end) continue;
        const std::int64_t m = mark.location - start;
        const std::int64_t h = firstOut[static_cast<std::size_t>(m)];
        if (h < 0) continue;
        std::int64_t e = h + 1;
        for (std::int64_t p = m + mark.length - 1; p >= m; --p) {
            if (firstOut[static_cast<std::size_t>(p)] >= 0) {
                e = firstOut[static_cast<std::size_t>(p)] + 1;
                break;
            }
        }
        result.marks.push_back({h + static_cast<std::int64_t>(prefix.size()), e - h});
    }
    result.text = SearchText::utf8(prefix + out + suffix);
    return result;
}

std::vector<TextRange> BoardSearch::ranges(const std::set<std::string>& words, std::string_view text) {
    std::vector<TextRange> out;
    if (words.empty()) return out;
    const std::u16string units = SearchText::utf16(text);
    for (const SearchText::Span& span : SearchText::words(units)) {
        const auto word = std::u16string_view(units).substr(static_cast<std::size_t>(span.location),
                                                            static_cast<std::size_t>(span.length));
        if (words.contains(SearchText::utf8(SearchText::fold(word)))) out.push_back({span.location, span.length});
    }
    return out;
}

std::vector<SearchHit> BoardSearch::search(std::string_view query, int closestLimit, platform::TimePoint now) const {
    const std::vector<std::string> queryWordList = queryWords(query);
    if (queryWordList.empty() || docs_.empty()) return {};
    const std::size_t n = queryWordList.size();
    const double nd = static_cast<double>(n);

    // Dense weights, so that scoring a token is an index per term.
    std::vector<Weights> terms;
    for (std::size_t k = 0; k < n; ++k) {
        const Term t = term(queryWordList[k], k + 1 == n ? QueryPlace::last : QueryPlace::inner);
        Weights dense(vocab_.size(), 0);
        for (const auto& [id, weight] : t.weights) dense[static_cast<std::size_t>(id)] = weight;
        terms.push_back(std::move(dense));
    }

    const std::u16string phrase = SearchText::fold(SearchText::trimmed(SearchText::utf16(query)));
    const bool phraseTest = n >= 2 && SearchText::characterCount(phrase) > 3;

    std::vector<std::optional<Accumulator>> accumulators(docs_.size());
    std::vector<double> cover(n);
    std::vector<double> frequency(n);
    std::vector<std::vector<std::int64_t>> positions(n);

    for (std::size_t u = 0; u < units_.size(); ++u) {
        const Unit& unit = units_[u];
        std::fill(cover.begin(), cover.end(), 0.0);
        std::fill(frequency.begin(), frequency.end(), 0.0);
        for (auto& list : positions) list.clear();

        for (std::size_t p = 0; p < unit.tokens.size(); ++p) {
            const auto word = static_cast<std::size_t>(unit.tokens[p]);
            for (std::size_t k = 0; k < n; ++k) {
                const double w = terms[k][word];
                if (w <= 0) continue;
                if (w >= matchedWeight) frequency[k] += w;
                cover[k] = std::max(cover[k], w);
                if (w >= strongWeight) positions[k].push_back(static_cast<std::int64_t>(p));
            }
        }
        const bool matched = std::any_of(cover.begin(), cover.end(), [](double c) { return c > 0; });
        const bool phraseHit = phraseTest && unit.folded.find(phrase) != std::u16string::npos;
        if (!matched && !phraseHit) continue;

        std::size_t strong = 0;
        double coverSum = 0;
        for (double c : cover) {
            coverSum += c;
            if (c >= strongWeight) ++strong;
        }
        double score = 4 * coverSum / nd;
        if (strong == n) score += 3;
        if (phraseHit) score += 6;
        if (strong >= 2) {
            std::vector<const std::vector<std::int64_t>*> present;
            for (const auto& list : positions)
                if (!list.empty()) present.push_back(&list);
            const std::int64_t span = minSpan(present);
            score += 1.5 / static_cast<double>(std::max<std::int64_t>(span - static_cast<std::int64_t>(strong) + 1, 1));
            if (strong == n && inOrder(positions)) score += 0.6;
        }
        const double fw = fieldWeight(unit.field);
        score += 0.6 * fw;

        auto& slot = accumulators[static_cast<std::size_t>(unit.doc)];
        if (!slot) slot.emplace(n);
        Accumulator& a = *slot;
        a.focus += static_cast<double>(strong) / nd;
        if (unit.field == SearchDoc::Kind::his && strong == n) a.his = true;
        for (std::size_t k = 0; k < n; ++k) {
            a.tf[k] += fw * frequency[k];
            a.cover[k] = std::max(a.cover[k], cover[k]);
            a.weighted[k] = std::max(a.weighted[k], fw * cover[k]);
        }
        if (score > a.best.score) a.best = Best{static_cast<std::int64_t>(u), score, phraseHit};
        if (phraseHit) a.best.phrase = true;
    }

    std::vector<double> df(n, 0);
    for (const auto& a : accumulators)
        if (a)
            for (std::size_t k = 0; k < n; ++k)
                if (a->tf[k] > 0) ++df[k];
    const auto total = static_cast<double>(docs_.size());

    std::vector<SearchHit> hits;
    for (std::size_t d = 0; d < accumulators.size(); ++d) {
        if (!accumulators[d]) continue;
        const Accumulator& a = *accumulators[d];
        std::size_t strong = 0;
        double coverSum = 0;
        for (double c : a.cover) {
            coverSum += c;
            if (c >= strongWeight) ++strong;
        }
        const double c = coverSum / nd;
        const bool closeEnough = (n >= 3 ? c >= 0.5 : c >= 0.55) && (strong >= 1 || c >= 0.6);
        if (!(strong == n || a.best.phrase || closeEnough)) continue;

        SearchHit hit;
        hit.id = docs_[d].id;
        hit.tier = a.best.phrase ? SearchHit::Tier::phrase : strong == n ? SearchHit::Tier::words : SearchHit::Tier::closest;

        const double lengthRatio = avgLength_ >= 1 ? docLength_[d] / avgLength_ : static_cast<double>(docLength_[d]);
        const double kNorm = 1.2 * (0.25 + 0.75 * lengthRatio);
        double bm25 = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (a.tf[k] <= 0) continue;
            const double idf = std::log((total - df[k] + 0.5) / (df[k] + 0.5) + 1);
            bm25 += idf * a.tf[k] * 2.2 / (kNorm + a.tf[k]);
        }
        double weightedSum = 0;
        for (double w : a.weighted) weightedSum += w;
        double score = a.best.score + 2 * weightedSum / nd +
                       3 * a.focus / static_cast<double>(std::max(unitCount_[d], 1)) + bm25 / nd;
        if (a.his) score += 0.5;
        if (docs_[d].open) score += 1;
        if (docs_[d].date) {
            const double days = platform::secondsBetween(*docs_[d].date, now) / 86400;
            score += 1 / (1 + 0.5 * std::max(days, 0.0));
        }
        hit.score = score;

        const Unit& best = units_[static_cast<std::size_t>(a.best.unit)];
        hit.field = best.field;
        Snippet excerpt = snippet(best, terms, a.best.phrase ? &phrase : nullptr);
        hit.snippet = std::move(excerpt.text);
        hit.marks = std::move(excerpt.marks);
        for (std::int32_t token : best.tokens)
            if (topWeight(terms, token) >= matchedWeight) hit.words.insert(vocab_[static_cast<std::size_t>(token)].folded);

        for (auto u = static_cast<std::size_t>(firstUnit_[d]); u < units_.size() && units_[u].doc == static_cast<std::int32_t>(d); ++u) {
            if (units_[u].field != SearchDoc::Kind::title) continue;
            hit.titleMarks = marks(units_[u], terms);
            for (std::int32_t token : units_[u].tokens)
                if (topWeight(terms, token) >= matchedWeight) hit.words.insert(vocab_[static_cast<std::size_t>(token)].folded);
            break;
        }
        hits.push_back(std::move(hit));
    }

    std::sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) {
        if (a.tier != b.tier) return a.tier > b.tier;
        if (a.score != b.score) return a.score > b.score;
        return a.id < b.id;
    });
    std::vector<SearchHit> answer;
    int closest = 0;
    for (SearchHit& hit : hits) {
        if (hit.tier == SearchHit::Tier::closest && closest++ >= closestLimit) continue;
        answer.push_back(std::move(hit));
    }
    return answer;
}

}  // namespace OstrelCore
