#pragma once
// The card of a background agent's request to sign one shell command. The request keeps a
// fixed layout so the card can show the exact command apart from the words around it, and so
// that nothing in the agent's own words can pass for a fact the product checked.
#include "ApprovalCore/SignedApprovalRequest.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ApprovalCore {

struct AgentSignatureCard {
    static constexpr const char* detailsPrefix = "Command, exactly as it will run:\n";
    static constexpr const char* doesPrefix = "What it does: ";
    static constexpr const char* factPrefix = "Checked by Quellit: ";
    static constexpr const char* reasonPrefix = "The agent's reason (its own words, not checked): ";
    static constexpr const char* reasonLabel = "The agent’s reason, in its own words (not checked)";
    static constexpr const char* chipHint =
        "An agent’s command is signed only in its card, where the whole text is shown";
    static constexpr const char* malformedHint =
        "This agent request is not in the form its card shows. Decline it; nothing runs.";
    static constexpr std::size_t maxCommand = 1000;  // characters
    static constexpr bool wholeCommandShown = true;

    std::string command;               // the request's action, exactly
    std::optional<std::string> intro;  // the question's first line, when it has no prefix
    std::optional<std::string> does;
    std::vector<std::string> facts;    // what the product itself checked, in order
    std::optional<std::string> reason; // the agent's own words

    // The request's details are the command layout: `detailsPrefix` and the action.
    static bool isAgent(const SignedApprovalRequest& request);
    // Absent unless the request is format 2 in the command layout.
    static std::optional<AgentSignatureCard> parse(const SignedApprovalRequest& request,
                                                   const std::optional<std::string>& question);
    // Why the request may not be signed here: `malformedHint` when the format and the layout
    // disagree, `chipHint` for an agent request signed outside its own card.
    static std::optional<std::string> signProblem(const SignedApprovalRequest& request, bool fromCard);
    // The authentication prompt for an agent command, in printable ASCII.
    static std::string promptReason(std::string_view action);

    bool operator==(const AgentSignatureCard&) const = default;
};

}  // namespace ApprovalCore
