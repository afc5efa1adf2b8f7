#pragma once
// Word embeddings through which board search finds semantically near words. No model ships
// with Quellit, so by default every language answers none and search works without neighbours;
// a program (or a test) that has a model installs a provider for it.
#include <functional>
#include <memory>
#include <string>

namespace OstrelCore {

class WordEmbedding {
public:
    enum class Language { spanish, english };

    virtual ~WordEmbedding() = default;
    virtual bool contains(const std::string& word) const = 0;
    // The cosine distance between two words of the vocabulary, from 0 (same direction) to 2.
    virtual double distance(const std::string& a, const std::string& b) const = 0;

    using Provider = std::function<std::shared_ptr<const WordEmbedding>(Language)>;

    // The model of a language, asked of the provider once per language and process; none when
    // there is no model.
    static std::shared_ptr<const WordEmbedding> model(Language language);
    // Replaces the provider and forgets every answer of the previous one. An empty provider
    // means that no language has a model.
    static void installProvider(Provider provider);
};

}  // namespace OstrelCore
