#pragma once
// The four pass templates compiled into the library, and the builder that turns a caller's
// request fields into a pass. A pass is never written freely: the builder is the single
// definition of what each template grants, and every pass is checked by building it again.
#include "ApprovalCore/RemotePassText.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ApprovalCore {

// A parameter a template declares.
struct PassParam {
    enum class Kind { slug, month, version, folder };
    std::string name;
    Kind kind = Kind::slug;
    bool required = false;

    bool operator==(const PassParam&) const = default;
};

std::string toString(PassParam::Kind kind);
// Only for exactly "slug", "month", "version" and "folder".
std::optional<PassParam::Kind> passParamKindFromString(std::string_view raw);

// One permission line of a template, included only under its condition when it has one:
// "npmScripts" (some npm script is pinned) or "npm:<name>" (that script is pinned).
struct PassLine {
    std::string line;
    std::optional<std::string> when;

    bool operator==(const PassLine&) const = default;
};

struct PassTemplate {
    struct Folder {
        std::string name;
        std::string rule;  // a pattern filled to an absolute path
    };
    struct Pin {
        std::string name;
        std::string path;  // a pattern filled to an absolute path
    };

    std::string id;  // with its version suffix, such as "billing@1"
    std::string name;
    std::string title;  // a pattern
    std::vector<PassParam> params;
    std::vector<Folder> folders;
    std::vector<Pin> pins;
    bool npm = false;  // the caller may pin npm scripts by name
    std::vector<PassLine> allows;
    std::vector<std::string> words;  // plain-words patterns for the card
    std::vector<std::string> never;
    std::optional<std::string> noticed;
    bool runsCode = false;
    bool standing = false;
    bool shipped = false;

    // Templates are the same template when their ids are equal.
    bool operator==(const PassTemplate& other) const { return id == other.id; }
};

namespace PassTemplates {

const PassTemplate& billing();
const PassTemplate& workbench();
const PassTemplate& quellitRelease();
const PassTemplate& jobs();
// The 27 lines that workbench and quellit-release share.
const std::vector<PassLine>& workbenchLines();
// billing, workbench, quellitRelease, jobs, in that order.
const std::vector<PassTemplate>& all();

inline constexpr std::string_view npmScriptPattern = "^(test|build|lint|typecheck|check)([:-][a-z0-9][a-z0-9:-]{0,40})?$";

// The template with exactly this id (case and version included), shipped or not.
std::optional<PassTemplate> find(std::string_view id);

}  // namespace PassTemplates

namespace PassBuild {

// The canonical pass for the fields; throws ApprovalError::refused with one plain sentence.
RemotePassText build(const PassFields& fields, Unshipped allowUnshipped);

// Replaces "{key}", "{key|default}" and "{key:name}" (the last path component) placeholders.
std::string fill(std::string_view pattern, const std::map<std::string, std::string>& values);

// An absolute path of at most 400 characters, no trailing "/", no "//", no "." or "..".
bool plainFolder(std::string_view path);
// The home itself, or a folder of settings, keys or the product's own files inside it. The
// caller has made sure the path is the home or begins with the home and a "/".
bool forbiddenFolder(std::string_view path, std::string_view home);

}  // namespace PassBuild

}  // namespace ApprovalCore
