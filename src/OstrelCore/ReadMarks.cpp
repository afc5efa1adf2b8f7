#include "OstrelCore/ReadMarks.h"

#include "OstrelCore/BoardViews.h"
#include "OstrelCore/ISO8601.h"
#include "platform/Pattern.h"
#include "platform/Text.h"


namespace OstrelCore::Viewed {
namespace {

using platform::Json;

bool isArrayOfObjects(const Json& value) {
    if (!value.is_array()) return false;
    for (const auto& element : value) {
        if (!element.is_object()) return false;
    }
    return true;
}

std::optional<platform::TimePoint> textDate(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return ISO8601::date(found->get<std::string>());
}

// Claude's latest stamped word in a raw topic; the raw rule knows no body or legacy test.
std::optional<platform::TimePoint> claudeLatest(const Json& item) {
    const auto thread = item.find("thread");
    if (thread == item.end() || !isArrayOfObjects(*thread)) return std::nullopt;
    std::optional<platform::TimePoint> latest;
    for (const auto& message : *thread) {
        const auto from = message.find("from");
        if (from == message.end() || !from->is_string()) continue;
        const auto sender = from->get<std::string>();
        if (sender == "velmo" || sender == "nelka") continue;
        const auto quiet = message.find("quiet");
        if (quiet != message.end() && quiet->is_boolean() && quiet->get<bool>()) continue;
        const auto date = textDate(message, "at");
        if (date && (!latest || *date > *latest)) latest = date;
    }
    return latest;
}

const BoardMessage* latestProgress(const BoardItem& item) {
    for (auto it = item.thread.rbegin(); it != item.thread.rend(); ++it) {
        if (isProgress(*it)) return &*it;
    }
    return nullptr;
}

std::string previewText(const BoardMessage& message) {
    const std::string& body = message.bodyText();
    return body.empty() ? message.summary() : body;
}

const platform::Pattern& markdownMarker() {
    static const platform::Pattern pattern(R"(^(#{1,6}\s+|>+\s*|[-*+]\s+|\d+[.)]\s+))");
    return pattern;
}
const platform::Pattern& linkOrImage() {
    static const platform::Pattern pattern(R"(!?\[([^\]]*)\]\([^)]*\))");
    return pattern;
}
const platform::Pattern& sentenceEnd() {
    static const platform::Pattern pattern(R"([.!?](\s|$))");
    return pattern;
}

std::vector<std::u32string> linesOf(std::string_view text) {
    std::vector<std::u32string> lines(1);
    for (const char32_t c : platform::scalars(text)) {
        if (platform::isLineBreak(c)) {
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

bool isRule(std::string_view line) {
    for (const char c : line) {
        if (std::string_view("-*_=|# ").find(c) == std::string_view::npos) return false;
    }
    return true;
}

std::string collapsed(const std::string& text) {
    std::string joined;
    std::string word;
    for (const char32_t c : platform::scalars(text)) {
        if (platform::isHorizontalWhitespace(c) || platform::isWhitespaceOrNewline(c)) {
            if (!word.empty()) joined += (joined.empty() ? "" : " ") + word;
            word.clear();
        } else {
            word += platform::utf8(c);
        }
    }
    if (!word.empty()) joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

}  // namespace

bool isProgress(const BoardMessage& message) {
    return message.isClaude() && !message.quiet && message.id != "legacy-detail" && message.hasBody();
}

Result stamp(platform::Json& root, const std::string& id, platform::TimePoint at) {
    if (!root.is_object()) return Result::skipped("the topic is gone");
    const auto sections = root.find("sections");
    if (sections == root.end() || !isArrayOfObjects(*sections)) return Result::skipped("the topic is gone");
    for (auto& section : *sections) {
        const auto items = section.find("items");
        if (items == section.end() || !isArrayOfObjects(*items)) continue;
        for (auto& item : *items) {
            const auto itemId = item.find("id");
            if (itemId == item.end() || !itemId->is_string() || itemId->get<std::string>() != id) continue;
            const auto mark = textDate(item, "viewedAt");
            if (mark && *mark >= at) return Result::duplicate();
            const auto latest = claudeLatest(item);
            if (!latest) return Result::duplicate();
            if (mark && *latest <= *mark) return Result::duplicate();
            item[std::string(field)] = ISO8601::now(at);
            return Result::applied();
        }
    }
    return Result::skipped("the topic is gone");
}

std::optional<platform::TimePoint> seenAt(const BoardItem& item, std::optional<platform::TimePoint> local,
                                          std::optional<platform::TimePoint> baseline) {
    std::optional<platform::TimePoint> latest = item.viewedAt ? ISO8601::date(*item.viewedAt) : std::nullopt;
    for (const auto& other : {local, baseline}) {
        if (other && (!latest || *other > *latest)) latest = other;
    }
    return latest;
}

bool isUnreadProgress(const BoardItem& item, std::optional<platform::TimePoint> seen, bool awaitsReview) {
    if (item.isDone()) return false;
    if (item.turn() == "velmo" && !AgentChat::isChat(item)) return false;
    if (awaitsReview || !seen) return false;
    const BoardMessage* progress = latestProgress(item);
    if (!progress || !progress->at) return false;
    const auto date = ISO8601::date(*progress->at);
    return date && *date > *seen;
}

std::optional<std::string> preview(const BoardItem& item, long limit) {
    const BoardMessage* progress = latestProgress(item);
    if (!progress) return std::nullopt;
    return firstLine(previewText(*progress), limit);
}

std::optional<std::string> askQuestion(const BoardItem& item) {
    const BoardMessage* progress = latestProgress(item);
    if (!progress) return std::nullopt;
    for (const auto& block : progress->blocks) {
        // A decision widget: type "decision" and an id that is non-blank text.
        if (!block.is_object()) continue;
        const auto type = block.find("type");
        if (type == block.end() || !type->is_string() || type->get<std::string>() != "decision") continue;
        const auto blockId = block.find("id");
        if (blockId == block.end() || !blockId->is_string() ||
            platform::trimWhitespaceAndNewlines(blockId->get<std::string>()).empty())
            continue;
        const auto question = block.find("question");
        if (question == block.end() || !question->is_string()) continue;
        if (auto line = firstLine(question->get<std::string>(), 90)) return line;
    }
    return std::nullopt;
}

std::vector<std::string> sentences(const BoardItem& item, long max) {
    std::vector<std::string> kept;
    long count = 0;
    for (auto it = item.thread.rbegin(); it != item.thread.rend(); ++it) {
        if (count >= max) break;
        if (!isProgress(*it)) continue;
        ++count;
        const auto line = firstLine(previewText(*it), 400);
        if (!line) continue;
        const auto sentence = sentenceEnd().firstMatch(*line);
        kept.push_back(sentence ? platform::trimWhitespaceAndNewlines(sentence->through) : *line);
    }
    return kept;
}

std::optional<std::string> firstLine(std::string_view text, long limit) {
    if (limit < 1) limit = 1;
    for (const auto& scalars : linesOf(text)) {
        std::string line = platform::trimHorizontalWhitespace(platform::utf8(scalars));
        if (line.empty() || line.starts_with("```") || isRule(line)) continue;
        line = markdownMarker().replaceFirst(line, "");
        line = linkOrImage().replaceAll(line, "$1");
        std::erase_if(line, [](char c) { return c == '*' || c == '_' || c == '`' || c == '~'; });
        line = collapsed(line);
        if (line.empty()) continue;
        if (platform::characterCount(line) <= static_cast<size_t>(limit)) return line;
        return platform::trimHorizontalWhitespace(platform::prefixCharacters(line, static_cast<size_t>(limit - 1))) +
               "…";
    }
    return std::nullopt;
}

}  // namespace OstrelCore::Viewed
