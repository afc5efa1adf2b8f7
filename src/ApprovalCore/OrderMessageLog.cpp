#include "ApprovalCore/OrderMessageLog.h"

#include "ApprovalCore/ApprovalFiles.h"
#include "ApprovalCore/RecordFile.h"
#include "ApprovalCore/SignedApproval.h"
#include "platform/Crypto.h"
#include "platform/Log.h"
#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <system_error>

namespace ApprovalCore {

using platform::Json;

namespace {

// The record is never pruned, so it is read whatever its size.
constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();

// "n" as a whole JSON number (1.0 counts), never a boolean.
std::optional<double> wholeNumber(const Json& value) {
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    if (std::floor(number) != number) return std::nullopt;
    return number;
}

std::optional<std::string> nonEmptyText(const Json& object, const char* key) {
    auto text = platform::stringMember(object, key);
    if (!text || text->empty()) return std::nullopt;
    return text;
}

// Whether the text ends where the line split would end it: empty, or with a line feed that
// directly follows no carriage return. Otherwise its last line is unterminated.
bool endsAtLineEnd(std::string_view text) {
    if (text.empty()) return true;
    if (text.back() != '\n') return false;
    return text.size() < 2 || text[text.size() - 2] != '\r';
}

struct ReadRecord {
    bool present = false;
    std::optional<std::string> text;  // absent: present but unreadable
};

ReadRecord readRecordFile(const std::filesystem::path& url) {
    ReadRecord read;
    read.present = RecordFile::isPresent(url);
    if (read.present) read.text = platform::readFile(url, kNoLimit);
    return read;
}

std::optional<OrderMessageLog> recordOf(const ReadRecord& read) {
    if (!read.present) return OrderMessageLog{};
    if (!read.text) return std::nullopt;
    return OrderMessageLog::parse(*read.text);
}

[[noreturn]] void throwSystemError(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Writes all of the bytes at the end of the file and flushes them. When a write fails part way,
// the file is cut back to where it was, so that a half line does not leave the record damaged.
void appendBytes(const std::filesystem::path& url, const std::string& bytes) {
    const int fd = ::open(url.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) throwSystemError("could not open order-messages.log");
    const off_t start = ::lseek(fd, 0, SEEK_END);
    size_t written = 0;
    int failure = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            failure = errno;
            break;
        }
        written += static_cast<size_t>(n);
    }
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    if (failure != 0 && written > 0 && start >= 0) {
        if (::ftruncate(fd, start) != 0) {
            platform::log::error("approvals", "a half-written line stays at the end of order-messages.log");
        }
    }
    ::close(fd);  // an error while closing is ignored: the bytes are flushed
    if (failure != 0) {
        errno = failure;
        throwSystemError("could not write order-messages.log");
    }
}

}  // namespace

std::optional<OrderMessageLog> OrderMessageLog::parse(std::string_view text) {
    // Split at every line feed, except one that follows a carriage return: that pair stays
    // inside its piece (and such a piece is not a valid line).
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && !(i > 0 && text[i - 1] == '\r')) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    pieces.push_back(text.substr(start));

    OrderMessageLog record;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::string_view piece = pieces[i];
        if (piece.empty()) {
            if (i + 1 == pieces.size()) break;
            return std::nullopt;
        }
        const auto json = platform::parseJson(piece);
        if (!json || !json->is_object()) return std::nullopt;
        const auto n = json->find("n");
        if (n == json->end()) return std::nullopt;
        const auto number = wholeNumber(*n);
        if (!number || *number != static_cast<double>(record.entries.size() + 1)) return std::nullopt;
        const auto topic = nonEmptyText(*json, "topic");
        const auto msg = nonEmptyText(*json, "msg");
        if (!topic || !msg) return std::nullopt;
        if (platform::stringMember(*json, "prev") != record.tip) return std::nullopt;
        record.entries.push_back({*topic, *msg});
        record.tip = platform::sha256Hex(piece);
    }
    return record;
}

