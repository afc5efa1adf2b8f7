#pragma once
// A plan that Claude proposes in a message: a project (a title and ordered steps, accepted as
// a new ordered section) or a plan of sub-to-dos for the topic. The model only reads
// proposals; accepting or declining one changes its keys in the raw board directly.
#include "platform/Json.h"

#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

struct BoardProposal {
    struct Step {
        std::string id;
        std::string text;
        std::optional<std::string> owner;
        std::optional<std::vector<std::string>> dependsOn;  // ids of steps to be done first
        std::optional<std::string> detail;

        // Strict: "id" and "text" required texts; the others texts (a list of texts for
        // "dependsOn") when present and not null.
        static std::optional<Step> fromJson(const platform::Json& json);
        bool operator==(const Step&) const = default;
    };

    std::optional<std::string> kind;  // "subtodos" for a plan of sub-to-dos; otherwise a project
    std::string title;
    std::optional<std::string> note;
    std::vector<Step> steps;
    std::optional<std::string> acceptedAt;
    std::optional<std::string> declinedAt;
    std::optional<std::string> section;               // the project's section, once accepted
    std::optional<std::vector<std::string>> created;  // the sub-to-dos made, once accepted

    // Lenient but for "steps", which must be an array of steps that all decode.
    static std::optional<BoardProposal> fromJson(const platform::Json& json);

    // Neither accepted nor declined; a present stamp counts even when empty.
    bool isOpen() const { return !acceptedAt && !declinedAt; }
    bool isSubtodos() const { return kind == std::optional<std::string>("subtodos"); }

    bool operator==(const BoardProposal&) const = default;
};

}  // namespace OstrelCore
