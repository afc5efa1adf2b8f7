#pragma once
// The searchable form of one topic: its texts, each tagged with the kind of field it came from
// so that ranking can weigh it and a hit can say where it matched.
#include "platform/Time.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

struct SearchDoc {
    enum class Kind {
        title,
        project,
        section,
        note,
        bullet,
        his,     // words of the board's owner
        claude,  // words of Claude (and of anyone else in the thread)
    };

    struct Field {
        Field(Kind kind, std::string text) : kind(kind), text(std::move(text)) {}
        Kind kind;
        std::string text;
        bool operator==(const Field&) const = default;
    };

    std::string id;  // the topic's id
    std::vector<Field> fields;
    std::optional<platform::TimePoint> date;  // the last time work happened on the topic
    bool open = true;                         // the topic is not done

    bool operator==(const SearchDoc&) const = default;
};

// The kind's name ("title", "his", ...), and back; an unknown name gives none.
std::string_view toString(SearchDoc::Kind kind);
std::optional<SearchDoc::Kind> searchKindFromString(std::string_view text);

}  // namespace OstrelCore
