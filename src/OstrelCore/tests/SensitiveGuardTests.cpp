#include "OstrelCore/SensitiveGuard.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

using Labels = std::vector<std::string>;

TEST(SensitiveGuard, SecretFindings) {
    struct Case {
        const char* what;
        std::string text;
        Labels labels;
    };
    const std::vector<Case> cases = {
        {"api key", "key sk-ant-api03-abcdefghijklmnopqrstuv here", {"an API key"}},
        {"api key without sub-prefix", "sk-abcdefghij0123456789", {"an API key"}},
        {"api key too short", "sk-abcdefghij012345678", {}},
        {"api key inside a word", "task-abcdefghij0123456789abc", {}},
        {"github token", "ghp_abcdefghijABCDEFGHIJ1234", {"a GitHub token"}},
        {"github fine-grained", "github_pat_11ABCDEFG_abcdefghij", {"a GitHub token"}},
        {"github wrong prefix", "ghx_abcdefghijABCDEFGHIJ1234", {}},
        {"slack token", "xoxb-1234567890-abc", {"a Slack token"}},
        {"slack short", "xoxb-123456789", {}},
        {"aws key", "AKIAABCDEFGHIJKLMNOP", {"an AWS access key"}},
        {"aws key too long", "AKIAABCDEFGHIJKLMNOPQ", {}},
        {"aws key lower case", "akiaabcdefghijklmnop", {}},
        {"private key", "-----BEGIN OPENSSH PRIVATE KEY-----\nabc", {"a private key"}},
        {"plain private key", "-----BEGIN PRIVATE KEY-----", {"a private key"}},
        {"public key", "-----BEGIN PUBLIC KEY-----", {}},
        {"ssn", "ssn 123-45-6789.", {"an SSN"}},
        {"ssn inside a longer number", "1123-45-67890", {}},
        {"two findings in table order", "123-45-6789 and AKIAABCDEFGHIJKLMNOP", {"an AWS access key", "an SSN"}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SensitiveGuard::findings(c.text, false), c.labels);
    }
}

TEST(SensitiveGuard, CardNumbers) {
    struct Case {
        std::string text;
        bool card;
    };
    const std::vector<Case> cases = {
        {"4111 1111 1111 1111", true},
        {"pay with 4111-1111-1111-1111 now", true},
        {"4111111111111111", true},
        {"4111 1111 1111 1112", false},   // last digit changed: fails the check
        {"41111111111111111111", false},  // 20 digits
        {"411111111111", false},          // 12 digits
        {"4111  1111 1111 1111", false},  // two spaces break the match
        {"-4111111111111111", false},
        {"4111111111111111-", false},
        {"378282246310005", true},  // 15 digits
        {"0000000000000", true},
    };
    for (const auto& c : cases) EXPECT_EQ(SensitiveGuard::containsCardNumber(c.text), c.card) << c.text;
    EXPECT_EQ(SensitiveGuard::findings("card 4111 1111 1111 1111", false), Labels{"a card number"});
}

TEST(SensitiveGuard, Warnings) {
    EXPECT_EQ(SensitiveGuard::warning("my ssn is 123-45-6789", false),
              "It seems to contain an SSN. The board never carries secrets.");
    EXPECT_EQ(SensitiveGuard::warning("my ssn is 123-45-6789", true),
              "It seems to contain an SSN. The board never carries patient data or secrets.");
    EXPECT_EQ(SensitiveGuard::findings("my ssn is 123-45-6789", true), Labels{"an SSN"});
    EXPECT_EQ(SensitiveGuard::warning("AKIAABCDEFGHIJKLMNOP 4111111111111111", true),
              "It seems to contain an AWS access key, a card number. The board never carries secrets.");
    EXPECT_EQ(SensitiveGuard::warning("hello", true), std::nullopt);
    EXPECT_EQ(PHIGuard::warning("DOB 02/01/1961"), SensitiveGuard::warning("DOB 02/01/1961", true));
}

TEST(PHIGuard, Findings) {
    struct Case {
        const char* what;
        std::string text;
        Labels labels;
    };
    const std::vector<Case> cases = {
        {"date of birth", "Date Of Birth: 2/1/1961", {"a date of birth", "a date with a 19xx year"}},
        {"spanish", "Fecha de nacimiento 1961-01-02", {"a date of birth", "a date with a 19xx year"}},
        {"a 20xx year", "dob 02/01/2001", {"a date of birth"}},
        {"member id", "MEMBER ID 5", {"a member ID"}},
        {"policy number", "policy  number: 77", {"a member ID"}},
        {"numero", "Medicare número 1", {"a member ID"}},
        {"mrn", "the mrn is", {"an MRN"}},
        {"id shape", "AB123456789", {"an ID shaped like a member ID"}},
        {"id shape lower case", "ab123456789", {}},
        {"id shape too many letters", "ABCD123456789", {}},
        {"diagnosis", "Diagnosis: E11.9", {"a diagnosis code"}},
        {"ssn", "123-45-6789", {"an SSN"}},
        {"nothing", "see you at 10", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PHIGuard::findings(c.text), c.labels);
        // Off, the health patterns never count.
        const auto off = SensitiveGuard::findings(c.text, false);
        EXPECT_TRUE(off.empty() || off == Labels{"an SSN"});
    }
}

TEST(HealthcareGuardSetting, ResolveSettlesOnFirstUse) {
    using namespace HealthcareGuardSetting;
    struct Case {
        const char* what;
        std::map<std::string, platform::Json> values;
        bool on;
    };
    const std::vector<Case> cases = {
        {"fresh install", {}, false},
        {"seeded", {{"seeded", true}}, true},
        {"read marks", {{"readMarks", platform::Json::object()}}, true},
        {"stored off beats prior keys", {{"seeded", true}, {"healthcareGuard", false}}, false},
        {"stored on", {{"healthcareGuard", true}}, true},
        {"stored as a number", {{"healthcareGuard", 1}}, true},
        {"stored as text", {{"healthcareGuard", "YES"}}, true},
        {"stored as other text", {{"healthcareGuard", "nope"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDefaults defaults;
        defaults.values = c.values;
        EXPECT_EQ(resolve(defaults), c.on);
        ASSERT_TRUE(defaults.value("healthcareGuard"));
        EXPECT_EQ(resolve(defaults), c.on);
    }
    MemoryDefaults defaults;
    defaults.values = {{"seeded", true}};
    EXPECT_TRUE(resolve(defaults));
    EXPECT_EQ(defaults.values.at("healthcareGuard"), true);
    set(false, defaults);
    EXPECT_FALSE(resolve(defaults));
}

}  // namespace
}  // namespace OstrelCore
