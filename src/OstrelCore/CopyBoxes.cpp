#include "OstrelCore/CopyBoxes.h"

#include "platform/Text.h"

#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

namespace OstrelCore::CopyBoxes {
namespace {

constexpr std::string_view kFence = "```";
constexpr std::size_t kCacheLimit = 2000;

bool isIndentCharacter(char c) { return c == ' ' || c == '\t'; }
bool isBlank(std::string_view line) { return platform::trimHorizontalWhitespace(line).empty(); }

struct Opening {
    std::size_t ticks = 0;
    std::size_t indent = 0;
    std::string label;
};

std::optional<Opening> opening(std::string_view line) {
    Opening fence;
    while (fence.indent < line.size() && isIndentCharacter(line[fence.indent])) ++fence.indent;
    std::size_t end = fence.indent;
    while (end < line.size() && line[end] == '`') ++end;
    fence.ticks = end - fence.indent;
    if (fence.ticks < 3) return std::nullopt;
    fence.label = platform::trimHorizontalWhitespace(line.substr(end));
    if (fence.label.find('`') != std::string::npos) return std::nullopt;
    return fence;
}

bool closes(std::string_view line, std::size_t ticks) {
    const auto trimmed = platform::trimHorizontalWhitespace(line);
    return trimmed.size() >= ticks && trimmed.find_first_not_of('`') == std::string::npos;
}

std::string deindented(const std::string& line, std::size_t indent) {
    std::size_t cut = 0;
    while (cut < indent && cut < line.size() && isIndentCharacter(line[cut])) ++cut;
    return line.substr(cut);
}

struct Span {
    std::size_t open = 0;
    std::size_t close = 0;
    std::optional<Box> box;  // absent when the body is blank
};

std::vector<Span> spans(const std::vector<std::string>& lines) {
    std::vector<Span> found;
    std::size_t i = 0;
    while (i < lines.size()) {
        const auto fence = opening(lines[i]);
        std::size_t close = i + 1;
        if (fence) {
            while (close < lines.size() && !closes(lines[close], fence->ticks)) ++close;
        }
        if (!fence || close >= lines.size()) {  // no closing fence: the line stays prose
            ++i;
            continue;
        }
        std::size_t first = i + 1;
        std::size_t last = close;  // one past the body's last line
        while (first < last && isBlank(lines[first])) ++first;
        while (last > first && isBlank(lines[last - 1])) --last;
        Span span{i, close, std::nullopt};
        if (first < last) {
            std::string body;
            for (std::size_t k = first; k < last; ++k) {
                if (k > first) body += '\n';
                body += deindented(lines[k], fence->indent);
            }
            span.box = Box{fence->label, std::move(body)};
        }
        found.push_back(std::move(span));
        i = close + 1;
    }
    return found;
}

std::vector<Piece> parse(std::string_view text) {
    const auto all = lines(text);
    std::vector<Piece> result;
    std::size_t next = 0;
    for (auto& span : spans(all)) {
        for (; next < span.open; ++next) result.emplace_back(all[next]);
        if (span.box) result.emplace_back(std::move(*span.box));
        next = span.close + 1;
    }
    for (; next < all.size(); ++next) result.emplace_back(all[next]);
    return result;
}

bool hasFence(std::string_view text) { return text.find(kFence) != std::string_view::npos; }

// One cache for the process: message views ask about the same texts over and over.
struct Cache {
    std::mutex lock;
    std::unordered_map<std::string, std::vector<Piece>> pieces;
};

Cache& cache() {
    static Cache shared;
    return shared;
}

}  // namespace

std::vector<std::string> lines(std::string_view text) {
    auto split = platform::splitAtLineFeeds(text);
    for (auto& line : split) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    return split;
}

std::vector<Piece> pieces(std::string_view text) {
    if (!hasFence(text)) {
        const auto all = lines(text);
        return std::vector<Piece>(all.begin(), all.end());
    }
    auto& shared = cache();
    const std::string key(text);
    {
        std::lock_guard guard(shared.lock);
        if (const auto hit = shared.pieces.find(key); hit != shared.pieces.end()) return hit->second;
    }
    // Parsing runs outside the lock; two threads may parse one text and store equal results.
    auto parsed = parse(text);
    std::lock_guard guard(shared.lock);
    if (shared.pieces.size() > kCacheLimit) shared.pieces.clear();
    shared.pieces[key] = parsed;
    return parsed;
}

std::vector<Box> boxes(std::string_view text) {
    std::vector<Box> found;
    for (auto& piece : pieces(text)) {
        if (auto* box = std::get_if<Box>(&piece)) found.push_back(std::move(*box));
    }
    return found;
}

bool hasBoxes(std::string_view text) { return hasFence(text) && !boxes(text).empty(); }

std::vector<std::string> linesOutside(std::string_view text) {
    if (!hasFence(text)) return lines(text);
    std::vector<std::string> prose;
    for (auto& piece : pieces(text)) {
        if (auto* line = std::get_if<std::string>(&piece)) prose.push_back(std::move(*line));
    }
    return prose;
}

std::string stripFences(std::string_view text) {
    if (!hasFence(text)) return std::string(text);
    std::string joined;
    bool first = true;
    for (const auto& piece : pieces(text)) {
        if (!first) joined += '\n';
        first = false;
        joined += std::holds_alternative<Box>(piece) ? std::get<Box>(piece).body : std::get<std::string>(piece);
    }
    return joined;
}

std::vector<bool> insideMask(std::string_view text) {
    const auto all = lines(text);
    std::vector<bool> mask(all.size(), false);
    if (!hasFence(text)) return mask;
    for (const auto& span : spans(all)) {
        for (std::size_t i = span.open; i <= span.close; ++i) mask[i] = true;
    }
    return mask;
}

bool isCodeLanguage(std::string_view label) {
    static const std::set<std::string, std::less<>> codeLanguages = {
        "bash", "sh",     "zsh",    "shell",   "console", "terminal", "swift",   "js",         "javascript", "jsx",
        "ts",   "typescript", "tsx", "json",   "yaml",    "yml",      "toml",    "ini",        "xml",        "html",
        "css",  "scss",   "sql",    "python",  "py",      "ruby",     "rb",      "go",         "rust",       "rs",
        "java", "kotlin", "kt",     "c",       "cpp",     "c++",      "objc",    "php",        "diff",       "patch",
        "dns",  "env",    "dotenv", "graphql", "dockerfile", "makefile", "regex", "csv",        "code"};
    return codeLanguages.count(platform::lowercased(platform::trimHorizontalWhitespace(label))) > 0;
}

bool Box::isCode() const { return isCodeLanguage(label); }
bool Box::isShellCommand() const { return CopyBoxes::isShellCommand(label, body); }

}  // namespace OstrelCore::CopyBoxes
