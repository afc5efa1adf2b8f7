#pragma once
// One file or link attached to a message of a topic's thread. Read leniently from board.json,
// so that every stored attachment has a kind and a title, and written back only through its
// raw form.
#include "platform/Json.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace OstrelCore {

struct BoardAttachment {
    std::string kind;   // "file", "link", "project", "artifact", or any stored kind
    std::string title;
    std::optional<std::string> url;
    std::optional<std::string> path;
    std::optional<std::string> mime;
    std::optional<std::int64_t> size;
    std::optional<std::string> badge;
    std::optional<std::string> description;  // a design card's summary
    std::optional<std::int64_t> boards;      // boards or pages counted on a design card
    std::optional<std::string> thumbnail;
    std::optional<std::string> section;  // carried and written back unchanged

    // Absent only when the value is not a JSON object; every member defaults on its own.
    static std::optional<BoardAttachment> fromJson(const platform::Json& json);
    // "kind" and "title", and every present optional member (the empty text included).
    platform::Json toJson() const;

    bool isImage() const;
    bool isVideo() const;
    bool isPDF() const;
    bool isProject() const { return kind == "project"; }

    bool operator==(const BoardAttachment&) const = default;
};

}  // namespace OstrelCore

template <>
struct std::hash<OstrelCore::BoardAttachment> {
    std::size_t operator()(const OstrelCore::BoardAttachment& attachment) const noexcept;
};
