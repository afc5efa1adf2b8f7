#pragma once
// The writes that make and close sub-to-dos: adding steps the person typed or picked (and
// taking such an add back), accepting or declining Claude's plan, and checking a to-do off
// with what belongs with it. They change the raw board root in place and keep every key they do
// not name; the caller holds the board lock around the read-modify-write and writes the file.
// Nothing here reads the clock: `now` is an argument.
#include "OstrelCore/BoardItem.h"
#include "OstrelCore/BoardQuote.h"
#include "OstrelCore/PlanStep.h"
#include "platform/Json.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

struct SubtodoWrite {
    enum class Kind { skipped, applied, duplicate };
    Kind kind = Kind::applied;
    std::string reason;  // only for skipped: a short lower-case sentence for the person

    static SubtodoWrite skipped(std::string reason) { return {Kind::skipped, std::move(reason)}; }
    static SubtodoWrite applied() { return {Kind::applied, {}}; }
    static SubtodoWrite duplicate() { return {Kind::duplicate, {}}; }

    bool operator==(const SubtodoWrite&) const = default;
};

namespace Subtodos {

struct Added {
    SubtodoWrite write;
    std::string parent;                        // where the sub-to-dos went
    std::vector<std::string> created;          // their ids, in step order
    std::string messageId;                     // the person's message
    std::map<std::string, platform::Json> prior;  // topic id → its addKeys before the add

    Added() = default;
    explicit Added(SubtodoWrite outcome) : write(std::move(outcome)) {}
    Added(SubtodoWrite outcome, std::string parent, std::vector<std::string> created, std::string messageId,
          std::map<std::string, platform::Json> prior)
        : write(std::move(outcome)), parent(std::move(parent)), created(std::move(created)),
          messageId(std::move(messageId)), prior(std::move(prior)) {}

    bool operator==(const Added&) const = default;
};

// The keys an add may change on an existing topic, all restored by undoAdd.
inline constexpr std::array<const char*, 9> addKeys = {"reply",     "repliedAt", "turn",       "turnAt",   "status",
                                                       "checkedBy", "checkedAt", "resolvedAt", "updatedAt"};

// Makes one open sub-to-do per step under the topic (or beside it, when it is a sub-to-do
// itself) and posts the person's message; typed marks a step the person wrote alone.
Added add(platform::Json& root, const std::string& topicId, const std::vector<PlanStep>& steps,
          const std::vector<BoardQuote>& quotes, const std::optional<std::string>& replyTo, bool typed,
          const std::string& actionId, const std::string& now);
// Takes the add back while nothing has happened since; false leaves the root as it was.
bool undoAdd(platform::Json& root, const std::string& topicId, const Added& added);

// Changes the first topic with the id in place; nothing happens when there is none.
void mutate(const std::string& id, platform::Json& root, const std::function<void(platform::Json& topic)>& op);
// The stored thread when it is a non-empty list, else the decoded messages.
platform::Json rawThread(const platform::Json& topic, const BoardItem& item);

SubtodoWrite accept(platform::Json& root, const std::string& topicId, const std::string& messageId,
                    const std::vector<PlanStep>& steps, const std::string& actionId, const std::string& now);
SubtodoWrite decline(platform::Json& root, const std::string& topicId, const std::string& messageId,
                     const std::string& actionId, const std::string& now);
// Closes the to-do with its open sub-to-dos, or with its parent when it was the last one open.
// Returns every topic it closed as it was before, for restore.
std::vector<platform::Json> checkOff(platform::Json& root, const std::string& id, const std::string& now);
void restore(platform::Json& root, const std::vector<platform::Json>& items);

}  // namespace Subtodos

}  // namespace OstrelCore
