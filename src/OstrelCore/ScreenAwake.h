#pragma once
// Keeps the screen from dimming and locking while at least one named holder asks for it and the
// application is in the foreground. Holds made in the background wait for the foreground.
#include <set>
#include <string>

namespace OstrelCore {

// Something that can switch the device's idle timer off (screen stays on) and on again.
class IdleTimerSwitch {
public:
    virtual ~IdleTimerSwitch() = default;
    virtual bool isIdleTimerDisabled() const = 0;
    virtual void setIdleTimerDisabled(bool disabled) = 0;
};

// Called from one thread, the one that owns it; it holds no lock.
class ScreenAwake {
public:
    static constexpr const char* foregroundHolder = "app-foreground";

    // Starts with no holders, in the foreground, and leaves the switch as it is.
    explicit ScreenAwake(IdleTimerSwitch& target) : target_(target) {}

    bool isHeld() const { return !holders_.empty(); }
    const std::set<std::string>& holders() const { return holders_; }
    bool inBackground() const { return inBackground_; }

    void hold(const std::string& holder);
    void release(const std::string& holder);
    // The screen may sleep in the background whatever the holders; they stay for the return.
    void didEnterBackground();
    void willEnterForeground();

private:
    // Writes the switch only when it differs from the wanted state.
    void apply();

    IdleTimerSwitch& target_;
    std::set<std::string> holders_;
    bool inBackground_ = false;
};

}  // namespace OstrelCore
