#pragma once
// Work mode follows the chat's Auto mode: one pure decision that turns the change of one
// topic's Auto mode into the single step the Work mode service carries out.
#include <string>
#include <utility>

namespace ApprovalCore::WorkModeAutoLink {

// The lifetime of the switch-on record written when a start also turns the switch on.
inline constexpr double autoEnableLifetime = 10800;
inline constexpr const char* needsKey =
    "Auto is on. Work mode didn’t start: set up its key in Settings › Security first.";

struct State {
    bool available = false;      // Work mode is available on this computer
    bool hasWorkKey = false;     // a Work-mode key is set up here
    bool enabled = false;        // the Work-mode switch is on
    bool sessionActive = false;  // a session runs
    bool busy = false;           // a start is under way, or a prompt about it is pending
    bool switchByAuto = false;   // Auto turned the switch on

    bool operator==(const State&) const = default;
};

struct Step {
    enum class Kind { start, end, cancelPrompt, explain, nothing };
    Kind kind = Kind::nothing;
    bool enableToo = false;     // start: turn the switch on first
    bool revokeSwitch = false;  // end, cancelPrompt: also turn the switch off
    std::string text;           // explain: the sentence for the person

    static Step start(bool enableToo) { return {Kind::start, enableToo, false, {}}; }
    static Step end(bool revokeSwitch) { return {Kind::end, false, revokeSwitch, {}}; }
    static Step cancelPrompt(bool revokeSwitch) { return {Kind::cancelPrompt, false, revokeSwitch, {}}; }
    static Step explain(std::string text) { return {Kind::explain, false, false, std::move(text)}; }
    static Step nothing() { return {}; }

    bool operator==(const Step&) const = default;
};

// The step for one topic whose Auto mode was `wasAuto` and is now `isAuto`, while
// `otherAutoTopics` other topics are in Auto mode.
Step step(bool wasAuto, bool isAuto, int otherAutoTopics, const State& state);

}  // namespace ApprovalCore::WorkModeAutoLink
