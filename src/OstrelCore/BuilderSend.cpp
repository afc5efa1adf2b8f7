#include "OstrelCore/BuilderSend.h"

#include "OstrelCore/AtomicFile.h"
#include "OstrelCore/BoardActions.h"
#include "OstrelCore/FileLock.h"
#include "OstrelCore/ISO8601.h"
#include "platform/Log.h"
#include "platform/PrivateFile.h"
#include "platform/Text.h"

#include <algorithm>
#include <system_error>

namespace OstrelCore::BuilderSend {
namespace {

namespace fs = std::filesystem;
using platform::Json;

// Other writers add their own records to the same file; a wait this long covers a slow one.
constexpr double kLockWait = 2;

std::optional<std::string> stringMember(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::string link(const std::string& topicId, const std::optional<std::string>& title) {
    return "[[topic:" + topicId + "|" + clipTitle(title).value_or(topicId) + "]]";
}

bool threadHolds(const Json& item, const std::string& messageId) {
    const auto thread = item.find("thread");
    if (thread == item.end() || !thread->is_array()) return false;
    for (const auto& message : *thread) {
        if (stringMember(message, "id") == messageId) return true;
    }
    return false;
}

void post(Json& item, const Json& message, const std::string& now) {
    auto thread = item.find("thread");
    if (thread == item.end() || !thread->is_array()) item["thread"] = Json::array();
    item["thread"].push_back(message);
    item["updatedAt"] = now;
}

// Whether a record's "at" is a readable stamp less than a day before now (a stamp in the future
// counts as fresh).
bool isFresh(const Json& at, platform::TimePoint now) {
    if (!at.is_string()) return false;
    const auto date = ISO8601::date(at.get<std::string>());
    return date && platform::secondsBetween(*date, now) < ttl;
}

template <class J>
bool isFresh(const J& record, const char* key, platform::TimePoint now) {
    const auto found = record.find(key);
    return found != record.end() && isFresh(Json(*found), now);
}

fs::path fileIn(const fs::path& dir) { return dir / std::string(handoffsFile); }

// The file holds something that is not a list of records: it is kept aside before a rewrite
// that would replace it with less.
bool isDamaged(const fs::path& file) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(file, error))) return false;
    const auto bytes = platform::readFile(file);
    if (!bytes) return true;
    const auto parsed = platform::parseOrderedJson(*bytes);
    return !parsed || !parsed->is_array();
}

}  // namespace

bool offered(const std::string& topicId, const std::optional<std::string>& parent,
             const std::optional<std::string>& builderTopic) {
    if (!builderTopic || builderTopic->empty() || topicId == *builderTopic) return false;
    return !parent || *parent != *builderTopic;
}

std::optional<std::string> clipTitle(const std::optional<std::string>& title) {
    if (!title) return std::nullopt;
    std::u32string joined;
    std::u32string word;
    const auto flush = [&] {
        if (word.empty()) return;
        if (!joined.empty()) joined.push_back(U' ');
        joined += word;
        word.clear();
    };
    for (const char32_t c : platform::scalars(*title)) {
        if (platform::isWhitespaceOrNewline(c)) {
            flush();
        } else {
            word.push_back(c);
        }
    }
    flush();
    if (joined.empty()) return std::nullopt;
    return platform::prefixCharacters(platform::utf8(joined), titleMax);
}

std::string postText(const std::string& source, const std::optional<std::string>& title, const std::string& quote) {
    std::string text = "From " + link(source, title) + ":";
    if (quote.empty()) return text;
    for (const auto& line : platform::splitAtLineFeeds(quote)) text += "\n> " + line;
    return text;
}

std::string sourceLine(const std::string& builderTopic, const std::optional<std::string>& builderTitle, bool listening) {
    std::string line(listening ? sentListening : sentWaiting);
    const auto at = line.find("%@");
    return line.replace(at, 2, link(builderTopic, builderTitle));
}

