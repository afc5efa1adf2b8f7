#include "ApprovalCore/ApprovalThread.h"

#include "ApprovalCore/HiddenText.h"
#include "ApprovalCore/SignedApproval.h"
#include "platform/Text.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace ApprovalCore {

using platform::Json;

namespace {

constexpr std::string_view workModeTurnOnPrefix = "Turn on Work mode (preview) on ";

// Pieces between line feeds, empty pieces kept.
std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string joined(const std::vector<std::string>& pieces, std::string_view separator, size_t count) {
    std::string out;
    for (size_t i = 0; i < pieces.size() && i < count; ++i) {
        if (i > 0) out += separator;
        out += pieces[i];
    }
    return out;
}

std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
    return joined(pieces, separator, pieces.size());
}

bool hasHiddenScalar(std::string_view text) {
    for (char32_t c : platform::scalars(text)) {
        if (HiddenText::isHidden(c)) return true;
    }
    return false;
}

// The present texts among action, details, title and question, joined by line feeds.
std::string screenedText(const std::string& action, const std::optional<std::string>& details,
                         const std::optional<std::string>& title, const std::optional<std::string>& question) {
    std::string out = action;
    for (const auto* text : {&details, &title, &question}) {
        if (*text) out += "\n" + **text;
    }
    return out;
}

// Whether the word screen finds money or claims in the text, or in it with hidden characters
// taken out (so that a zero-width space cannot split a word).
bool touchesMoneyOrClaims(const std::string& text) {
    return !WorkModeRisk::categories(text).empty() ||
           !WorkModeRisk::categories(HiddenText::stripInvisible(text)).empty();
}

// A risk record that lets a request through without the person's touch: format 1, no
// declared category other than "other", nothing the asker's classifier found.
bool riskAllowsWorkMode(const std::optional<WorkModeRisk>& risk) {
    if (!risk || risk->v != 1) return false;
    if (risk->declared && *risk->declared != "other") return false;
    return risk->classified.empty();
}

std::string trimmedOf(std::string_view text, std::string_view characters) {
    const size_t begin = text.find_first_not_of(characters);
    if (begin == std::string_view::npos) return {};
    const size_t end = text.find_last_not_of(characters);
    return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace

// --- ThreadApprovalRef ---

Json ThreadApprovalRef::toJson() const {
    Json out = {{"id", id}};
    if (actionHash) out["actionHash"] = *actionHash;
    if (widget) out["widget"] = *widget;
    return out;
}

ThreadApprovalRef ThreadApprovalRef::decode(const Json& json) {
    if (!json.is_object()) throw ApprovalDecodeError("id", "approval reference is not an object");
    auto id = json.find("id");
    if (id == json.end() || !id->is_string()) throw ApprovalDecodeError("id", "missing approval id");
    ThreadApprovalRef ref;
    ref.id = id->get<std::string>();
    if (ref.id.empty()) throw ApprovalDecodeError("id", "empty approval id");
    auto present = [](std::optional<std::string> text) { return text && !text->empty() ? text : std::nullopt; };
    ref.actionHash = present(json::lenientString(json, "actionHash"));
    ref.widget = present(json::lenientString(json, "widget"));
    return ref;
}

std::optional<ThreadApprovalRef> ThreadApprovalRef::fromJson(const Json& json) {
    try {
        return decode(json);
    } catch (const ApprovalDecodeError&) {
        return std::nullopt;
    }
}

// --- ThreadApprovalPhase ---

ThreadApprovalPhase ThreadApprovalPhase::approved(std::optional<std::string> at, std::optional<std::string> deviceId) {
    return {Kind::approved, std::move(at), std::move(deviceId), false};
}
ThreadApprovalPhase ThreadApprovalPhase::declined(std::optional<std::string> at) {
    return {Kind::declined, std::move(at), std::nullopt, false};
}
ThreadApprovalPhase ThreadApprovalPhase::expired(std::optional<std::string> at) {
    return {Kind::expired, std::move(at), std::nullopt, false};
}
ThreadApprovalPhase ThreadApprovalPhase::withdrawn(bool wasSigned) {
    return {Kind::withdrawn, std::nullopt, std::nullopt, wasSigned};
}
ThreadApprovalPhase ThreadApprovalPhase::pending() { return {Kind::pending, std::nullopt, std::nullopt, false}; }
ThreadApprovalPhase ThreadApprovalPhase::replaced() { return {Kind::replaced, std::nullopt, std::nullopt, false}; }
ThreadApprovalPhase ThreadApprovalPhase::gone() { return {Kind::gone, std::nullopt, std::nullopt, false}; }

ThreadApprovalPhase ThreadApprovalPhase::of(const ThreadApprovalRef& ref, bool found,
                                            const std::optional<std::string>& state,
                                            const std::optional<std::string>& reason,
                                            const std::optional<std::string>& decidedAt,
                                            const std::optional<SignedApprovalRequest>& request,
                                            const std::optional<ApprovalSignature>& signature,
                                            platform::TimePoint now) {
    if (!found) return gone();
    if (ref.actionHash && (!request || request->actionHash != *ref.actionHash)) return replaced();
    const std::string current = state.value_or("pending");
    if (current == "approved") {
        if (reason == "withdrawn") return withdrawn(true);
        if (signature) return approved(signature->signedAt, signature->deviceId);
        return approved(decidedAt, std::nullopt);
    }
    if (current == "denied") {
        if (reason == "superseded") return replaced();
        if (reason == "withdrawn") return withdrawn(false);
        if (reason == "timeout") return expired(decidedAt);
        return declined(decidedAt);
    }
    if (request) {
        const auto expiry = SignedApproval::date(request->expiresAt);
        if (expiry && *expiry <= now) return expired(request->expiresAt);
    }
    return pending();
}

std::string ThreadApprovalPhase::withdrawnLine(bool wasSigned) {
    return wasSigned ? "Signed, not run · the agent stopped" : "Withdrawn · the agent stopped";
}

std::string ThreadApprovalPhase::countdown(const std::optional<std::string>& until, platform::TimePoint now) {
    if (!until) return {};
    const auto date = SignedApproval::date(*until);
    if (!date) return {};
    const double seconds = std::floor(platform::secondsBetween(now, *date));
    if (seconds < 1) return "Expired";
    const long long s = static_cast<long long>(seconds);
    if (s <= 599) {
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "Expires in %lld:%02lld", s / 60, s % 60);
        return buffer;
    }
    return "Expires in " + std::to_string((s + 59) / 60) + " min";
}

