#pragma once
// After one device action has changed the raw board root, a holder of the decoded Board need not
// decode the whole root again: the plan tells from the action alone how much must be rebuilt,
// and the operations below make an updated copy by decoding only the topics concerned. Each
// gives none when the copy cannot be made from this root; decoding the whole root again is
// always correct then. All of them are pure; the root must be a consistent snapshot (one read
// under the board's lock).
#include "OstrelCore/Board.h"
#include "OstrelCore/BoardAction.h"
#include "platform/Json.h"

#include <optional>
#include <string>

namespace OstrelCore::BoardRebuild {

struct Plan {
    enum class Kind {
        patch,      // one existing topic changed
        insert,     // one topic was (or may have been) added
        patchPins,  // only pin ranks changed
        none,       // the board's contents are untouched
        full,       // anything else: decode the whole board again
    };
    Kind kind = Kind::full;
    std::string id;  // the topic, for patch and insert

    static Plan patch(std::string id) { return {Kind::patch, std::move(id)}; }
    static Plan insert(std::string id) { return {Kind::insert, std::move(id)}; }
    bool operator==(const Plan&) const = default;
};

// Reads only the action's kind, itemId, quotes and blockOp.
Plan plan(const BoardAction& action);

// The board with the topic replaced by its raw form's decoding, in place.
std::optional<Board> patching(const Board& board, const std::string& id, const platform::Json& root);
// The board with a topic it does not hold yet inserted where the raw root has it (as patching
// when the board already holds the id).
std::optional<Board> inserting(const Board& board, const std::string& id, const platform::Json& root);
// The board with every topic whose pin rank differs from its raw form decoded again.
std::optional<Board> patchingPins(const Board& board, const platform::Json& root);

}  // namespace OstrelCore::BoardRebuild