Result apply(Json& root, const std::string& source, const std::string& messageId, const std::string& builderTopic,
             bool listening, const std::string& postId, const std::string& lineId, const std::string& recordId,
             const std::string& now) {
    const auto builder = BoardActions::findItem(builderTopic, root);
    if (!builder) return {Outcome::skipped("the builder topic is gone"), std::nullopt};
    if (threadHolds(*builder, postId)) return {Outcome::duplicate(), std::nullopt};
    const auto sourceItem = BoardActions::findItem(source, root);
    if (!sourceItem) return {Outcome::skipped("no topic"), std::nullopt};
    if (source == builderTopic || stringMember(*sourceItem, "parent") == builderTopic) {
        return {Outcome::skipped("this is the builder topic"), std::nullopt};
    }

    std::optional<std::string> handed;
    if (const auto thread = sourceItem->find("thread"); thread != sourceItem->end() && thread->is_array()) {
        for (const auto& message : *thread) {
            if (stringMember(message, "id") == messageId) {
                handed = stringMember(message, "text");
                break;
            }
        }
    }
    const std::string trimmed = platform::trimWhitespaceAndNewlines(handed.value_or(""));
    if (trimmed.empty()) return {Outcome::skipped("no message text"), std::nullopt};
    const std::string quote = platform::characterCount(trimmed) <= quoteMax
                                  ? trimmed
                                  : platform::prefixCharacters(trimmed, quoteMax - 1) + "…";

    Record record;
    record["id"] = recordId;
    record["topic"] = source;
    record["task"] = platform::prefixCharacters(trimmed, taskMax);
    record["at"] = now;
    record["for"] = "builder";
    record["builderTopic"] = builderTopic;
    record["postId"] = postId;

    const Json handoff = Json::parse(record.dump());
    const Json builderMessage = {{"id", postId},
                                 {"from", "claude"},
                                 {"at", now},
                                 {"job", std::string(job)},
                                 {"fyi", true},
                                 {"handoff", handoff},
                                 {"text", postText(source, stringMember(*sourceItem, "text"), quote)}};
    const Json line = {{"id", lineId},
                       {"from", "claude"},
                       {"at", now},
                       {"job", std::string(job)},
                       {"fyi", true},
                       {"text", sourceLine(builderTopic, stringMember(*builder, "text"), listening)}};
    BoardActions::mutateItem(builderTopic, root, [&](Json& item) { post(item, builderMessage, now); });
    BoardActions::mutateItem(source, root, [&](Json& item) { post(item, line, now); });
    return {Outcome::applied(), record};
}

std::vector<Record> readRecords(const fs::path& dir) {
    std::vector<Record> records;
    const auto bytes = platform::readFile(fileIn(dir));
    if (!bytes) return records;
    const auto parsed = platform::parseOrderedJson(*bytes);
    if (!parsed || !parsed->is_array()) return records;
    for (const auto& element : *parsed) {
        if (element.is_object() && element.contains("id") && element.contains("topic")) records.push_back(element);
    }
    return records;
}

bool append(const std::vector<Record>& records, const fs::path& dir, platform::TimePoint now) {
    if (records.empty()) return true;
    const auto file = fileIn(dir);
    try {
        AtomicFile::createPrivateFolders(dir);
    } catch (const std::exception& error) {
        platform::log::error("board", std::string("hand-off records not written: ") + error.what());
        return false;
    }
    const auto written = FileLock::with(file, kLockWait, [&]() -> bool {
        Record kept = Record::array();
        for (auto& record : readRecords(dir)) {
            if (isFresh(record, "at", now)) kept.push_back(std::move(record));
        }
        for (const auto& record : records) kept.push_back(record);
        while (kept.size() > keepMax) kept.erase(kept.begin());
        try {
            if (isDamaged(file)) platform::keepDamagedAside(file, ISO8601::now(now));
            platform::writeFileAtomically(file, platform::writeJson(kept));
        } catch (const std::exception& error) {
            platform::log::error("board", std::string("hand-off records not written: ") + error.what());
            return false;
        }
        return true;
    });
    return written.value_or(false);
}

std::vector<Record> pendingRecords(const Json& root, const std::string& builderTopic,
                                   const std::vector<Record>& existing, platform::TimePoint now) {
    std::vector<Record> pending;
    const auto builder = BoardActions::findItem(builderTopic, root);
    if (!builder) return pending;
    const auto thread = builder->find("thread");
    if (thread == builder->end() || !thread->is_array()) return pending;
    std::vector<std::string> known;
    for (const auto& record : existing) {
        if (const auto id = record.find("id"); id != record.end() && id->is_string()) known.push_back(id->get<std::string>());
    }
    for (const auto& message : *thread) {
        if (stringMember(message, "job") != job) continue;
        const auto handoff = message.find("handoff");
        if (handoff == message.end() || !handoff->is_object()) continue;
        const auto id = stringMember(*handoff, "id");
        if (!id || std::find(known.begin(), known.end(), *id) != known.end()) continue;
        if (stringMember(*handoff, "for") != "builder" || !isFresh(*handoff, "at", now)) continue;
        pending.push_back(Record::parse(handoff->dump()));
    }
    return pending;
}

std::size_t materialize(const fs::path& dir, const std::string& builderTopic, platform::TimePoint now) {
    const auto bytes = platform::readFile(dir / "board.json");
    if (!bytes) return 0;
    const auto board = platform::parseJson(*bytes);
    if (!board || !board->is_object()) return 0;
    const auto pending = pendingRecords(*board, builderTopic, readRecords(dir), now);
    if (pending.empty()) return 0;
    return append(pending, dir, now) ? pending.size() : 0;
}

}  // namespace OstrelCore::BuilderSend