std::string ThreadApprovalPhase::shortCountdown(const std::optional<std::string>& until, platform::TimePoint now) {
    const std::string full = countdown(until, now);
    constexpr std::string_view lead = "Expires in ";
    if (platform::startsWith(full, lead)) return full.substr(lead.size()) + " left";
    return full;
}

bool ThreadApprovalPhase::folds(std::string_view text) {
    return lines(text).size() > static_cast<size_t>(foldLines) || platform::characterCount(text) > foldChars;
}

std::string ThreadApprovalPhase::preview(std::string_view text) {
    const std::string head = joined(lines(text), "\n", foldLines);
    if (platform::characterCount(head) > foldChars) return platform::prefixCharacters(head, foldChars);
    return head;
}

bool ThreadApprovalPhase::needsReview(std::string_view action) {
    if (lines(action).size() > static_cast<size_t>(foldLines) || platform::characterCount(action) > foldChars) {
        return true;
    }
    if (platform::startsWith(action, workModeTurnOnPrefix)) return true;
    for (std::string_view operatorText : {";", "&&", "||", "|", "`", "$(", ">", "<"}) {
        if (platform::contains(action, operatorText)) return true;
    }
    static const char* const dangerousWords[] = {"sudo", "rm",   "dd",   "mkfs",    "chmod",   "chown",
                                                 "curl", "wget", "eval", "kill", "killall", "launchctl"};
    const std::string lower = platform::lowercased(action);
    size_t start = 0;
    while (start < lower.size()) {
        const size_t end = std::min(lower.find_first_of(" \n\t", start), lower.size());
        const std::string_view word = std::string_view(lower).substr(start, end - start);
        if (!word.empty()) {
            for (const char* dangerous : dangerousWords) {
                if (word == dangerous) return true;
            }
        }
        start = end + 1;
    }
    return false;
}

