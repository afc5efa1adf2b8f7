#pragma once
// A device action as the board model sees it: the fields that the import of attached files
// and the board rules read. The action engine owns the full record.
#include "OstrelCore/BoardQuote.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

// A file sent with an action, as the sender declared it.
struct ActionFile {
    std::string name;
    std::string mime;
    std::int64_t size = 0;  // bytes
    std::optional<std::string> localPath;

    bool operator==(const ActionFile&) const = default;
};

struct BoardAction {
    enum class Kind {
        reply, archive, reopen, newTopic, promote, declineProposal, batch, approve, deny, refresh, leaveToday,
        mission, enrollApprover, acceptSubtodos, declineSubtodos, checkOff, addSubtodos, block, client, chipNote,
        pin, unpin, movePin, goalsUndo, sendToBuilder, passRevoke, viewed, rename, goalContext, orderSwitch,
        orderSession, orderSessionEnd,
    };

    std::string id;
    Kind kind = Kind::reply;
    std::string at;
    std::optional<std::string> itemId;
    std::optional<std::string> text;
    std::optional<std::string> title;
    std::optional<std::vector<BoardQuote>> quotes;
    std::optional<std::vector<ActionFile>> files;
    std::optional<std::string> target;
    std::optional<std::int64_t> version;
};

}  // namespace OstrelCore
