#pragma once
// The connectors check that the application publishes into the board root, and the views
// every reader shows of it: the attention list, the filters, the summary and the age texts.
#include "platform/Json.h"
#include "platform/Time.h"

#include <optional>
#include <string>
#include <vector>

namespace OstrelCore {

struct BoardConnector {
    std::string id;
    std::string name;
    std::string symbol;
    std::string state;  // "broken", "needsSignIn", "notSetUp", "working", "notChecked", or any other
    std::string detail;
    std::optional<std::string> checkedAt;

    // Strict: the five texts required, "checkedAt" a text when present and not null.
    static std::optional<BoardConnector> fromJson(const platform::Json& json);

    bool needsAttention() const;
    std::string stateLabel() const;

    bool operator==(const BoardConnector&) const = default;
};

struct BoardConnectors {
    std::optional<std::string> checkedAt;
    std::vector<BoardConnector> items;

    // Strict: "items" required and every connector whole; otherwise the block is absent.
    static std::optional<BoardConnectors> fromJson(const platform::Json& json);

    // Broken first, then needing sign-in, then not set up; by name within a rank.
    std::vector<BoardConnector> needsAttention() const;
    std::vector<BoardConnector> working() const;
    std::vector<BoardConnector> notChecked() const;
    bool hasFault() const;
    // "2 broken · 3 working", or "Nothing to check yet".
    std::string summary() const;
    // "just now", "5 min ago", "2 h ago", "3 d ago", or "not checked yet".
    static std::string ago(const std::optional<std::string>& stamp, platform::TimePoint now);

    bool operator==(const BoardConnectors&) const = default;
};

}  // namespace OstrelCore
