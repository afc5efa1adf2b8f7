#include "OstrelCore/AttachmentImport.h"

#include "OstrelCore/BoardActions.h"
#include "OstrelCore/BoardFile.h"
#include "OstrelCore/BoardItem.h"
#include "platform/PrivateFile.h"
#include "platform/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace OstrelCore {
namespace {

namespace fs = std::filesystem;

// Closes the descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

std::string base36(std::int64_t value) {
    if (value <= 0) return "0";
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string text;
    while (value > 0) {
        text.insert(text.begin(), digits[value % 36]);
        value /= 36;
    }
    return text;
}

bool isSafeCharacter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// The text after the last "." of the name's last path component, and the name without it.
std::pair<std::string, std::string> splitExtension(const std::string& name) {
    const auto slash = name.rfind('/');
    const auto lastComponent = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot < lastComponent) return {name, ""};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

bool isInside(const fs::path& folder, const fs::path& parent) {
    std::error_code error;
    const fs::path resolvedFolder = fs::canonical(folder, error);
    if (error) return false;
    const fs::path resolvedParent = fs::canonical(parent, error);
    if (error) return false;
    return resolvedFolder.parent_path() == resolvedParent;
}

// Copies exactly `size` bytes; false when the source ends early, grows, or a write fails.
bool copyBytes(int from, int to, std::int64_t size) {
    char buffer[64 * 1024];
    std::int64_t copied = 0;
    for (;;) {
        const ssize_t count = ::read(from, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (count == 0) break;
        copied += count;
        if (copied > size) return false;
        for (ssize_t written = 0; written < count;) {
            const ssize_t step = ::write(to, buffer + written, static_cast<size_t>(count - written));
            if (step < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            written += step;
        }
    }
    return copied == size && ::fsync(to) == 0;
}

}  // namespace

std::string BoardFile::safe(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    std::u32string scalars;
    if (U_SUCCESS(status)) {
        const icu::UnicodeString decomposed =
            nfd->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))), status);
        std::string utf8;
        if (U_SUCCESS(status)) decomposed.toUTF8String(utf8);
        scalars = platform::scalars(utf8);
    } else {
        scalars = platform::scalars(text);
    }
    std::string cleaned;
    bool inRun = false;
    for (const char32_t c : scalars) {
        if (c >= 0x0300 && c <= 0x036F) continue;
        if (isSafeCharacter(c)) {
            cleaned += static_cast<char>(c);
            inRun = false;
        } else if (!inRun) {
            cleaned += '-';
            inRun = true;
        }
    }
    const auto first = cleaned.find_first_not_of('-');
    if (first == std::string::npos) return "file";
    cleaned = cleaned.substr(first, cleaned.find_last_not_of('-') - first + 1);
    if (cleaned.size() > 80) cleaned.resize(80);
    if (cleaned.empty() || cleaned == "." || cleaned == "..") return "file";
    return cleaned;
}

const std::map<std::string, std::string>& BoardFile::mimes() {
    static const std::map<std::string, std::string> table = {
        {"pdf", "application/pdf"}, {"png", "image/png"},      {"jpg", "image/jpeg"},     {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},       {"webp", "image/webp"},    {"heic", "image/heic"},    {"txt", "text/plain"},
        {"md", "text/markdown"},    {"csv", "text/csv"},       {"json", "application/json"}, {"html", "text/html"},
    };
    return table;
}

AttachmentImport BoardFile::importFiles(const std::vector<BoardAction>& actions, const FileLocator& files,
                                        platform::TimePoint now) const {
    std::vector<const BoardAction*> carrying;
    for (const auto& action : actions) {
        const bool kept = action.kind == BoardAction::Kind::reply || action.kind == BoardAction::Kind::newTopic;
        if (kept && action.files && !action.files->empty()) carrying.push_back(&action);
    }
    if (carrying.empty() || !files) return {};

    const Raw raw = readRaw();
    AttachmentImport imported;
    for (const BoardAction* action : carrying) {
        if (action->itemId) {
            if (const auto rawItem = BoardActions::findItem(*action->itemId, raw.root)) {
                if (const auto item = BoardItem::fromJson(*rawItem)) {
                    bool delivered = false;
                    for (const auto& message : item->thread) delivered = delivered || message.id == action->id;
                    if (delivered) continue;
                }
            }
        }
        const std::string topic = action->itemId.value_or("topic");
        const auto& list = *action->files;
        for (std::size_t index = 0; index < list.size() && index < attachmentsPerAction; ++index) {
            if (list[index].size > attachmentSizeLimit) continue;
            const auto location = files(*action, index);
            if (!location) continue;
            if (auto attachment = importAttachment(*location, list[index], topic, now)) {
                imported[action->id][index] = std::move(*attachment);
            }
        }
    }
    return imported;
}

std::optional<BoardAttachment> BoardFile::importAttachment(const Path& location, const ActionFile& file,
                                                           const std::string& topic, platform::TimePoint now) const {
    try {
        // The size is read from the open file, so the file checked is the file copied.
        Descriptor source(::open(location.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (source.fd < 0) return std::nullopt;
        struct stat attributes {};
        if (::fstat(source.fd, &attributes) != 0 || !S_ISREG(attributes.st_mode)) return std::nullopt;
        const std::int64_t size = attributes.st_size;
        if (size > attachmentSizeLimit) return std::nullopt;

        const Path folder = attachmentsDir() / safe(topic);
        try {
            platform::ensurePrivateDirectory(attachmentsDir());
            platform::ensurePrivateDirectory(folder);
        } catch (const std::exception&) {
            // A folder that cannot be made shows up as a failed copy below.
        }
        // The copy lands only in a folder of attachments/ itself, never through a link elsewhere.
        if (!isInside(folder, attachmentsDir())) return std::nullopt;

        auto [stem, extension] = splitExtension(file.name);
        extension = platform::lowercased(extension);
        const std::string base = safe(stem);
        const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
        const std::string stamp = base36(millis);
        const std::string suffix = extension.empty() ? "" : "." + extension;

        std::string name;
        int target = -1;
        for (int n = 0; target < 0; ++n) {
            name = stamp + "-" + base + (n == 0 ? "" : "-" + std::to_string(n)) + suffix;
            // Made and claimed in one step, so a file of the same name is never replaced.
            target = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (target < 0 && errno != EEXIST) return std::nullopt;
        }
        Descriptor copy(target);
        if (!copyBytes(source.fd, copy.fd, size)) {
            std::error_code ignored;
            fs::remove(folder / name, ignored);
            return std::nullopt;
        }

        BoardAttachment attachment;
        attachment.kind = "file";
        attachment.title = file.name.empty() ? name : file.name;
        attachment.path = (folder / name).string();
        if (!file.mime.empty()) {
            attachment.mime = file.mime;
        } else {
            const auto known = mimes().find(extension);
            attachment.mime = known != mimes().end() ? known->second : "application/octet-stream";
        }
        attachment.size = size;
        return attachment;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace OstrelCore
