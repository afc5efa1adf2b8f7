#include "OstrelCore/BoardSearch.h"

#include "OstrelCore/SearchText.h"
#include "OstrelCore/WordEmbedding.h"
#include "platform/Text.h"

#include <algorithm>

namespace OstrelCore {

namespace {

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// ---- Text rules --------------------------------------------------------------------------

std::string BoardSearch::fold(std::string_view text) {
    return SearchText::utf8(SearchText::fold(SearchText::utf16(text)));
}

std::vector<std::pair<std::string, TextRange>> BoardSearch::words(std::string_view text) {
    const std::u16string units = SearchText::utf16(text);
    std::vector<std::pair<std::string, TextRange>> out;
    for (const SearchText::Span& span : SearchText::words(units)) {
        const auto word = std::u16string_view(units).substr(static_cast<std::size_t>(span.location),
                                                            static_cast<std::size_t>(span.length));
        out.emplace_back(SearchText::utf8(word), TextRange{span.location, span.length});
    }
    return out;
}

std::string BoardSearch::stem(std::string_view folded) {
    return SearchText::utf8(SearchText::stem(SearchText::utf16(folded)));
}

std::vector<std::string> BoardSearch::queryWords(std::string_view query) {
    std::vector<std::string> all;
    std::vector<std::string> kept;
    for (auto& [word, range] : words(query)) {
        if (!stopwords().contains(fold(word))) kept.push_back(word);
        all.push_back(std::move(word));
    }
    return kept.empty() ? all : kept;
}

const std::unordered_set<std::string>& BoardSearch::stopwords() {
    static const std::unordered_set<std::string> words = {
        "a",     "al",   "de",    "del",   "el",     "la",   "las",     "los",      "lo",    "le",    "les",
        "un",    "una",  "unos",  "unas",  "y",      "e",    "o",       "u",        "en",    "con",   "por",
        "para",  "mi",   "mis",   "tu",    "tus",    "su",   "sus",     "que",      "se",    "me",    "te",
        "nos",   "es",   "son",   "ya",    "como",   "mas",  "pero",    "sin",      "sobre", "este",  "esta",
        "esto",  "eso",  "esa",   "ese",   "hay",    "fue",  "ser",     "muy",      "si",    "yo",    "ti",
        "dice",  "dijo", "quiero", "queria", "necesito", "donde", "cual", "cuales", "the",   "an",    "of",
        "to",    "in",   "on",    "for",   "and",    "or",   "my",      "i",        "is",    "are",   "it",
        "its",   "that", "this",  "with",  "from",   "at",   "by",      "be",       "was",   "as",    "about",
        "your",  "you",  "we",    "our",
    };
    return words;
}

const std::vector<std::vector<std::string>>& BoardSearch::synonymGroups() {
    static const std::vector<std::vector<std::string>> groups = {
        {"forward", "forwarding", "reenviar", "reenvio", "redirect", "redirigir", "redireccion"},
        {"email", "emails", "mail", "mails", "correo", "correos", "gmail", "inbox", "bandeja", "buzon"},
        {"message", "mensaje", "msg", "dm"},
        {"send", "enviar", "envio", "mandar"},
        {"reply", "responder", "respuesta", "contestar", "answer"},
        {"delete", "borrar", "eliminar", "remove", "quitar"},
        {"claim", "claims", "reclamo", "reclamacion"},
        {"invoice", "factura", "billing", "bill", "facturacion", "facturar"},
        {"payment", "pago", "pay", "pagar", "paid", "pagado", "cobro", "cobrar"},
        {"account", "cuenta"},
        {"denial", "denied", "rechazo", "rechazado", "rechazos", "denegado"},
        {"patient", "paciente"},
        {"client", "cliente"},
        {"deploy", "desplegar", "despliegue", "release", "publicar", "publish"},
        {"schedule", "agenda", "agendar", "calendar", "calendario", "booking", "appointment", "cita"},
        {"price", "precio", "pricing", "precios", "cost", "costo"},
        {"page", "pagina", "site", "sitio", "website", "web"},
        {"search", "buscar", "busqueda"},
        {"domain", "dominio", "dns"},
        {"user", "usuario"},
        {"design", "diseno"},
        {"test", "prueba", "probar", "testing"},
        {"fix", "arreglar", "corregir", "bug", "error"},
        {"document", "documento", "doc"},
        {"meeting", "reunion", "junta", "call", "llamada"},
        {"note", "nota", "notes", "notas"},
        {"phone", "telefono", "iphone", "celular"},
        {"password", "contrasena"},
        {"login", "signin", "acceso", "iniciar"},
        {"review", "revisar", "revision"},
        {"migrate", "migrar", "migracion", "move", "mover", "mudar"},
        {"copy", "copiar", "copia"},
        {"contract", "contrato"},
        {"legal", "abogado", "lawyer"},
        {"tax", "taxes", "impuesto", "impuestos"},
        {"insurance", "seguro", "aseguradora", "payer", "pagador"},
        {"recording", "grabacion", "grabar", "audio"},
        {"chart", "nota clinica", "expediente"},
    };
    return groups;
}

const std::unordered_map<std::string, std::set<std::string>>& BoardSearch::synonyms() {
    static const std::unordered_map<std::string, std::set<std::string>> map = [] {
        std::unordered_map<std::string, std::set<std::string>> out;
        for (const auto& group : synonymGroups()) {
            std::set<std::string> stems;
            for (const std::string& entry : group)
                for (const auto& [word, range] : words(entry)) stems.insert(stem(fold(word)));
            for (const std::string& s : stems) out[s].insert(stems.begin(), stems.end());
        }
        return out;
    }();
    return map;
}

// ---- The index ---------------------------------------------------------------------------

BoardSearch::BoardSearch(std::vector<SearchDoc> docs) : docs_(std::move(docs)) {
    // Most words recur, so each spelling is folded once.
    std::unordered_map<std::u16string, std::int32_t> spellings;
    std::unordered_map<std::string, std::int32_t> stemIds;
    std::vector<std::int32_t> stemOf;  // word id to stem id

    for (std::size_t d = 0; d < docs_.size(); ++d) {
        firstUnit_.push_back(static_cast<std::int32_t>(units_.size()));
        std::unordered_set<std::string> seen;
        std::int32_t length = 0;
        for (const SearchDoc::Field& field : docs_[d].fields) {
            if (field.text.empty() || !seen.insert(field.text).second) continue;
            Unit unit;
            unit.doc = static_cast<std::int32_t>(d);
            unit.field = field.kind;
            unit.text = SearchText::utf16(field.text);
            unit.folded = SearchText::fold(unit.text);
            for (const SearchText::Span& span : SearchText::words(unit.text)) {
                std::u16string spelling = unit.text.substr(static_cast<std::size_t>(span.location),
                                                           static_cast<std::size_t>(span.length));
                auto known = spellings.find(spelling);
                std::int32_t id = 0;
                if (known != spellings.end()) {
                    id = known->second;
                } else {
                    const std::u16string folded16 = SearchText::fold(spelling);
                    std::string folded = SearchText::utf8(folded16);
                    auto existing = vocabId_.find(folded);
                    if (existing != vocabId_.end()) {
                        id = existing->second;
                    } else {
                        id = static_cast<std::int32_t>(vocab_.size());
                        const std::u16string stem16 = SearchText::stem(folded16);
                        Word word;
                        word.folded = folded;
                        word.stem = SearchText::utf8(stem16);
                        word.original = platform::lowercased(SearchText::utf8(spelling));
                        word.foldedCharacters = SearchText::characterCount(folded16);
                        word.stemCharacters = SearchText::characterCount(stem16);
                        auto [s, inserted] = stemIds.emplace(word.stem, static_cast<std::int32_t>(stemIds.size()));
                        stemOf.push_back(s->second);
                        vocab_.push_back(std::move(word));
                        vocabId_.emplace(std::move(folded), id);
                    }
                    spellings.emplace(std::move(spelling), id);
                }
                unit.tokens.push_back(id);
                unit.ranges.push_back({span.location, span.length});
            }
            length += static_cast<std::int32_t>(unit.tokens.size());
            units_.push_back(std::move(unit));
        }
        unitCount_.push_back(static_cast<std::int32_t>(seen.size()));
        docLength_.push_back(length);
    }

    if (!docs_.empty()) {
        double total = 0;
        for (std::int32_t length : docLength_) total += length;
        avgLength_ = total / static_cast<double>(docs_.size());
    }

    // Units per stem, each unit counted once however often it holds the stem.
    std::vector<std::int32_t> unitsOfStem(stemIds.size(), 0);
    std::vector<std::int64_t> lastUnit(stemIds.size(), -1);
    for (std::size_t u = 0; u < units_.size(); ++u) {
        for (std::int32_t token : units_[u].tokens) {
            const std::int32_t s = stemOf[static_cast<std::size_t>(token)];
            if (lastUnit[static_cast<std::size_t>(s)] == static_cast<std::int64_t>(u)) continue;
            lastUnit[static_cast<std::size_t>(s)] = static_cast<std::int64_t>(u);
            ++unitsOfStem[static_cast<std::size_t>(s)];
        }
    }
    for (const auto& [text, s] : stemIds)
        if (unitsOfStem[static_cast<std::size_t>(s)] > 0) stemFreq_[text] = unitsOfStem[static_cast<std::size_t>(s)];
    for (std::size_t i = 0; i < vocab_.size(); ++i) vocab_[i].stemFrequency = unitsOfStem[static_cast<std::size_t>(stemOf[i])];
}

std::int32_t BoardSearch::wordId(std::string_view folded) const {
    auto found = vocabId_.find(std::string(folded));
    return found == vocabId_.end() ? -1 : found->second;
}

std::vector<SearchDoc::Kind> BoardSearch::unitKinds(std::size_t doc) const {
    std::vector<SearchDoc::Kind> kinds;
    for (const Unit& unit : units_)
        if (unit.doc == static_cast<std::int32_t>(doc)) kinds.push_back(unit.field);
    return kinds;
}

// ---- Terms -------------------------------------------------------------------------------

BoardSearch::Term BoardSearch::term(std::string_view word, QueryPlace place) const {
    const std::u16string q16 = SearchText::fold(SearchText::utf16(word));
    const std::u16string qs16 = SearchText::stem(q16);
    const std::string q = SearchText::utf8(q16);
    const std::string qs = SearchText::utf8(qs16);
    const std::size_t qCharacters = SearchText::characterCount(q16);
    const std::size_t qsCharacters = SearchText::characterCount(qs16);

    static const std::set<std::string> noSynonyms;
    const std::set<std::string>* synonymSet = &noSynonyms;
    if (auto found = synonyms().find(qs); found != synonyms().end())
        synonymSet = &found->second;
    else if (auto plain = synonyms().find(q); plain != synonyms().end())
        synonymSet = &plain->second;

    const bool prefixMode = qCharacters > 2 || (place == QueryPlace::last && qCharacters >= 2);
    double most = 1;
    if (prefixMode) {
        std::int32_t top = 0;
        bool any = false;
        for (const Word& e : vocab_) {
            if (!startsWith(e.folded, q)) continue;
            any = true;
            top = std::max(top, e.stemFrequency);
        }
        most = std::max(any ? top : 1, 1);
    }

    Term result;
    result.text = q;
    for (std::size_t i = 0; i < vocab_.size(); ++i) {
        const Word& e = vocab_[i];
        double w = 0;
        if (e.folded == q) {
            w = 1.0;
        } else if (e.stem == qs) {
            w = 0.9;
        } else if (prefixMode && startsWith(e.folded, q)) {
            w = 0.7 + 0.1 * static_cast<double>(qCharacters) / static_cast<double>(e.foldedCharacters) +
                0.1 * e.stemFrequency / most;
            if (w < 0.85 && synonymSet->contains(e.stem)) w = 0.85;
        } else {
            const bool stemPrefix =
                qsCharacters >= 4 && (startsWith(e.stem, qs) || (e.stemCharacters >= 4 && startsWith(qs, e.stem)));
            w = stemPrefix ? 0.75 : 0;
            // A synonym outranks a match on the start of the stem.
            if (synonymSet->contains(e.stem)) w = 0.85;
        }
        if (w > 0) result.weights[static_cast<std::int32_t>(i)] = w;
    }

    // A neighbour only adds what the rules above missed or rated lower.
    for (const auto& [id, similarity] : neighbours(word)) {
        auto found = result.weights.find(id);
        if (found == result.weights.end()) {
            if (similarity > 0) result.weights[id] = similarity;
        } else if (similarity > found->second) {
            found->second = similarity;
        }
    }
    return result;
}

std::vector<std::pair<std::int32_t, double>> BoardSearch::neighbours(std::string_view word) const {
    const std::string key = platform::lowercased(word);
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (auto found = neighbourCache_.find(key); found != neighbourCache_.end()) return found->second;
    }
    // Computed outside the lock: two threads may compute the same entry, with equal results.
    std::unordered_map<std::int32_t, double> best;
    for (WordEmbedding::Language language : {WordEmbedding::Language::spanish, WordEmbedding::Language::english}) {
        const std::shared_ptr<const WordEmbedding> model = WordEmbedding::model(language);
        if (!model || !model->contains(key)) continue;
        for (std::size_t i = 0; i < vocab_.size(); ++i) {
            const std::string& original = vocab_[i].original;
            if (platform::characterCount(original) < 3 || !model->contains(original)) continue;
            const double d = model->distance(key, original);
            if (d >= 0.9) continue;
            const double similarity = std::min(0.15 + 0.65 * (1 - d / 0.9), 0.65);
            double& present = best[static_cast<std::int32_t>(i)];
            present = std::max(present, similarity);
        }
    }
    std::vector<std::pair<std::int32_t, double>> list(best.begin(), best.end());
    std::lock_guard<std::mutex> guard(lock_);
    neighbourCache_[key] = list;
    return list;
}

}  // namespace OstrelCore
