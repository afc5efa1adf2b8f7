#include "ApprovalCore/AgentSignatureCard.h"

#include "ApprovalCore/SignedApproval.h"
#include "platform/Text.h"

namespace ApprovalCore {

namespace {

bool hasCommandLayout(const SignedApprovalRequest& request) {
    return request.details && *request.details == std::string(AgentSignatureCard::detailsPrefix) + request.action;
}

}  // namespace

bool AgentSignatureCard::isAgent(const SignedApprovalRequest& request) { return hasCommandLayout(request); }

std::optional<AgentSignatureCard> AgentSignatureCard::parse(const SignedApprovalRequest& request,
                                                            const std::optional<std::string>& question) {
    if (request.v != SignedApproval::agentFormat || !hasCommandLayout(request)) return std::nullopt;
    AgentSignatureCard card;
    card.command = request.action;
    const std::string text = question.value_or("");
    bool first = true;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        if (platform::startsWith(line, reasonPrefix)) {
            card.reason = std::string(line.substr(std::string_view(reasonPrefix).size()));
        } else if (platform::startsWith(line, factPrefix)) {
            card.facts.emplace_back(line.substr(std::string_view(factPrefix).size()));
        } else if (platform::startsWith(line, doesPrefix)) {
            card.does = std::string(line.substr(std::string_view(doesPrefix).size()));
        } else if (first) {
            card.intro = std::string(line);
        }
        first = false;
    }
    return card;
}

std::optional<std::string> AgentSignatureCard::signProblem(const SignedApprovalRequest& request, bool fromCard) {
    const bool agentFormat = request.v == SignedApproval::agentFormat;
    const bool layout = hasCommandLayout(request);
    if (agentFormat != layout) return std::string(malformedHint);
    if (agentFormat && !fromCard) return std::string(chipHint);
    return std::nullopt;
}

std::string AgentSignatureCard::promptReason(std::string_view action) {
    std::string printable;
    for (char32_t c : platform::scalars(action)) {
        printable += (c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : ' ';
    }
    std::string text;
    size_t start = 0;
    while (start < printable.size()) {
        const size_t end = std::min(printable.find(' ', start), printable.size());
        if (end > start) {
            if (!text.empty()) text += ' ';
            text.append(printable, start, end - start);
        }
        start = end + 1;
    }
    if (text.size() > 60) text = text.substr(0, 59) + "…";
    return "run an agent’s command once: “" + text + "”";
}

}  // namespace ApprovalCore
