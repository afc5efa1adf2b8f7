#pragma once
// The small rules that approval cards apply around a request: whether it is still live and
// which requests a newer one superseded, asking Claude again after an expiry, when a tap on a
// sign button counts, when a decided request nobody picked up is reported, and the card that
// turns on Work mode (preview). Everything is pure except the sign-tap guard's one stored time.
#include "ApprovalCore/SignedApprovalRequest.h"
#include "platform/Time.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ApprovalCore {

namespace ApprovalLiveness {

// One request as the liveness rule sees it.
struct Entry {
    std::string id;
    std::optional<std::string> actionHash;
    std::optional<std::string> at;  // a stamp, or any text that sorts by time

    bool operator==(const Entry&) const = default;
};

// Live with no signed request; otherwise while its expiry (unreadable: the distant past) is
// later than `now`. `at` does not enter the result.
bool isLive(const std::optional<SignedApprovalRequest>& signedRequest, const std::optional<std::string>& at,
            platform::TimePoint now);
// The ids that a later entry for the same action hash has superseded.
std::set<std::string> supersededIds(const std::vector<Entry>& entries);

}  // namespace ApprovalLiveness

namespace AskAgain {

inline constexpr std::string_view prefix = "Ask again: ";
inline constexpr std::size_t titleMax = 80;  // characters

// One message of a topic as the ask-again rule sees it.
struct Said {
    std::string from;  // the sender on the board: "velmo" for the person
    std::string text;
    std::optional<std::string> at;

    bool operator==(const Said&) const = default;
};

std::string topicTitle(std::string_view title);
// The message the card posts as the person's, so that Claude sees it.
std::string message(std::string_view title, std::string_view requestId);
bool isExpired(const SignedApprovalRequest& request, platform::TimePoint now);
// The latest re-ask by the person that names the request and is not older than its creation.
std::optional<Said> ask(std::string_view requestId, const std::optional<std::string>& createdAt,
                        const std::vector<Said>& messages);
bool asked(std::string_view requestId, const std::optional<std::string>& createdAt,
           const std::vector<Said>& messages);

}  // namespace AskAgain

// Keeps a tap meant for one card from landing on a card that has just appeared under the
// finger or moved to the top.
namespace SignTapGuard {

inline constexpr double settle = 0.5;  // seconds

// When the top card last changed; the distant past until someone sets it. Shared by the whole
// process and safe to read and set from any thread.
platform::TimePoint topChangedAt();
void setTopChangedAt(platform::TimePoint time);

// More than `settle` seconds have passed since the later of the card's appearance and the
// last change of the top card.
bool allows(platform::TimePoint shownAt, platform::TimePoint now);

}  // namespace SignTapGuard

namespace ApprovalPickup {

inline constexpr double grace = 60;  // seconds
inline constexpr const char* noResponseLine = "The session didn’t respond";

// "On <name>" and " · <user>" when a user is given; absent for a blank name.
std::optional<std::string> hostLine(const std::optional<std::string>& name, const std::optional<std::string>& user);
// A request that a session was attached to, decided more than `grace` ago, and never picked up.
bool noResponse(const std::optional<std::string>& state, const std::optional<std::string>& reason,
                const std::optional<std::string>& decidedAt, const std::optional<std::string>& pickedUpAt,
                bool hasHost, platform::TimePoint now);

}  // namespace ApprovalPickup

namespace WorkModePreviewCard {

inline constexpr const char* title = "Turn on Work mode (preview)";
inline constexpr const char* fromCardOnly =
    "Open this request’s card to approve it: it turns on Work mode (preview).";
inline constexpr const char* note =
    "Approving lets Work mode run on that Mac for up to the time shown. On its own it signs nothing; money, "
    "claims and your touch-only commands still ask you.";

bool isTurnOn(std::string_view action);
// A turn-on request may be signed only from its own card.
std::optional<std::string> signProblem(const SignedApprovalRequest& request, bool fromCard);
// The authentication prompt: for a turn-on action it names the computer and the end time
// without the computer's identifier.
std::string promptReason(std::string_view action);

}  // namespace WorkModePreviewCard

}  // namespace ApprovalCore
