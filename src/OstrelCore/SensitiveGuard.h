#pragma once
// Whether a text seems to hold a secret (an API key or token, a private key, a social security
// number, a payment card number) or, with the healthcare guard on, protected health information,
// and the sentence that warns about it. Findings are short noun phrases ("an SSN").
#include "platform/Json.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OstrelCore {

// One entry of a pattern table: the label shown, an ICU regular expression searched anywhere
// in the text, and whether letter case is ignored.
struct GuardPattern {
    std::string label;
    std::string pattern;
    bool caseInsensitive = false;
};

namespace SensitiveGuard {

const std::vector<GuardPattern>& secretPatterns();
// 13 to 19 digits, single spaces or hyphens between them, not touching a digit or hyphen.
inline constexpr std::string_view cardNumberPattern = R"((?<![\d-])\d(?:[ -]?\d){12,18}(?![\d-]))";

// Secret labels in table order, then "a card number", then (with healthcare) the health labels
// not yet listed; each label once.
std::vector<std::string> findings(std::string_view text, bool healthcare);
// A card-shaped run of digits that passes the Luhn check.
bool containsCardNumber(std::string_view text);
// "It seems to contain …. The board never carries …"; absent without findings.
std::optional<std::string> warning(std::string_view text, bool healthcare);

}  // namespace SensitiveGuard

namespace PHIGuard {

const std::vector<GuardPattern>& patterns();
std::vector<std::string> findings(std::string_view text);
std::optional<std::string> warning(std::string_view text);

}  // namespace PHIGuard

namespace HealthcareGuardSetting {

inline constexpr std::string_view key = "healthcareGuard";
// User-default keys whose presence marks an earlier install that was already in use.
inline const std::vector<std::string> priorInstallKeys = {"seeded", "readMarks"};

// The application's user defaults as far as the setting reads and writes them.
class Defaults {
public:
    virtual ~Defaults() = default;
    virtual std::optional<platform::Json> value(const std::string& key) const = 0;
    virtual void set(const std::string& key, const platform::Json& value) = 0;
};

// Defaults held in memory.
class MemoryDefaults : public Defaults {
public:
    std::map<std::string, platform::Json> values;
    std::optional<platform::Json> value(const std::string& key) const override;
    void set(const std::string& key, const platform::Json& value) override { values[key] = value; }
};

// The stored choice; on first use, on for an install that was already in use and off for a
// fresh one, stored so that later calls read it.
bool resolve(Defaults& defaults);
void set(bool on, Defaults& defaults);

}  // namespace HealthcareGuardSetting
}  // namespace OstrelCore
