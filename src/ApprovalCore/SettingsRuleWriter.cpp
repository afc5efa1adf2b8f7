#include "ApprovalCore/SettingsRuleWriter.h"

#include "ApprovalCore/ApprovalError.h"
#include "ApprovalCore/RemoteRuleCheck.h"
#include "platform/Crypto.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace ApprovalCore {

namespace {

namespace fs = std::filesystem;

constexpr size_t chunk = 65536;

std::string standardized(const fs::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::string backupStamp(platform::TimePoint now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &utc);
    return buffer;
}

void closeQuietly(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace

bool RemoteRuleWriter::isPlainId(std::string_view id) {
    if (id.empty() || id.size() > 80) return false;
    for (char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) return false;
    }
    return true;
}

RemoteRuleWriter::PathKind RemoteRuleWriter::kindOf(const Path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return PathKind::missing;
    if (S_ISLNK(info.st_mode)) return PathKind::link;
    if (S_ISDIR(info.st_mode)) return PathKind::directory;
    if (S_ISREG(info.st_mode)) return PathKind::file;
    return PathKind::other;
}

RemoteRuleWriter::Read RemoteRuleWriter::readNoFollow(const Path& file) {
    const auto refused = [](std::string reason) { return Read{Read::Kind::refused, {}, std::move(reason)}; };
    // Non-blocking, so that a pipe put in the file's place cannot hold the open forever.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return Read{Read::Kind::missing, {}, {}};
        if (errno == ELOOP) return refused("the settings file is a link");
        return refused("Quellit can't open the settings file");
    }
    struct stat info {};
    Read result;
    if (::fstat(fd, &info) != 0) {
        result = refused("Quellit can't read the settings file");
    } else if (!S_ISREG(info.st_mode)) {
        result = refused("the settings file is not a plain file");
    } else if (info.st_uid != ::geteuid()) {
        result = refused("the settings file belongs to another user");
    } else if (static_cast<size_t>(info.st_size) > maxBytes) {
        result = refused("the settings file is larger than 1 MB");
    } else {
        std::string bytes;
        char buffer[chunk];
        while (true) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR) continue;
                result = refused("Quellit can't read the settings file");
                break;
            }
            if (got == 0) {
                result = Read{Read::Kind::data, std::move(bytes), {}};
                break;
            }
            bytes.append(buffer, static_cast<size_t>(got));
            if (bytes.size() > maxBytes) {
                result = refused("the settings file is larger than 1 MB");
                break;
            }
        }
    }
    ::close(fd);
    return result;
}

bool RemoteRuleWriter::isInside(const Path& path, const Path& folder) {
    const std::string inner = standardized(path);
    if (!inner.starts_with(standardized(folder) + "/")) return false;
    return kindOf(inner) == PathKind::file;
}

void RemoteRuleWriter::writeAll(int fd, std::string_view bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (put <= 0) throw ApprovalError::refused("write failed");
        written += static_cast<size_t>(put);
    }
}

std::optional<RemoteRuleWriter::Path> RemoteRuleWriter::resolve(const std::string& file,
                                                                 const std::vector<Path>& projects) const {
    if (file == RemoteRuleText::globalFile) return home / ".claude" / "settings.json";
    if (RemoteRuleCheck::fileShapeProblem(file)) return std::nullopt;
    const std::string project = file.substr(0, file.size() - std::string_view("/.claude/settings.json").size());
    if (project == standardized(home)) return std::nullopt;
    for (const auto& known : projects) {
        if (project == standardized(known)) return Path(file);
    }
    return std::nullopt;
}

