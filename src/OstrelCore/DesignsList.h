#pragma once
// Everything Claude delivered in a topic that the person may want to look at again: pages and
// drawings written as files (numbered versions of one page folded into one row), links to
// designs in Claude's web application, and pictures grouped by message. Newest first.
#include "platform/Time.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace OstrelCore {

namespace DesignsList {

enum class Kind { page, picture, artifact };
std::string toString(Kind kind);

// The file extensions that make a page, compared lower-cased.
const std::set<std::string>& pageExtensions();

// One attachment of the thread, in thread order and attachment order within a message.
struct Input {
    std::string messageId;
    std::optional<platform::TimePoint> at;
    bool fromClaude = false;
    std::string kind;      // "file", "artifact", ...
    std::string title;
    std::string fileName;  // the stored file's last path component; empty without a file
    bool isImage = false;
    std::optional<std::string> url;  // present only for a design card

    bool operator==(const Input&) const = default;
};

struct Row {
    std::string id;  // "page:<family>", "artifact:<link>" or "pictures:<message>"
    Kind kind = Kind::page;
    std::string title;
    std::optional<int> version;  // the newest version of a page family, from 2 up
    std::optional<int> count;    // pictures in the row, from 2 up
    std::optional<platform::TimePoint> at;
    std::string messageId;
    std::string fileName;  // empty for design links
    std::optional<std::string> url;

    // "v3"
    std::optional<std::string> versionText() const;
    // "· 2"
    std::optional<std::string> countText() const;

    bool operator==(const Row&) const = default;
};

struct Place {
    std::string stem;
    int version = 1;
    bool operator==(const Place&) const = default;
};

// Where a page file sits in its family: "landing-3.html" is version 3 of "landing" only when
// "landing.html" itself is among the names; anything else is a family of its own at version 1.
Place place(const std::string& name, const std::set<std::string>& names);

std::vector<Row> rows(const std::vector<Input>& inputs);

// "1 design", else the count and " designs".
std::string summary(int count);

}  // namespace DesignsList

}  // namespace OstrelCore
