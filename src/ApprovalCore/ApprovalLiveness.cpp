#include "ApprovalCore/ApprovalLiveness.h"

#include "ApprovalCore/SignedApproval.h"
#include "platform/Text.h"

#include <map>
#include <mutex>

namespace ApprovalCore {

// --- ApprovalLiveness ---

bool ApprovalLiveness::isLive(const std::optional<SignedApprovalRequest>& signedRequest,
                              const std::optional<std::string>&, platform::TimePoint now) {
    if (!signedRequest) return true;
    const platform::TimePoint expiry = SignedApproval::date(signedRequest->expiresAt).value_or(platform::distantPast());
    return expiry > now;
}

std::set<std::string> ApprovalLiveness::supersededIds(const std::vector<Entry>& entries) {
    // The latest entry of each action hash; on equal times the first one seen stays.
    std::map<std::string, const Entry*> latest;
    for (const Entry& entry : entries) {
        if (!entry.actionHash || entry.actionHash->empty()) continue;
        auto [slot, inserted] = latest.try_emplace(*entry.actionHash, &entry);
        if (!inserted && entry.at.value_or("") > slot->second->at.value_or("")) slot->second = &entry;
    }
    std::set<std::string> superseded;
    for (const Entry& entry : entries) {
        if (!entry.actionHash || entry.actionHash->empty()) continue;
        if (latest.at(*entry.actionHash)->id != entry.id) superseded.insert(entry.id);
    }
    return superseded;
}

// --- AskAgain ---

std::string AskAgain::topicTitle(std::string_view title) {
    std::u32string oneLine;
    std::u32string piece;
    auto flush = [&] {
        if (piece.empty()) return;
        if (!oneLine.empty()) oneLine += U' ';
        oneLine += piece;
        piece.clear();
    };
    for (char32_t c : platform::scalars(title)) {
        if (platform::isLineBreak(c)) {
            flush();
        } else {
            piece += c;
        }
    }
    flush();
    std::string text = platform::trimHorizontalWhitespace(platform::utf8(oneLine));
    if (text.empty()) text = "the approval";
    if (platform::characterCount(text) > titleMax) text = platform::prefixCharacters(text, titleMax - 1) + "…";
    return std::string(prefix) + text;
}

std::string AskAgain::message(std::string_view title, std::string_view requestId) {
    return topicTitle(title) + "\nRequest " + std::string(requestId) + " expired before I approved it.";
}

bool AskAgain::isExpired(const SignedApprovalRequest& request, platform::TimePoint now) {
    const auto expiry = SignedApproval::date(request.expiresAt);
    return expiry && *expiry <= now;
}

std::optional<AskAgain::Said> AskAgain::ask(std::string_view requestId, const std::optional<std::string>& createdAt,
                                            const std::vector<Said>& messages) {
    if (requestId.empty()) return std::nullopt;
    const std::optional<platform::TimePoint> created =
        createdAt ? SignedApproval::date(*createdAt) : std::optional<platform::TimePoint>();
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->from != "velmo" || !platform::startsWith(it->text, prefix) || !platform::contains(it->text, requestId)) {
            continue;
        }
        if (created) {
            const auto at = it->at ? SignedApproval::date(*it->at) : std::nullopt;
            if (!at || *at < *created) continue;
        }
        return *it;
    }
    return std::nullopt;
}

bool AskAgain::asked(std::string_view requestId, const std::optional<std::string>& createdAt,
                     const std::vector<Said>& messages) {
    return ask(requestId, createdAt, messages).has_value();
}

// --- SignTapGuard ---

namespace {

struct TopChange {
    std::mutex mutex;
    platform::TimePoint at = platform::distantPast();
};

TopChange& topChange() {
    static TopChange shared;
    return shared;
}

}  // namespace

platform::TimePoint SignTapGuard::topChangedAt() {
    TopChange& shared = topChange();
    std::lock_guard lock(shared.mutex);
    return shared.at;
}

void SignTapGuard::setTopChangedAt(platform::TimePoint time) {
    TopChange& shared = topChange();
    std::lock_guard lock(shared.mutex);
    shared.at = time;
}

bool SignTapGuard::allows(platform::TimePoint shownAt, platform::TimePoint now) {
    const platform::TimePoint since = std::max(topChangedAt(), shownAt);
    return platform::secondsBetween(since, now) > settle;
}

// --- ApprovalPickup ---

std::optional<std::string> ApprovalPickup::hostLine(const std::optional<std::string>& name,
                                                    const std::optional<std::string>& user) {
    if (!name) return std::nullopt;
    const std::string trimmed = platform::trimWhitespaceAndNewlines(*name);
    if (trimmed.empty()) return std::nullopt;
    std::string line = "On " + trimmed;
    if (user && !user->empty()) line += " · " + *user;
    return line;
}

bool ApprovalPickup::noResponse(const std::optional<std::string>& state, const std::optional<std::string>& reason,
                                const std::optional<std::string>& decidedAt,
                                const std::optional<std::string>& pickedUpAt, bool hasHost, platform::TimePoint now) {
    if (!hasHost) return false;
    if (pickedUpAt && !pickedUpAt->empty()) return false;
    if (state != "approved" && state != "denied") return false;
    if (reason == "timeout" || reason == "superseded" || reason == "withdrawn") return false;
    const auto decided = decidedAt ? SignedApproval::date(*decidedAt) : std::nullopt;
    if (!decided) return false;
    return platform::secondsBetween(*decided, now) > grace;
}

// --- WorkModePreviewCard ---

bool WorkModePreviewCard::isTurnOn(std::string_view action) {
    return platform::startsWith(action, "Turn on Work mode (preview) on ");
}

std::optional<std::string> WorkModePreviewCard::signProblem(const SignedApprovalRequest& request, bool fromCard) {
    if (isTurnOn(request.action) && !fromCard) return std::string(fromCardOnly);
    return std::nullopt;
}

std::string WorkModePreviewCard::promptReason(std::string_view action) {
    if (isTurnOn(action)) {
        constexpr std::string_view macMark = " (Mac ";
        constexpr std::string_view untilMark = ") until ";
        const size_t mac = action.find(macMark);
        if (mac != std::string_view::npos) {
            const size_t until = action.find(untilMark, mac + macMark.size());
            if (until != std::string_view::npos) {
                const std::string shortened = std::string(action.substr(0, mac)) + " until " +
                                              std::string(action.substr(until + untilMark.size()));
                return SignedApproval::promptReason(shortened);
            }
        }
    }
    return SignedApproval::promptReason(action);
}

}  // namespace ApprovalCore