RemoteRuleWriter::Path RemoteRuleWriter::writeBackup(std::string_view bytes, const std::string& id,
                                                     platform::TimePoint now) const {
    const Path folder = backupsDir();
    fs::create_directories(folder);  // throws the platform's error
    fs::permissions(folder, fs::perms::owner_all);
    fs::permissions(folder.parent_path(), fs::perms::owner_all);

    const std::string base = id + "-" + backupStamp(now);
    Path target = folder / (base + ".json");
    for (int n = 2; kindOf(target) != PathKind::missing; ++n) target = folder / (base + "-" + std::to_string(n) + ".json");

    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw ApprovalError::refused("could not create the backup");
    try {
        writeAll(fd, bytes);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::fsync(fd);
    ::close(fd);
    return target;
}

std::optional<std::string> RemoteRuleWriter::atomicReplace(const Path& file, std::string_view bytes,
                                                           const std::optional<std::string>& expectedSha,
                                                           std::optional<std::uint16_t> mode) const {
    mode_t fileMode = 0644;
    if (mode) {
        fileMode = *mode;
    } else if (struct stat info {}; ::lstat(file.c_str(), &info) == 0) {
        fileMode = info.st_mode & 07777;
    }
    const Path temporary = file.parent_path() / ("." + file.filename().string() + ".quellit-" +
                                                 platform::newUUID().substr(0, 8));
    const std::string cannotWrite = "could not write next to the settings file";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileMode);
    if (fd < 0) return cannotWrite;
    ::fchmod(fd, fileMode);
    try {
        writeAll(fd, bytes);
    } catch (const ApprovalError&) {
        closeQuietly(fd);
        ::unlink(temporary.c_str());
        return cannotWrite;
    }
    ::fsync(fd);
    ::close(fd);

    if (beforeRename) {
        try {
            beforeRename();
        } catch (...) {
            return "Quellit stopped before replacing the file; nothing changed";
        }
    }
    const Read current = readNoFollow(file);
    const bool unchanged = expectedSha ? current.kind == Read::Kind::data && platform::sha256Hex(current.bytes) == *expectedSha
                                       : current.kind == Read::Kind::missing;
    if (!unchanged) {
        ::unlink(temporary.c_str());
        return "the file changed while Quellit was writing; nothing changed";
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return "could not replace the settings file";
    }
    const int folder = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return std::nullopt;
}

RemoteRuleWriter::Outcome RemoteRuleWriter::add(const RemoteRuleText& text, const std::string& requestId,
                                                const std::vector<Path>& projects, platform::TimePoint now) const {
    if (RemoteRuleCheck::refusal(text.section, text.rule, text.file)) return Outcome::refused("Quellit refuses this rule");
    if (!isPlainId(requestId)) return Outcome::refused("the request id is not plain");
    const auto file = resolve(text.file, projects);
    if (!file) return Outcome::refused("that file is not ~/.claude/settings.json or a project Quellit knows");
    const Path claudeFolder = file->parent_path();
    const Path projectFolder = claudeFolder.parent_path();
    const bool global = text.isGlobal();
    if (!global && kindOf(projectFolder) != PathKind::directory) {
        return Outcome::refused("the project folder is a link or doesn't exist");
    }
    switch (kindOf(claudeFolder)) {
        case PathKind::directory: break;
        case PathKind::missing:
            if (global) return Outcome::refused("~/.claude doesn't exist on this Mac");
            if (kindOf(projectFolder) != PathKind::directory) return Outcome::refused("the project folder doesn't exist");
            if (::mkdir(claudeFolder.c_str(), 0755) != 0 && errno != EEXIST) {
                return Outcome::refused("could not create the project's .claude folder");
            }
            if (kindOf(claudeFolder) != PathKind::directory) {
                return Outcome::refused("could not create the project's .claude folder");
            }
            break;
        default: return Outcome::refused("the .claude folder is a link or not a folder");
    }

    const Read old = readNoFollow(*file);
    if (old.kind == Read::Kind::refused) return Outcome::refused(old.reason);
    const bool created = old.kind == Read::Kind::missing;
    const std::string startBytes = created ? std::string("{\n}\n") : old.bytes;
    const Insert inserted = insert(text.rule, text.section, startBytes);
    if (inserted.kind == Insert::Kind::refused) return Outcome::refused(inserted.reason);
    if (inserted.kind == Insert::Kind::already) return Outcome::already();
    const std::string& newBytes = inserted.bytes;
    if (newBytes.size() > maxBytes) return Outcome::refused("the file would be larger than 1 MB");

    std::optional<std::string> beforeSha;
    std::optional<std::string> backup;
    std::optional<std::string> problem;
    if (!created) {
        beforeSha = platform::sha256Hex(old.bytes);
        try {
            backup = writeBackup(old.bytes, requestId, now).string();
        } catch (const std::exception& error) {
            return Outcome::refused("could not keep a copy of the file (" + std::string(error.what()) + ")");
        }
        problem = atomicReplace(*file, newBytes, beforeSha, std::nullopt);
    } else {
        problem = atomicReplace(*file, newBytes, std::nullopt, 0644);
    }
    if (problem) return Outcome::refused(*problem);

    const Read back = readNoFollow(*file);
    bool readsBack = back.kind == Read::Kind::data && back.bytes == newBytes;
    if (readsBack) {
        try {
            readsBack = count(text.rule, StrictJSON::parse(back.bytes), text.section) == 1;
        } catch (const StrictJSON::ParseError&) {
            readsBack = false;
        }
    }
    if (!readsBack) return Outcome::refused("the file didn't read back as written; check it (a copy was kept)");
    return Outcome::applied(beforeSha, platform::sha256Hex(newBytes), backup, created);
}