ThreadApprovalPhase::CompactAction ThreadApprovalPhase::compactAction(const CompactActionInput& input) {
    if (!input.ready || input.expired || input.problem || input.touchOnly) return CompactAction::review;
    if (!riskAllowsWorkMode(input.risk)) return CompactAction::review;
    if (touchesMoneyOrClaims(screenedText(input.action, input.details, input.title, input.question))) {
        return CompactAction::review;
    }
    if (!input.readsOnItsOwn && platform::startsWith(input.action, workModeTurnOnPrefix)) {
        return CompactAction::review;
    }
    const ApprovalCardModel model(input.title.value_or(""), input.details, input.action);
    return model.fitsOneTap ? CompactAction::sign : CompactAction::review;
}

std::optional<std::string> ThreadApprovalPhase::widgetSignRefusal(const std::string& action) {
    const ApprovalCardModel model("", std::nullopt, action);
    if (model.hasHiddenChars) return "Open this request in Today to read and approve it.";
    return std::nullopt;
}

// --- ApprovalCardModel ---

std::pair<std::string, bool> ThreadApprovalPhase::ApprovalCardModel::escape(std::string_view text) {
    return HiddenText::escape(text);
}

std::string ThreadApprovalPhase::ApprovalCardModel::stripInvisible(std::string_view text) {
    return HiddenText::stripInvisible(text);
}

bool ThreadApprovalPhase::ApprovalCardModel::isPlainASCII(std::string_view text) {
    return HiddenText::isPlainASCII(text);
}

bool ThreadApprovalPhase::ApprovalCardModel::fitsDetails(const std::optional<std::string>& details) {
    const std::string trimmed = platform::trimWhitespaceAndNewlines(details.value_or(""));
    if (trimmed.empty()) return true;
    if (hasHiddenScalar(trimmed)) return false;
    int nonEmpty = 0;
    for (const std::string& line : lines(trimmed)) {
        if (!line.empty()) ++nonEmpty;
    }
    if (nonEmpty > detailLineCount) return false;
    return platform::scalarCount(trimmed) <= detailChars;
}

bool ThreadApprovalPhase::ApprovalCardModel::needsDeliberateTouch(const std::string& action,
                                                                  const std::optional<std::string>& details,
                                                                  const std::optional<WorkModeRisk>& risk,
                                                                  const std::optional<std::string>& title,
                                                                  const std::optional<std::string>& question) {
    if (!riskAllowsWorkMode(risk)) return true;
    return touchesMoneyOrClaims(screenedText(action, details, title, question));
}

ThreadApprovalPhase::ApprovalCardModel::ApprovalCardModel(std::string title, const std::optional<std::string>& details,
                                                          const std::string& action)
    : title(std::move(title)), fullAction(action) {
    const auto [escapedDetails, detailsChanged] = escape(details.value_or(""));
    std::vector<std::string> detailLines;
    for (std::string& line : lines(escapedDetails)) {
        if (!line.empty()) detailLines.push_back(std::move(line));
    }
    const std::string shownDetails = joined(detailLines, "\n", detailLineCount);
    if (!shownDetails.empty()) this->details = shownDetails;
    detailsFit = fitsDetails(details);

    const auto [escapedAction, actionChanged] = escape(action);
    std::vector<std::string> actionLines = lines(escapedAction);
    if (actionLines.size() > 1 && actionLines.back().empty()) actionLines.pop_back();

    // Long runs of blank lines could push a command's tail out of sight, so each run is shown
    // as one line that says how many lines it held.
    std::vector<std::string> display;
    auto flushBlanks = [&](std::vector<std::string>& run) {
        if (static_cast<int>(run.size()) >= blankRunMin) {
            display.push_back("⟨" + std::to_string(run.size()) + " blank lines⟩");
            collapsedBlanks = true;
        } else {
            display.insert(display.end(), run.begin(), run.end());
        }
        run.clear();
    };
    std::vector<std::string> blankRun;
    for (std::string& line : actionLines) {
        if (platform::trimHorizontalWhitespace(line).empty()) {
            blankRun.push_back(std::move(line));
        } else {
            flushBlanks(blankRun);
            display.push_back(std::move(line));
        }
    }
    flushBlanks(blankRun);

    displayAction = joined(display, "\n");
    displayLineCount = static_cast<int>(display.size());

    const std::string head = joined(display, "\n", previewLineCount);
    const bool cut = platform::characterCount(head) > foldChars;
    previewLines = cut ? platform::prefixCharacters(head, foldChars) : head;
    hasMore = displayLineCount > previewLineCount || cut;

    hasHiddenChars = actionChanged || detailsChanged;

    const bool plain = isPlainASCII(action) && !platform::contains(action, "    ");
    showsFullByDefault = true;
    if (!hasMore && !hasHiddenChars && !collapsedBlanks && plain) showsFullByDefault = needsReview(action);

    fitsOneTap = !hasHiddenChars && !collapsedBlanks && displayLineCount <= fullBoxLines &&
                 platform::scalarCount(displayAction) <= maxChars && detailsFit && plain;
}

