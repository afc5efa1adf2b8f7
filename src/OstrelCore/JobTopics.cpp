#include "OstrelCore/JobTopics.h"

#include "OstrelCore/BoardItem.h"
#include "OstrelCore/GoalLevelKey.h"
#include "platform/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace OstrelCore::BoardViews {
using platform::trimSpacesAndTabs;

namespace {

std::string removingAll(std::string text, std::string_view part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
    return text;
}

// A whole decimal number: an optional sign and digits only.
std::optional<long long> wholeNumber(std::string_view piece) {
    std::string_view digits = piece;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return negative ? -value : value;
}

std::optional<std::string> clock(const std::optional<std::string>& at) {
    if (!at) return std::nullopt;
    std::vector<long long> numbers;
    std::size_t start = 0;
    while (start <= at->size()) {
        const auto colon = std::min(at->find(':', start), at->size());
        const std::string_view piece(at->data() + start, colon - start);
        if (!piece.empty()) {
            if (const auto number = wholeNumber(piece)) numbers.push_back(*number);
        }
        start = colon + 1;
    }
    if (numbers.size() < 2) return std::nullopt;
    const long long hour = numbers[0];
    const long long dial = hour % 12 == 0 ? 12 : hour % 12;
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld %s", dial, numbers[1], hour < 12 ? "AM" : "PM");
    return std::string(text);
}

// Each word's first letter upper-case and the rest lower-case.
std::string capitalised(std::string_view text) {
    std::string result;
    std::u32string word;
    const auto flush = [&] {
        if (word.empty()) return;
        const std::string whole = platform::utf8(word);
        const auto firstLength = platform::utf8(word.substr(0, 1)).size();
        result += platform::uppercased(whole.substr(0, firstLength)) + platform::lowercased(whole.substr(firstLength));
        word.clear();
    };
    for (const char32_t c : platform::scalars(text)) {
        if (platform::isWhitespaceOrNewline(c)) {
            flush();
            result += platform::utf8(c);
        } else {
            word.push_back(c);
        }
    }
    flush();
    return result;
}

}  // namespace

bool isJobTopic(const BoardItem& item) { return platform::startsWith(item.id, "job-"); }

std::vector<JobEntry> jobsFromBoard(const std::vector<BoardItem>& items,
                                    const std::optional<std::vector<std::string>>& fleetGoalTopics) {
    const std::vector<std::string> goalTopics = fleetGoalTopics.value_or(std::vector<std::string>{});
    std::vector<JobEntry> jobs;
    for (const auto& item : items) {
        const bool jobTopic = isJobTopic(item);
        if (!jobTopic) {
            const std::string goal = trimSpacesAndTabs(item.goal.value_or(""));
            if (!goal.empty() && GoalLevelKey::fromEncoded(goal)) continue;
            if (std::find(goalTopics.begin(), goalTopics.end(), item.id) != goalTopics.end()) continue;
        }
        const BoardMessage* latest = nullptr;
        for (const auto& message : item.thread) {
            if (message.job) latest = &message;
        }
        if (!jobTopic && !latest) continue;
        const std::string firstLine = item.text.substr(0, item.text.find('\n'));
        auto entry = JobEntry::make(latest ? *latest->job : item.id.substr(std::min<std::size_t>(4, item.id.size())),
                                    trimSpacesAndTabs(removingAll(firstLine, "**")), item.project, std::nullopt,
                                    item.id, latest ? latest->at : std::nullopt,
                                    latest ? std::optional<std::string>(latest->fyi ? "ok" : "alert") : std::nullopt,
                                    false);
        jobs.push_back(std::move(entry));
    }
    return jobs;
}

std::string scheduleText(const std::optional<JobSchedule>& schedule) {
    if (!schedule) return {};
    const auto time = clock(schedule->at);
    const std::string suffix = time ? " at " + *time : "";
    const std::string kind = platform::lowercased(schedule->kind.value_or(""));
    if (kind == "daily") return "Every day" + suffix;
    if (kind == "weekdays") return "Weekdays" + suffix;
    if (kind == "weekly") {
        std::string day = schedule->weekday.value_or("");
        if (!schedule->weekday && schedule->days && !schedule->days->empty()) day = schedule->days->front();
        day = capitalised(day);
        if (day.empty()) return "Every week" + suffix;
        return day + (platform::endsWith(day, "s") ? "" : "s") + suffix;
    }
    if (kind == "hourly") return "Every hour";
    if (time) return "At " + *time;
    return capitalised(schedule->kind.value_or(""));
}

std::string jobsCountLine(const std::vector<JobEntry>& jobs) {
    const auto paused = std::count_if(jobs.begin(), jobs.end(), [](const JobEntry& job) { return job.paused; });
    const auto total = static_cast<long>(jobs.size());
    if (paused > 0) return std::to_string(total - paused) + " on · " + std::to_string(paused) + " paused";
    return std::to_string(total) + " on";
}

std::string jobRequestText(std::string_view text) {
    return platform::trimWhitespaceAndNewlines(text) +
           "\n\n_(From the Agents view: set this up as a scheduled job — §8o — and tell me the schedule and when it "
           "pings me before starting it.)_";
}

}  // namespace OstrelCore::BoardViews
