#include "OstrelCore/RunningNow.h"

#include "OstrelCore/ModelLine.h"
#include "OstrelCore/OstrelAgentFinish.h"
#include "platform/Text.h"

namespace OstrelCore::ChatUIRule {
namespace {

// The lower-cased runs of letters and numbers of a title's plain name.
std::vector<std::string> wordsOf(const std::string& title) {
    const auto plain = platform::lowercased(OstrelAgentFinish::plainName(title).value_or(""));
    std::vector<std::string> words;
    std::string word;
    for (const auto& character : platform::characters(plain)) {
        const auto scalars = platform::scalars(character);
        if (!scalars.empty() && (platform::isLetter(scalars.front()) || platform::isNumber(scalars.front()))) {
            word += character;
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

RunningRow mainRow(std::string id, const MainLineInput& line, std::optional<std::string> context,
                   platform::TimePoint now) {
    RunningRow row;
    row.id = std::move(id);
    row.kind = RunningRow::Kind::main;
    row.name = platform::trimWhitespaceAndNewlines(line.text);
    row.context = std::move(context);
    row.elapsed = elapsed(line.since, now);
    row.modelLine = modelLine(line.model, line.effort, row.elapsed);
    return row;
}

}  // namespace

std::string agentName(const std::string& title) { return OstrelAgentFinish::plainName(title).value_or("Agent"); }

bool isSameJob(const std::string& a, const std::string& b) {
    const auto wordsA = wordsOf(a);
    const auto wordsB = wordsOf(b);
    if (wordsA.empty() || wordsB.empty()) return false;
    const bool bShorter = wordsB.size() < wordsA.size();
    const auto& shorter = bShorter ? wordsB : wordsA;
    const auto& longer = bShorter ? wordsA : wordsB;
    if (!std::equal(shorter.begin(), shorter.end(), longer.begin())) return false;
    return shorter.size() >= 2 || shorter.size() == longer.size();
}

RunningNow runningNow(const std::string& topicId, const std::vector<SubTodo>& subs,
                      const std::vector<AgentInput>& agents, const std::optional<MainLineInput>& main,
                      const std::map<std::string, MainLineInput>& subMains, platform::TimePoint now) {
    std::map<std::string, std::string> subTitles;
    for (const auto& sub : subs) subTitles.emplace(sub.id, sub.title);

    std::vector<AgentInput> live;
    for (const auto& agent : agents) {
        if (agent.live && (agent.ownerId == topicId || subTitles.count(agent.ownerId))) live.push_back(agent);
    }
    // Undated agents go last; a stable sort keeps equal starts in their reported order.
    std::stable_sort(live.begin(), live.end(), [](const AgentInput& a, const AgentInput& b) {
        if (!a.startedAt || !b.startedAt) return a.startedAt.has_value() && !b.startedAt.has_value();
        return *a.startedAt < *b.startedAt;
    });

    RunningNow result;
    if (main && !platform::trimWhitespaceAndNewlines(main->text).empty()) {
        result.rows.push_back(mainRow("main", *main, std::nullopt, now));
    }
    for (const auto& sub : subs) {
        const auto line = subMains.find(sub.id);
        if (line == subMains.end() || platform::trimWhitespaceAndNewlines(line->second.text).empty()) continue;
        result.rows.push_back(mainRow("main/" + sub.id, line->second, "On " + sub.title, now));
    }

    // Listeners may report one job twice (a retry, a renamed agent): the first report stands for
    // it, with the longest name and whatever model or effort any report gave.
    std::vector<AgentInput> merged;
    for (const auto& agent : live) {
        const auto name = agentName(agent.title);
        const auto kept = std::find_if(merged.begin(), merged.end(), [&](const AgentInput& candidate) {
            return candidate.ownerId == agent.ownerId &&
                   (candidate.id == agent.id || isSameJob(agentName(candidate.title), name));
        });
        if (kept == merged.end()) {
            merged.push_back(agent);
            continue;
        }
        if (platform::characterCount(agentName(kept->title)) < platform::characterCount(name)) kept->title = agent.title;
        if (!kept->model) kept->model = agent.model;
        if (!kept->effort) kept->effort = agent.effort;
    }

    for (const auto& agent : merged) {
        RunningRow row;
        row.id = agent.ownerId + "/" + agent.id;
        row.kind = RunningRow::Kind::agent;
        row.name = agentName(agent.title);
        row.elapsed = elapsed(agent.startedAt, now);
        row.modelLine = modelLine(agent.model, agent.effort, row.elapsed);
        const auto sub = subTitles.find(agent.ownerId);
        if (agent.ownerId == topicId || sub == subTitles.end()) {
            result.rows.push_back(row);
            continue;
        }
        result.bySub[agent.ownerId].push_back(row);
        row.context = "On " + sub->second;
        result.rows.push_back(std::move(row));
    }
    return result;
}

}  // namespace OstrelCore::ChatUIRule