// --- CompactReadRule ---

bool CompactReadRule::needsOpening(const Input& input) {
    if (input.agent || input.cardTied || input.hasTable) return true;
    if (input.signedRequest) return !ThreadApprovalPhase::ApprovalCardModel::fitsDetails(input.details);
    if (!platform::trimWhitespaceAndNewlines(input.details.value_or("")).empty()) return true;
    const std::string question = platform::trimWhitespaceAndNewlines(input.question.value_or(""));
    const std::string title = platform::trimWhitespaceAndNewlines(input.title);
    if (question.empty()) return false;
    // A question that only repeats the title says nothing the compact card does not show.
    if (platform::lowercased(trimmedOf(question, "? .")) == platform::lowercased(trimmedOf(title, "? ."))) {
        return false;
    }
    if (platform::characterCount(question) > 60) return true;
    return platform::startsWith(platform::lowercased(question), platform::lowercased(title));
}

// --- ApprovalChoices ---

std::optional<std::string> ApprovalChoices::clean(std::string_view word) {
    const std::string trimmed = platform::trimHorizontalWhitespace(word);
    const size_t length = platform::characterCount(trimmed);
    if (length < 1 || length > maxLength) return std::nullopt;
    for (char32_t c : platform::scalars(trimmed)) {
        if (platform::isControl(c) || platform::isLineBreak(c)) return std::nullopt;
    }
    return trimmed;
}

std::optional<ApprovalChoices> ApprovalChoices::make(std::string_view approve, std::string_view decline) {
    auto cleanApprove = clean(approve);
    auto cleanDecline = clean(decline);
    if (!cleanApprove || !cleanDecline) return std::nullopt;
    return ApprovalChoices(std::move(*cleanApprove), std::move(*cleanDecline));
}

std::optional<ApprovalChoices> ApprovalChoices::parse(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto approve = json::lenientString(value, "approve");
    const auto decline = json::lenientString(value, "decline");
    if (!approve || !decline) return std::nullopt;
    return make(*approve, *decline);
}

Json ApprovalChoices::toJson() const { return {{"approve", approve_}, {"decline", decline_}}; }

ApprovalChoices ApprovalChoices::decode(const Json& json) {
    if (!json.is_object()) throw ApprovalDecodeError("approve", "approval choices are not an object");
    bool ok = true;
    const auto approve = json::requiredString(json, "approve", ok);
    if (!ok) throw ApprovalDecodeError("approve", "missing approval choice approve");
    const auto decline = json::requiredString(json, "decline", ok);
    if (!ok) throw ApprovalDecodeError("decline", "missing approval choice decline");
    auto choices = make(*approve, *decline);
    if (!choices) throw ApprovalDecodeError("approve", "bad approval choices");
    return *choices;
}

std::optional<ApprovalChoices> ApprovalChoices::fromJson(const Json& json) {
    try {
        return decode(json);
    } catch (const ApprovalDecodeError&) {
        return std::nullopt;
    }
}

}  // namespace ApprovalCore

namespace {
void mixHash(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
std::size_t hashOptional(const std::optional<std::string>& text) {
    return text ? std::hash<std::string>{}(*text) : 0x51ed27;
}
}  // namespace

std::size_t std::hash<ApprovalCore::ThreadApprovalRef>::operator()(
    const ApprovalCore::ThreadApprovalRef& ref) const noexcept {
    std::size_t seed = std::hash<std::string>{}(ref.id);
    mixHash(seed, hashOptional(ref.actionHash));
    mixHash(seed, hashOptional(ref.widget));
    return seed;
}

std::size_t std::hash<ApprovalCore::ApprovalChoices>::operator()(
    const ApprovalCore::ApprovalChoices& choices) const noexcept {
    std::size_t seed = std::hash<std::string>{}(choices.approve());
    mixHash(seed, std::hash<std::string>{}(choices.decline()));
    return seed;
}
