#pragma once
// The goals on the Today page: the widths of the four goal columns (Today list, chat, metrics,
// strategy) and the two the person drags, the Today group of a goal, hiding a goal from Today
// (kept in board.json under "goalsHiddenFromToday") and when it comes back, and whether the
// Today chat list opens a topic by itself.
#include "platform/Json.h"
#include "platform/Time.h"

#include <map>
#include <optional>
#include <string>

namespace OstrelCore {

namespace TodayGoalColumns {

// Widths in points.
inline constexpr double minToday = 300;
inline constexpr double minChat = 300;
inline constexpr double minMetric = 260;
inline constexpr double minStrategy = 280;
inline constexpr double line = 1;
inline constexpr double chatShare = 0.31;
inline constexpr double metricShare = 0.33;
inline constexpr const char* chatKey = "todayGoalChatWidth";
inline constexpr const char* metricKey = "todayGoalMetricWidth";

struct Widths {
    double today = 0;
    double chat = 0;
    double metric = 0;
    double strategy = 0;
    bool operator==(const Widths&) const = default;
};

// The widths the person chose by dragging; absent means the default share.
struct Prefs {
    std::optional<double> chat;
    std::optional<double> metric;
    bool operator==(const Prefs&) const = default;
};

struct Drag {
    double today = 0;
    Prefs prefs;
    bool operator==(const Drag&) const = default;
};

// The user defaults as far as the two widths need them. A missing key reads as 0.
class Defaults {
public:
    virtual ~Defaults() = default;
    virtual double doubleValue(const std::string& key) const = 0;
    virtual void set(const std::string& key, double value) = 0;
    virtual void remove(const std::string& key) = 0;
};

double clampToday(std::optional<double> today, double defaultWidth, double total);
Widths resolve(double total, double today, const Prefs& prefs);
// Divider 0 lies between Today and chat, 1 between chat and metrics, 2 between metrics and strategy.
Drag drag(int divider, const Widths& start, double dx, double total);
Prefs reset(int divider, const Prefs& prefs);
Prefs load(const Defaults& defaults);
void save(const Prefs& prefs, Defaults& defaults);

}  // namespace TodayGoalColumns

namespace TodayGoalRule {

enum class Group { needsYou, inProgress, review };

struct Input {
    bool needsHim = false;      // the goal waits for the person
    long working = 0;           // agents at work for the goal now
    bool hasWrittenIn = false;  // the person has written in the goal's conversation
    std::optional<platform::TimePoint> lastActivity{};
    bool answered = false;  // Claude wrote last in the goal's conversation
    bool unread = false;
};

// How long a goal the person wrote in stays grouped after its last activity, in seconds.
inline constexpr long lingers = 172'800;

std::optional<Group> group(const Input& input, platform::TimePoint now);

}  // namespace TodayGoalRule

namespace TodayGoalHide {

inline constexpr const char* rootKey = "goalsHiddenFromToday";
inline constexpr const char* hideTitle = "Hide from Today";
inline constexpr const char* changeTitle = "Ask Claude to change this goal";
inline constexpr const char* changeDraft = "Change this goal: ";

std::string toast(const std::string& name);
// The hidden goals by role id; entries that are not readable times are skipped.
std::map<std::string, platform::TimePoint> read(const std::optional<platform::Json>& value);
bool isHidden(std::optional<platform::TimePoint> hiddenAt, std::optional<platform::TimePoint> lastHis,
              std::optional<platform::TimePoint> lastClaude, bool needsHim, bool unread);
// Both change the raw board object in place, inside the caller's locked read-modify-write, and
// tell whether it changed.
bool hide(platform::Json& root, const std::string& role, platform::TimePoint at);
bool show(platform::Json& root, const std::string& role);

}  // namespace TodayGoalHide

namespace TodayAutoOpen {

struct Input {
    bool alreadyPicked = false;
    bool onScreen = false;
    bool boardLoaded = false;
    std::optional<std::string> openTopic{};
    bool emptyLevel = false;
    std::optional<std::string> todayGoal{};
    std::optional<std::string> firstWaiting{};
};

struct Decision {
    bool pick = false;
    std::optional<std::string> open;
    bool operator==(const Decision&) const = default;
};

Decision decide(const Input& input);

}  // namespace TodayAutoOpen

}  // namespace OstrelCore