std::optional<std::string> OrderMessageLog::line(const std::string& topic, const std::string& msg,
                                                 const std::string& at) const {
    try {
        Json object = Json::object();
        object["at"] = at;
        object["msg"] = msg;
        object["n"] = static_cast<std::int64_t>(entries.size() + 1);
        object["prev"] = tip;
        object["topic"] = topic;
        return platform::writeJson(object, platform::JsonLayout::Compact, platform::Slashes::Plain);
    } catch (const std::exception&) {
        return std::nullopt;  // a text that is not UTF-8
    }
}

std::optional<std::size_t> OrderMessageLog::position(const std::string& msg, const std::string& topicId) const {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].msg == msg && entries[i].topic == topicId) return i;
    }
    return std::nullopt;
}

bool OrderMessageLog::hasLater(std::size_t position, const std::string& topicId) const {
    if (position >= entries.size()) return false;
    const std::string& msg = entries[position].msg;
    return std::any_of(entries.begin() + static_cast<std::ptrdiff_t>(position) + 1, entries.end(),
                       [&](const Entry& entry) { return entry.topic == topicId && entry.msg != msg; });
}

std::optional<OrderMessageLog> ApprovalFiles::orderMessageLog() const {
    return recordOf(readRecordFile(orderMessageLogURL()));
}

void ApprovalFiles::appendOrderMessage(const std::string& topicId, const std::string& messageId,
                                       platform::TimePoint now) const {
    if (topicId.empty() || messageId.empty()) return;
    const Path url = orderMessageLogURL();
    locked(url, standardWait, [&] {
        const ReadRecord read = readRecordFile(url);
        const auto record = recordOf(read);
        if (!record) throw ApprovalError::refused(OrderApproval::messageLogDamaged);
        const auto next = record->line(topicId, messageId, SignedApproval::stamp(now));
        if (!next) throw ApprovalError::refused(OrderApproval::messageLogUnwritable);

        ensureConfigDir();
        if (!read.present) {
            const int fd = ::open(url.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) throw ApprovalError::refused(OrderApproval::messageLogUncreatable);
            ::close(fd);
        }
        // A last line that was written whole but lost its line feed is ended first; appending
        // straight after it would join two lines into one that no longer parses.
        const bool unterminated = read.text && !endsAtLineEnd(*read.text);
        appendBytes(url, (unterminated ? "\n" : "") + *next + "\n");
    });
}

void ApprovalFiles::recordSyncedHisMessages(const std::vector<SyncedMessage>& messages,
                                            platform::TimePoint now) const {
    const auto textOf = [](const Json& doc, const char* key) {
        return doc.is_object() ? platform::stringMember(doc, key).value_or("") : std::string();
    };
    std::vector<const SyncedMessage*> ordered;
    for (const auto& message : messages) ordered.push_back(&message);
    std::stable_sort(ordered.begin(), ordered.end(), [&](const SyncedMessage* a, const SyncedMessage* b) {
        const std::string atA = textOf(a->doc, "at"), atB = textOf(b->doc, "at");
        if (atA != atB) return atA < atB;
        return textOf(a->doc, "id") < textOf(b->doc, "id");
    });

    for (const SyncedMessage* message : ordered) {
        const Json& doc = message->doc;
        if (!doc.is_object()) continue;
        const auto id = nonEmptyText(doc, "id");
        if (!id || platform::stringMember(doc, "from") != std::optional<std::string>("velmo")) continue;
        if (message->topicId.empty() || doc.contains("job")) continue;
        std::optional<std::string> origin = platform::stringMember(doc, "origin");
        if (!origin) {
            const auto order = doc.find("order");
            if (order != doc.end() && order->is_object()) origin = platform::stringMember(*order, "origin");
        }
        if (origin == "agent" || origin == "imported") continue;

        const auto record = orderMessageLog();
        if (!record) {
            platform::log::warning("approvals", "the record of his messages is damaged; synced messages are not recorded");
            return;
        }
        if (record->position(*id, message->topicId)) continue;
        try {
            appendOrderMessage(message->topicId, *id, now);
        } catch (const std::exception& error) {
            platform::log::warning("approvals", "message " + *id + " was not recorded: " + error.what());
        }
    }
}

}  // namespace ApprovalCore
