#include "ApprovalCore/WorkModePreviewSwitch.h"

#include <mutex>

namespace ApprovalCore::WorkModePreviewSwitch {

namespace {

struct Box {
    std::mutex lock;
    std::optional<Reader> read;
};

Box& box() {
    static Box shared;
    return shared;
}

}  // namespace

void install(std::optional<Reader> reader) {
    // An empty function counts as no reader, so that isOn never calls an empty target.
    if (reader && !*reader) reader.reset();
    Box& b = box();
    std::optional<Reader> replaced;
    {
        std::lock_guard<std::mutex> guard(b.lock);
        replaced = std::move(b.read);
        b.read = std::move(reader);
    }
    // The replaced reader is destroyed here, outside the lock, in case it owns something heavy.
}

std::optional<Reader> reader() {
    Box& b = box();
    std::lock_guard<std::mutex> guard(b.lock);
    return b.read;
}

bool isOn() {
    const auto read = reader();
    return read ? (*read)() : false;
}

}  // namespace ApprovalCore::WorkModePreviewSwitch