RemoteRuleWriter::UndoOutcome RemoteRuleWriter::undo(const RemoteRuleText& text, const std::string& requestId,
                                                     const std::vector<Path>& projects, const std::string& afterSha256,
                                                     const std::optional<std::string>& backup,
                                                     platform::TimePoint now) const {
    const auto file = isPlainId(requestId) ? resolve(text.file, projects) : std::nullopt;
    if (!file) return UndoOutcome::refused("that file is not one Quellit may change");
    const Path claudeFolder = file->parent_path();
    if (kindOf(claudeFolder) != PathKind::directory) {
        return UndoOutcome::refused("the .claude folder is a link or not a folder");
    }
    if (!text.isGlobal() && kindOf(claudeFolder.parent_path()) != PathKind::directory) {
        return UndoOutcome::refused("the project folder is a link or doesn't exist");
    }
    const std::string gone = "The rule is no longer in the file. Nothing to undo.";
    const Read current = readNoFollow(*file);
    if (current.kind != Read::Kind::data) return UndoOutcome::nothingToUndo(gone);
    const std::string currentSha = platform::sha256Hex(current.bytes);

    // Nobody touched the file since the add: put the backup back as it was.
    if (currentSha == afterSha256 && backup && isInside(*backup, backupsDir())) {
        const Read saved = readNoFollow(*backup);
        if (saved.kind == Read::Kind::data) {
            const Insert redone = insert(text.rule, text.section, saved.bytes);
            if (redone.kind == Insert::Kind::text && redone.bytes == current.bytes) {
                if (auto problem = atomicReplace(*file, saved.bytes, currentSha, std::nullopt)) {
                    return UndoOutcome::refused(*problem);
                }
                return UndoOutcome::restored(platform::sha256Hex(saved.bytes));
            }
        }
    }

    int present = 0;
    try {
        present = count(text.rule, StrictJSON::parse(current.bytes), text.section);
    } catch (const StrictJSON::ParseError&) {
        return UndoOutcome::refused("Quellit can't read the file as plain JSON any more");
    }
    if (present == 0) return UndoOutcome::nothingToUndo(gone);
    const auto removed = remove(text.rule, text.section, current.bytes);
    if (!removed) return UndoOutcome::refused("Quellit could not remove it without touching other lines");
    std::string copy;
    try {
        copy = writeBackup(current.bytes, requestId + "-undo", now).string();
    } catch (const std::exception& error) {
        return UndoOutcome::refused("could not keep a copy of the file (" + std::string(error.what()) + ")");
    }
    if (auto problem = atomicReplace(*file, *removed, currentSha, std::nullopt)) return UndoOutcome::refused(*problem);
    return UndoOutcome::removedOnly(platform::sha256Hex(*removed), copy);
}

}  // namespace ApprovalCore
