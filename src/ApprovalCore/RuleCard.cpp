#include "ApprovalCore/RuleCard.h"

#include "ApprovalCore/RemoteRuleCheck.h"
#include "ApprovalCore/SignedApproval.h"

#include <cmath>

namespace ApprovalCore {

using platform::Json;

namespace {

// An optional member of a log line: absent or null reads as absent; another type fails.
template <class T>
bool readOptional(const Json& json, const char* key, std::optional<T>& out) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) return true;
    if constexpr (std::is_same_v<T, std::string>) {
        if (!it->is_string()) return false;
        out = it->get<std::string>();
    } else {
        if (it->is_number_integer()) {
            out = it->get<std::int64_t>();
        } else if (it->is_number_float()) {
            const double value = it->get<double>();
            if (value != std::floor(value)) return false;
            out = static_cast<std::int64_t>(value);
        } else {
            return false;
        }
    }
    return true;
}

template <class T>
void writeOptional(Json& json, const char* key, const std::optional<T>& value) {
    if (value) json[key] = *value;
}

}  // namespace

Json RemoteLogLine::toJson() const {
    Json out = {{"result", result}, {"at", at}};
    writeOptional(out, "why", why);
    writeOptional(out, "kind", kind);
    writeOptional(out, "file", file);
    writeOptional(out, "section", section);
    writeOptional(out, "rule", rule);
    writeOptional(out, "exit", exit);
    writeOptional(out, "durationMs", durationMs);
    writeOptional(out, "output", output);
    writeOptional(out, "dropped", dropped);
    writeOptional(out, "hidden", hidden);
    return out;
}

std::optional<RemoteLogLine> RemoteLogLine::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    auto result = json.find("result");
    auto at = json.find("at");
    if (result == json.end() || !result->is_string() || at == json.end() || !at->is_string()) return std::nullopt;
    RemoteLogLine line;
    line.result = result->get<std::string>();
    line.at = at->get<std::string>();
    const bool ok = readOptional(json, "why", line.why) && readOptional(json, "kind", line.kind) &&
                    readOptional(json, "file", line.file) && readOptional(json, "section", line.section) &&
                    readOptional(json, "rule", line.rule) && readOptional(json, "exit", line.exit) &&
                    readOptional(json, "durationMs", line.durationMs) && readOptional(json, "output", line.output) &&
                    readOptional(json, "dropped", line.dropped) && readOptional(json, "hidden", line.hidden);
    if (!ok) return std::nullopt;
    return line;
}

namespace RemoteRuleCard {

RemoteCardPhase phase(const std::optional<std::string>& state, const std::optional<std::string>& reason,
                      bool hasApproveSignature, const std::string& expiresAt, const std::vector<RemoteLogLine>& log,
                      platform::TimePoint now) {
    using Kind = RemoteCardPhase::Kind;
    if (hasApproveSignature && !log.empty()) {
        const RemoteLogLine& last = log.back();
        if (last.result == "applied") return RemoteCardPhase::done(SignedApproval::date(last.at));
        if (last.result == "undone") return RemoteCardPhase::undone(SignedApproval::date(last.at), last.why == "restored");
        if (last.result == "expired") return RemoteCardPhase::refused("it was signed too late");
        return RemoteCardPhase::refused(last.why.value_or("it could not be added"));
    }
    if (state == "denied") {
        if (reason == "timeout") return RemoteCardPhase::simple(Kind::expired);
        if (reason == "superseded") return RemoteCardPhase::simple(Kind::replaced);
        return RemoteCardPhase::simple(Kind::declined);
    }
    if (state == "approved" && hasApproveSignature) return RemoteCardPhase::simple(Kind::signed_);
    const auto expiry = SignedApproval::date(expiresAt);
    if (!expiry || *expiry <= now) return RemoteCardPhase::simple(Kind::expired);
    const double seconds = platform::secondsBetween(now, *expiry);
    return RemoteCardPhase::pending(std::max(1, static_cast<int>(std::ceil(seconds / 60.0))));
}

std::optional<std::string> signProblem(const RemoteRuleText& text, bool secondWarningAccepted) {
    if (RemoteRuleCheck::refusal(text.section, text.rule, text.file)) return std::string("Quellit refuses this rule.");
    if (!RemoteRuleCheck::broadness(text.section, text.rule).empty() && !secondWarningAccepted) {
        return std::string(Text::broadNeedsSecondStep);
    }
    return std::nullopt;
}

namespace Text {

std::string goesIn(const std::string& file, const std::string& section) {
    return "Goes in " + file + " › " + section + " · stays until you remove it";
}
std::string wouldGoIn(const std::string& file, const std::string& section) {
    return "Would go in " + file + " › " + section + " · stays until you remove it";
}
std::string letsClaude(const std::string& words) { return "What it lets Claude do: " + words; }
std::string narrowerMessage(const std::string& rule) { return "Make this rule narrower: " + rule; }
std::string sign(const std::string& method) { return "Sign with " + method; }
std::string secondStays(const std::string& file, const std::string& section) {
    return "It goes in " + file + " › " + section +
           " and stays there until you remove it. Every Claude session you start from now on can use it without "
           "asking you.";
}
std::string addedBody(const std::string& file, const std::string& section, const std::string& time) {
    return "Added to " + file + " › " + section + " at " + time + ". A copy of the file was kept.";
}
std::string notAddedBody(const std::string& reason) { return "Quellit didn't add it: " + reason + ". Nothing changed."; }
std::string undoneBody(const std::string& time, bool restored) {
    if (restored) return "Undone at " + time + ". The file is back as it was.";
    return "Undone at " + time + ": removed this rule only; your other changes stay.";
}
std::string minutesLeft(int minutes) { return std::to_string(minutes) + " min left"; }
std::string compactSubtitle(int minutes) { return "Needs your signature · " + minutesLeft(minutes); }

}  // namespace Text

}  // namespace RemoteRuleCard

}  // namespace ApprovalCore
