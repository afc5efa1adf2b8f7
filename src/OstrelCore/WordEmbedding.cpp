#include "OstrelCore/WordEmbedding.h"

#include <map>
#include <mutex>
#include <optional>

namespace OstrelCore {

namespace {

struct Models {
    std::mutex lock;
    WordEmbedding::Provider provider;
    // An entry records the absence of a model as well as a model, so each language is asked once.
    std::map<WordEmbedding::Language, std::shared_ptr<const WordEmbedding>> answers;
};

Models& models() {
    static Models shared;
    return shared;
}

}  // namespace

std::shared_ptr<const WordEmbedding> WordEmbedding::model(Language language) {
    Models& m = models();
    std::lock_guard<std::mutex> guard(m.lock);
    auto found = m.answers.find(language);
    if (found != m.answers.end()) return found->second;
    std::shared_ptr<const WordEmbedding> answer = m.provider ? m.provider(language) : nullptr;
    m.answers.emplace(language, answer);
    return answer;
}

void WordEmbedding::installProvider(Provider provider) {
    Models& m = models();
    std::lock_guard<std::mutex> guard(m.lock);
    m.provider = std::move(provider);
    m.answers.clear();
}

}  // namespace OstrelCore
