#pragma once
// A titled list of topics in the board. An ordered section is a plan of numbered steps: each
// topic is a step that waits for the steps it depends on.
#include "OstrelCore/BoardItem.h"
#include "platform/Json.h"

#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

struct BoardSection {
    std::string id;
    std::string title;
    std::optional<std::string> emoji;
    bool ordered = false;
    std::optional<std::string> note;
    std::optional<std::string> fromTopic;
    std::vector<BoardItem> items;

    // Absent only when the value is not a JSON object; a topic list with one element that is
    // not a topic reads as empty.
    static std::optional<BoardSection> fromJson(const platform::Json& json);

    // The title without a leading emoji, and without a "your turn — " lead.
    std::string displayTitle() const;
    // 1 for the first topic of an ordered section; none in an unordered one.
    std::optional<int> stepNumber(const std::string& id) const;
    std::vector<std::string> deps(const std::string& id) const;
    // The step numbers of the topic's dependencies in this section that are not done.
    std::vector<int> waitingOn(const std::string& id) const;
    bool isAvailable(const std::string& id) const;
    std::optional<int> waitsFor(const std::string& id) const;
    const BoardItem* nextStep() const;
    int doneCount() const;

    bool operator==(const BoardSection&) const = default;

private:
    std::optional<std::size_t> positionOf(const std::string& id) const;
};

}  // namespace OstrelCore
