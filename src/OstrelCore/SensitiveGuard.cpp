#include "OstrelCore/SensitiveGuard.h"

#include "platform/Pattern.h"
#include "platform/Text.h"

#include <unicode/uchar.h>
#include <unicode/uregex.h>

#include <algorithm>

namespace OstrelCore {
namespace {

using platform::Pattern;

struct Compiled {
    std::string label;
    Pattern pattern;
};

std::vector<Compiled> compile(const std::vector<GuardPattern>& table) {
    std::vector<Compiled> compiled;
    for (const auto& entry : table) {
        compiled.push_back({entry.label, Pattern(entry.pattern, entry.caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0,
                                                 platform::BadPattern::MatchesNothing)});
    }
    return compiled;
}

std::vector<std::string> matching(const std::vector<Compiled>& table, std::string_view text) {
    std::vector<std::string> labels;
    for (const auto& entry : table) {
        if (entry.pattern.findsIn(text)) labels.push_back(entry.label);
    }
    return labels;
}

const std::vector<Compiled>& compiledSecrets() {
    static const auto table = compile(SensitiveGuard::secretPatterns());
    return table;
}

const std::vector<Compiled>& compiledHealth() {
    static const auto table = compile(PHIGuard::patterns());
    return table;
}

bool passesLuhn(const std::vector<int>& digits) {
    int sum = 0;
    bool doubled = false;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int digit = *it;
        if (doubled) {
            digit *= 2;
            if (digit > 9) digit -= 9;
        }
        sum += digit;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

std::string sentence(const std::vector<std::string>& found, bool patientData) {
    std::string list;
    for (const auto& label : found) list += (list.empty() ? "" : ", ") + label;
    return "It seems to contain " + list + ". " +
           (patientData ? "The board never carries patient data or secrets." : "The board never carries secrets.");
}

}  // namespace

namespace SensitiveGuard {

const std::vector<GuardPattern>& secretPatterns() {
    static const std::vector<GuardPattern> table = {
        {"an API key", R"(\bsk-(?:ant-|proj-|svcacct-|admin-)?[A-Za-z0-9_\-]{20,})", false},
        {"a GitHub token", R"(\b(?:ghp|gho|ghu|ghs|ghr)_[A-Za-z0-9]{20,}|\bgithub_pat_[A-Za-z0-9_]{20,})", false},
        {"a Slack token", R"(\bxox[abposr]-[A-Za-z0-9\-]{10,})", false},
        {"an AWS access key", R"(\b(?:AKIA|ASIA)[A-Z0-9]{16}\b)", false},
        {"a private key", R"(-----BEGIN (?:[A-Z]+ )*PRIVATE KEY-----)", false},
        {"an SSN", R"(\b\d{3}-\d{2}-\d{4}\b)", false},
    };
    return table;
}

bool containsCardNumber(std::string_view text) {
    static const Pattern card(cardNumberPattern, 0, platform::BadPattern::MatchesNothing);
    if (!card.compiled()) return false;
    for (const auto& groups : card.allMatches(text)) {
        if (groups.empty() || !groups[0]) continue;
        std::vector<int> digits;
        for (const char32_t c : platform::scalars(*groups[0])) {
            const int value = u_charDigitValue(static_cast<UChar32>(c));
            if (value >= 0) digits.push_back(value);
        }
        if (digits.size() >= 13 && digits.size() <= 19 && passesLuhn(digits)) return true;
    }
    return false;
}

std::vector<std::string> findings(std::string_view text, bool healthcare) {
    auto found = matching(compiledSecrets(), text);
    if (containsCardNumber(text)) found.push_back("a card number");
    if (healthcare) {
        for (auto& label : matching(compiledHealth(), text)) {
            if (std::find(found.begin(), found.end(), label) == found.end()) found.push_back(std::move(label));
        }
    }
    return found;
}

std::optional<std::string> warning(std::string_view text, bool healthcare) {
    const auto found = findings(text, healthcare);
    if (found.empty()) return std::nullopt;
    return sentence(found, healthcare && !PHIGuard::findings(text).empty());
}

}  // namespace SensitiveGuard

namespace PHIGuard {

const std::vector<GuardPattern>& patterns() {
    static const std::vector<GuardPattern> table = {
        {"a date of birth", R"(\b(DOB|D\.O\.B\.?|date of birth|birth ?date|fecha de nacimiento|f\. ?nac\.?|nacid[oa] el)\b)",
         true},
        {"a date with a 19xx year", R"(\b(\d{1,2}[/.-]\d{1,2}[/.-]19\d{2}|19\d{2}-\d{2}-\d{2})\b)", false},
        {"a member ID", R"(\b(member|subscriber|policy|insured|medicaid|medicare)\s*(id\b|#|no\.|number\b|n[uú]mero\b))",
         true},
        {"an MRN", R"(\b(MRN|medical record (number|#)|expediente)\b)", true},
        {"an SSN", R"(\b\d{3}-\d{2}-\d{4}\b)", false},
        {"an ID shaped like a member ID", R"(\b[A-Z]{1,3}\d{8,12}\b)", false},
        {"a diagnosis code", R"(\b(diagn[óo]stico|diagnosis|ICD-?10)\b.*\b[A-Z]\d{2}(\.\d+)?\b)", true},
    };
    return table;
}

std::vector<std::string> findings(std::string_view text) { return matching(compiledHealth(), text); }

std::optional<std::string> warning(std::string_view text) { return SensitiveGuard::warning(text, true); }

}  // namespace PHIGuard

namespace HealthcareGuardSetting {
namespace {

// A stored value read as a Boolean the way user defaults do: numbers by being non-zero, texts
// "YES", "true" or a non-zero number; anything else is false.
bool asBoolean(const platform::Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    if (value.is_string()) {
        const auto text = platform::lowercased(platform::trimWhitespaceAndNewlines(value.get<std::string>()));
        if (text == "yes" || text == "true") return true;
        try {
            return std::stod(text) != 0;
        } catch (const std::exception&) {
            return false;
        }
    }
    return false;
}

}  // namespace

std::optional<platform::Json> MemoryDefaults::value(const std::string& key) const {
    const auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

bool resolve(Defaults& defaults) {
    if (const auto stored = defaults.value(std::string(key))) return asBoolean(*stored);
    bool on = false;
    for (const auto& prior : priorInstallKeys) on = on || defaults.value(prior).has_value();
    defaults.set(std::string(key), on);
    return on;
}

void set(bool on, Defaults& defaults) { defaults.set(std::string(key), on); }

}  // namespace HealthcareGuardSetting
}  // namespace OstrelCore
