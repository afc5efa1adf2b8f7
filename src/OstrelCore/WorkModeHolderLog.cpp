// The Work-mode log: appending a chained line under the log's lock, reading the newest lines,
// and checking the chain against a remembered head.
#include "OstrelCore/WorkModeHolder.h"

#include "ApprovalCore/SignedApproval.h"
#include "OstrelCore/AtomicFile.h"
#include "OstrelCore/FileLock.h"
#include "OstrelCore/JsonRead.h"
#include "platform/Crypto.h"
#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <variant>

namespace OstrelCore {

namespace fs = std::filesystem;
using platform::Json;

namespace {

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find('\n', start);
        const auto stop = end == std::string::npos ? text.size() : end;
        if (stop > start) lines.push_back(text.substr(start, stop - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::string hashOf(const std::string& line) { return ApprovalCore::SignedApproval::sha256Hex(line); }

bool writeAll(int fd, const std::string& bytes) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    return written == static_cast<ssize_t>(bytes.size());
}

// The head, or the message of the failure; runs under the log's lock.
std::variant<std::string, std::string> appendLocked(const WorkModeLogLine& given, const fs::path& log) {
    using Result = std::variant<std::string, std::string>;
    const auto fail = [](const char* message) { return Result(std::in_place_index<1>, message); };

    std::error_code error;
    if (fs::is_directory(log, error)) return fail("the log path is a directory");

    const std::string text = platform::readFile(log).value_or("");
    const auto lines = splitLines(text);

    WorkModeLogLine line = given;
    line.prev = lines.empty() ? "-" : hashOf(lines.back());
    std::string encoded;
    try {
        encoded = platform::writeJson(line.toJson(), platform::JsonLayout::Compact);
    } catch (const std::exception&) {
        return fail("could not encode the line");
    }

    if (lines.size() < WorkModeHolder::logKeep) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return fail("could not open the log");
        // A write cut short leaves a last line without its line feed; end it first so that the
        // new line does not run into it and both stay readable links of the chain.
        const bool torn = !text.empty() && text.back() != '\n';
        const bool ok = writeAll(fd, (torn ? "\n" : "") + encoded + "\n") && ::fsync(fd) == 0;
        ::close(fd);
        if (!ok) return fail("could not write the log");
        return Result(std::in_place_index<0>, hashOf(encoded));
    }

    std::string rewritten;
    for (auto kept = lines.end() - static_cast<std::ptrdiff_t>(WorkModeHolder::logKeep - 1); kept != lines.end(); ++kept) {
        rewritten += *kept;
        rewritten += '\n';
    }
    rewritten += encoded;
    rewritten += '\n';

    const fs::path temporary = log.parent_path() / ("." + log.filename().string() + "." + platform::newUUID() + ".tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return fail("could not open the log");
    if (!writeAll(fd, rewritten)) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return fail("could not rewrite the log");
    }
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    if (!flushed || ::rename(temporary.c_str(), log.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return fail("could not rewrite the log");
    }
    const fs::path folder = log.parent_path().empty() ? fs::path(".") : log.parent_path();
    const int dir = ::open(folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (dir < 0) return fail("could not sync the log folder");
    const bool synced = ::fsync(dir) == 0;
    ::close(dir);
    if (!synced) return fail("could not sync the log folder");
    return Result(std::in_place_index<0>, hashOf(encoded));
}

}  // namespace

Json WorkModeLogLine::toJson() const {
    Json json = {{"at", at}, {"event", event}};
    const auto put = [&json](const char* key, const std::optional<std::string>& value) {
        if (value) json[key] = *value;
    };
    put("requestId", requestId);
    put("title", title);
    put("action", action);
    put("actionHash", actionHash);
    put("deviceId", deviceId);
    put("deviceName", deviceName);
    put("sessionId", sessionId);
    put("reason", reason);
    put("prev", prev);
    return json;
}

std::optional<WorkModeLogLine> WorkModeLogLine::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    bool ok = true;
    WorkModeLogLine line;
    const auto at = JsonRead::strictText(json, "at", ok);
    const auto event = JsonRead::strictText(json, "event", ok);
    line.requestId = JsonRead::strictText(json, "requestId", ok);
    line.title = JsonRead::strictText(json, "title", ok);
    line.action = JsonRead::strictText(json, "action", ok);
    line.actionHash = JsonRead::strictText(json, "actionHash", ok);
    line.deviceId = JsonRead::strictText(json, "deviceId", ok);
    line.deviceName = JsonRead::strictText(json, "deviceName", ok);
    line.sessionId = JsonRead::strictText(json, "sessionId", ok);
    line.reason = JsonRead::strictText(json, "reason", ok);
    line.prev = JsonRead::strictText(json, "prev", ok);
    if (!ok || !at || !event) return std::nullopt;
    line.at = *at;
    line.event = *event;
    return line;
}

namespace {

std::string describe(const std::string& message) { return "unwritable(\"" + message + "\")"; }

std::optional<WorkModeLogLine> decodeLine(const std::string& text) {
    const auto json = platform::parseJson(text);
    if (!json) return std::nullopt;
    return WorkModeLogLine::fromJson(*json);
}

}  // namespace

WorkModeHolder::LogError::LogError(std::string message)
    : std::runtime_error(describe(message)), message_(std::move(message)) {}

std::string WorkModeHolder::append(const WorkModeLogLine& line, const Path& log) {
    const fs::path folder = log.parent_path().empty() ? fs::path(".") : log.parent_path();
    AtomicFile::createPrivateFolders(folder);
    // An existing file in the folder's place counts as a folder that cannot be made.
    if (std::error_code error; !fs::is_directory(folder, error)) {
        throw fs::filesystem_error("could not create the folder", folder, std::make_error_code(std::errc::not_a_directory));
    }
    auto result = FileLock::with(log, logWait, [&] { return appendLocked(line, log); });
    if (!result) throw LogError("the log is busy");
    if (result->index() == 1) throw LogError(std::get<1>(*result));
    return std::get<0>(*result);
}

std::vector<WorkModeLogLine> WorkModeHolder::read(const Path& log, std::size_t limit) {
    std::vector<WorkModeLogLine> decoded;
    const auto text = platform::readFile(log, logReadLimit);
    if (!text) return decoded;
    const auto lines = splitLines(*text);
    const std::size_t count = std::min({limit, logKeep, lines.size()});
    for (std::size_t i = 0; i < count; ++i) {
        if (auto line = decodeLine(lines[lines.size() - 1 - i])) decoded.push_back(std::move(*line));
    }
    return decoded;
}

bool WorkModeHolder::chainIntact(const Path& log, const std::optional<std::string>& head) {
    const auto text = platform::readFile(log);
    if (!text) return !head;
    const auto lines = splitLines(*text);
    if (head && (lines.empty() || hashOf(lines.back()) != *head)) return false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto line = decodeLine(lines[i]);
        if (!line || !line->prev || *line->prev != hashOf(lines[i - 1])) return false;
    }
    return true;
}

}  // namespace OstrelCore
