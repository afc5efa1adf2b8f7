#include "OstrelCore/MissionViews.h"

#include "OstrelCore/AskParts.h"
#include "OstrelCore/ISO8601.h"
#include "platform/Text.h"

#include <algorithm>

namespace OstrelCore {

std::string MissionStatusLine::text() const { return meta.empty() ? label : label + " · " + meta; }

std::string toString(MissionWork work) {
    switch (work) {
    case MissionWork::questions: return "questions";
    case MissionWork::plan: return "plan";
    case MissionWork::reply: return "reply";
    case MissionWork::report: return "report";
    }
    return "reply";
}

std::optional<MissionWork> missionWorkFromString(std::string_view text) {
    for (const auto work : {MissionWork::questions, MissionWork::plan, MissionWork::reply, MissionWork::report})
        if (toString(work) == text) return work;
    return std::nullopt;
}

std::string label(MissionWork work) {
    switch (work) {
    case MissionWork::questions: return "Waiting for Claude’s questions";
    case MissionWork::plan: return "Claude is writing the plan";
    case MissionWork::reply: return "Claude is replying";
    case MissionWork::report: return "Claude is writing the final report";
    }
    return "Claude is replying";
}

namespace MissionViews {
using platform::trimSpacesAndTabs;

namespace {

constexpr std::size_t kLongestReason = 120;
constexpr const char* kUsually = "usually a few minutes";

bool isPerson(const std::string& from) { return from == "velmo" || from == "nelka"; }

std::string counted(std::size_t n, const std::string& word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string withoutBold(std::string text) {
    for (auto at = text.find("**"); at != std::string::npos; at = text.find("**", at)) text.erase(at, 2);
    return text;
}

std::string trimTrailingSpacesAndTabs(std::string text) {
    const auto last = text.find_last_not_of(" \t");
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

// The paused mission's "since today" or "since Mar 2"; empty without a readable pausedAt.
std::string pausedSince(const Mission& mission, platform::TimePoint now, const BoardCalendar& calendar) {
    if (!mission.pausedAt) return {};
    const auto paused = ISO8601::date(*mission.pausedAt);
    if (!paused) return {};
    return "since " + (calendar.isSameDay(*paused, now) ? std::string("today") : shortDate(mission.pausedAt, calendar));
}

MissionStatusLine busyLine(const Mission& mission, MissionWork work, LineFor header, platform::TimePoint now,
                           const BoardCalendar& calendar) {
    const bool inHeader = header == LineFor::Header;
    switch (mission.state) {
    case MissionState::setting_up:
    case MissionState::running:
    case MissionState::paused:
        if (inHeader) return {"Claude is on it", kUsually, MissionTone::Info};
        return {label(work), mission.state == MissionState::paused ? "Paused" : dayMeta(mission, now, calendar),
                MissionTone::Info};
    case MissionState::draft:
    case MissionState::proposed: return {label(work), inHeader ? kUsually : "Draft", MissionTone::Info};
    case MissionState::finished:
        return {label(work), inHeader ? kUsually : shortDate(mission.finishedAt, calendar), MissionTone::Info};
    }
    return {label(work), "", MissionTone::Info};
}

MissionStatusLine runningLine(const Mission& mission, bool needed, platform::TimePoint now, const BoardCalendar& calendar) {
    const std::string days = dayMeta(mission, now, calendar);
    const auto status = mission.status.value_or(MissionStatus::unknown);
    std::string word;
    MissionTone tone = MissionTone::Neutral;
    switch (status) {
    case MissionStatus::on_track: word = "On track", tone = MissionTone::Good; break;
    case MissionStatus::ahead: word = "Ahead", tone = MissionTone::Good; break;
    case MissionStatus::behind: word = "Behind plan", tone = MissionTone::Warn; break;
    case MissionStatus::at_risk: word = "At risk", tone = MissionTone::Warn; break;
    case MissionStatus::needs_you: word = "Needs you", tone = MissionTone::Warn; break;
    case MissionStatus::unknown: word = "No numbers yet", tone = MissionTone::Neutral; break;
    }
    if (!needed) return {word, days, tone};
    const bool saysHowItStands = status == MissionStatus::on_track || status == MissionStatus::ahead ||
                                 status == MissionStatus::behind || status == MissionStatus::at_risk;
    return {"Needs you", saysHowItStands ? word + " · " + days : days, MissionTone::Warn};
}

}  // namespace

const std::set<std::string>& gestureOps() {
    static const std::set<std::string> ops{"pause", "resume", "pauseAgent", "resumeAgent"};
    return ops;
}

std::optional<std::pair<std::string, MissionCard>> openCard(
    const std::vector<std::pair<std::string, std::optional<MissionCard>>>& thread) {
    for (auto it = thread.rbegin(); it != thread.rend(); ++it)
        if (it->second && it->second->isOpen()) return std::make_pair(it->first, *it->second);
    return std::nullopt;
}

std::optional<std::pair<std::string, platform::Json>> openCard(
    const std::vector<std::pair<std::string, std::optional<platform::Json>>>& thread) {
    for (auto it = thread.rbegin(); it != thread.rend(); ++it) {
        if (!it->second) continue;
        const auto card = MissionCard::fromJson(*it->second);
        if (card && card->isOpen()) return std::make_pair(it->first, *it->second);
    }
    return std::nullopt;
}

MissionStatusLine statusLine(const Mission& mission, bool hisTurn, const std::optional<MissionCard>& openCard,
                             std::optional<MissionWork> work, LineFor header, platform::TimePoint now,
                             const BoardCalendar& calendar) {
    const bool needed = hisTurn || (openCard && openCard->isOpen());
    if (!needed && work) return busyLine(mission, *work, header, now, calendar);
    switch (mission.state) {
    case MissionState::draft:
        // The card's kind alone decides here: a caller may pass the thread's last questions card.
        if (openCard && openCard->kind == "questions")
            return {"Needs you", "Draft · " + counted(openCard->questions.size(), "quick question"), MissionTone::Warn};
        return {"Draft", "not running", MissionTone::Neutral};
    case MissionState::proposed: return {"Needs you", "Plan ready", MissionTone::Warn};
    case MissionState::setting_up: {
        if (needed) return {"Needs you", "Setting up", MissionTone::Warn};
        const auto active = mission.activeAgents();
        const auto ready = std::count_if(active.begin(), active.end(),
                                         [](const MissionAgent& agent) { return agent.state != AgentState::setting_up; });
        return {"Setting up", std::to_string(ready) + " of " + std::to_string(active.size()) + " agents ready",
                MissionTone::Info};
    }
    case MissionState::running: return runningLine(mission, needed, now, calendar);
    case MissionState::paused: {
        const std::string since = pausedSince(mission, now, calendar);
        if (needed) return {"Needs you", since.empty() ? "Paused" : "Paused " + since, MissionTone::Warn};
        return {"Paused", since, MissionTone::Neutral};
    }
    case MissionState::finished: return {"Finished", shortDate(mission.finishedAt, calendar), MissionTone::Neutral};
    }
    return {"Needs you", "", MissionTone::Neutral};
}

MissionStatusLine rowLine(const Mission& mission, bool hisTurn, const std::optional<MissionCard>& openCard,
                          std::optional<MissionWork> work, const std::vector<MissionThreadLine>& thread, LineFor header,
                          platform::TimePoint now, const BoardCalendar& calendar) {
    auto line = statusLine(mission, hisTurn, openCard, work, header, now, calendar);
    if (line.label != "Needs you") return line;
    if (auto reason = needsYouReason(mission, hisTurn, openCard, thread)) {
        line.reason = std::move(reason);
        return line;
    }
    auto calm = statusLine(mission, false, std::nullopt, work, header, now, calendar);
    if (calm.label != "Needs you") return calm;
    if (mission.state == MissionState::proposed) return {"Plan ready", "Draft", MissionTone::Neutral};
    return {"Running", calm.meta, MissionTone::Neutral};
}

std::string waitingQuestion(const MissionCard& card) {
    if (card.kind == "questions") return counted(card.questions.size(), "quick question") + " before the plan";
    if (card.kind == "plan") return "Approve the plan?";
    if (card.kind == "diff") return card.what ? "Apply “" + *card.what + "”?" : "Apply the change?";
    if (card.kind == "impact") return card.title.value_or("Change this agent?");
    return card.title.value_or("Your answer");
}

std::optional<std::size_t> pendingReplies(const std::vector<MissionThreadLine>& thread) {
    std::size_t k = thread.size();
    while (k > 0 && isPerson(thread[k - 1].from)) --k;
    if (k == 0) return std::nullopt;
    --k;
    if (thread[k].replies.empty() || thread[k].fyi) return std::nullopt;
    for (std::size_t i = k + 1; i < thread.size(); ++i) {
        if (thread[i].from != "velmo") continue;
        if (!gestureOps().contains(thread[i].op.value_or(""))) return std::nullopt;
    }
    return k;
}

std::string question(std::string_view text) {
    const auto asked = BoardViews::askParts(text).question;
    if (asked && !asked->empty()) return withoutBold(*asked);
    std::vector<std::string> lines;
    for (const auto& line : platform::splitAtLineFeeds(text)) {
        auto trimmed = trimSpacesAndTabs(line);
        if (!trimmed.empty()) lines.push_back(std::move(trimmed));
    }
    if (lines.empty()) return {};
    const auto last = std::find_if(lines.rbegin(), lines.rend(), [](const auto& line) { return line.back() == '?'; });
    return withoutBold(last != lines.rend() ? *last : lines.front());
}

std::optional<std::string> needsYouReason(const Mission& mission, bool hisTurn, const std::optional<MissionCard>& openCard,
                                          const std::vector<MissionThreadLine>& thread) {
    std::vector<std::optional<std::string>> candidates;
    if (openCard && openCard->isOpen()) candidates.emplace_back(waitingQuestion(*openCard));
    if (const auto k = pendingReplies(thread)) candidates.emplace_back(question(thread[*k].text));
    if (hisTurn) {
        const auto last = std::find_if(thread.rbegin(), thread.rend(), [](const auto& line) { return !isPerson(line.from); });
        if (last != thread.rend() && !last->fyi) candidates.emplace_back(question(last->text));
    }
    candidates.push_back(mission.statusText);
    for (const auto& candidate : candidates) {
        std::string text = candidate.value_or("");
        std::replace(text.begin(), text.end(), '\n', ' ');
        text = platform::trimWhitespaceAndNewlines(text);
        if (text.empty()) continue;
        if (platform::characterCount(text) <= kLongestReason) return text;
        return trimTrailingSpacesAndTabs(platform::prefixCharacters(text, kLongestReason - 1)) + "…";
    }
    return std::nullopt;
}

std::optional<MissionWork> claudeWork(const Mission& mission, const std::vector<MissionThreadLine>& thread,
                                      bool claudeTurn) {
    const auto hasCard = [](const MissionThreadLine& line, const char* kind) { return line.card && line.card->kind == kind; };
    if (mission.state == MissionState::finished) {
        const auto end = std::find_if(thread.rbegin(), thread.rend(),
                                      [](const auto& line) { return line.from == "velmo" && line.op == std::optional<std::string>("end"); });
        if (end == thread.rend()) return std::nullopt;
        const bool reported = std::any_of(thread.rbegin(), end, [&](const auto& line) {
            return !isPerson(line.from) && hasCard(line, "report");
        });
        return reported ? std::nullopt : std::optional(MissionWork::report);
    }
    if (!claudeTurn) return std::nullopt;

    std::size_t firstTrailing = thread.size();
    while (firstTrailing > 0 && isPerson(thread[firstTrailing - 1].from)) --firstTrailing;
    std::vector<const MissionThreadLine*> trailing;
    for (std::size_t i = firstTrailing; i < thread.size(); ++i)
        if (thread[i].from == "velmo") trailing.push_back(&thread[i]);
    const bool wantsReply = std::any_of(trailing.begin(), trailing.end(), [](const MissionThreadLine* line) {
        return !line->op || *line->op == "ask" || *line->op == "checkIn";
    });
    const auto replyOrNone = wantsReply ? std::optional(MissionWork::reply) : std::nullopt;

    switch (mission.state) {
    case MissionState::draft: {
        const bool anyCard = std::any_of(thread.begin(), thread.end(), [&](const auto& line) {
            return hasCard(line, "questions") || hasCard(line, "plan");
        });
        if (!anyCard) return MissionWork::questions;
        const auto asked = std::find_if(thread.rbegin(), thread.rend(), [&](const auto& line) { return hasCard(line, "questions"); });
        if (asked != thread.rend() && asked->card->answeredAt &&
            std::none_of(thread.rbegin(), asked, [&](const auto& line) { return hasCard(line, "plan"); }))
            return MissionWork::plan;
        return replyOrNone;
    }
    case MissionState::proposed:
        if (std::any_of(trailing.begin(), trailing.end(),
                        [](const MissionThreadLine* line) { return line->ask == std::optional<std::string>("changePlan"); }))
            return MissionWork::plan;
        return replyOrNone;
    default: return replyOrNone;
    }
}

std::string listSummary(const std::vector<Mission>& missions, int needsYou) {
    std::vector<const Mission*> live;
    for (const auto& mission : missions)
        if (mission.state != MissionState::finished) live.push_back(&mission);
    if (live.empty()) return "No missions";
    const bool allDrafts = std::all_of(live.begin(), live.end(), [](const Mission* mission) {
        return mission->state == MissionState::draft || mission->state == MissionState::proposed;
    });
    std::string text = counted(live.size(), allDrafts ? "draft" : "mission");
    if (needsYou > 0) text += " · " + std::to_string(needsYou) + (needsYou == 1 ? " needs" : " need") + " you";
    const auto behind = std::count_if(live.begin(), live.end(), [](const Mission* mission) {
        return mission->state == MissionState::running &&
               (mission->status == MissionStatus::behind || mission->status == MissionStatus::at_risk);
    });
    if (behind > 0) text += " · " + std::to_string(behind) + " behind";
    return text;
}

std::optional<std::string> landingTab(const std::optional<std::string>& openCardKind, bool waitingReplies) {
    if (openCardKind == std::optional<std::string>("impact")) return "agents";
    if (openCardKind && (*openCardKind == "questions" || *openCardKind == "plan" || *openCardKind == "diff")) return "thread";
    return waitingReplies ? std::optional<std::string>("thread") : std::nullopt;
}

bool showsInBoardViews(bool isMission, bool hisTurn) { return !isMission || hisTurn; }

std::optional<std::string> statusDetail(const Mission& mission) {
    if (!isActive(mission.state) || !mission.statusText) return std::nullopt;
    auto text = platform::trimWhitespaceAndNewlines(*mission.statusText);
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace MissionViews

}  // namespace OstrelCore
