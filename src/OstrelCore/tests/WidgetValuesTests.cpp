#include "OstrelCore/WidgetMoney.h"
#include "OstrelCore/WidgetValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace OstrelCore;

TEST(WidgetValuesTests, MoneyIsWrittenTheSameOnEveryDevice) {
    struct Case {
        double amount;
        std::string currency;
        std::string expected;
    };
    const std::vector<Case> cases{
        {1234.5, "EUR", "€1,234.50"},
        {0.125, "GBP", "£0.13"},  // half a cent rounds away from zero
        {-0.125, "GBP", "-£0.13"},
        {5, "JPY", "JPY 5.00"},
        {3, "usd", "usd 3.00"},  // codes are exact: lower case is no dollar
        {3, "", " 3.00"},
        {0, "USD", "$0.00"},
        {999, "USD", "$999.00"},
        {1234567.891, "USD", "$1,234,567.89"},
        {-0.004, "EUR", "€0.00"},
        {9e16, "USD", "$90,000,000,000,000,000.00"},
        {-9.3e16, "USD", "–"},  // cents beyond 64 bits
        {std::numeric_limits<double>::infinity(), "USD", "–"},
        {std::numeric_limits<double>::quiet_NaN(), "EUR", "–"},
    };
    for (const auto& c : cases) EXPECT_EQ(WidgetMoney::format(c.amount, c.currency), c.expected) << c.amount << " " << c.currency;
}

TEST(WidgetValuesTests, CentsRoundHalvesAwayFromZeroAndRefuseWhatDoesNotFit) {
    struct Case {
        double amount;
        std::optional<std::int64_t> expected;
    };
    const std::vector<Case> cases{
        {0.125, 13},
        {-0.125, -13},
        {2.5, 250},
        {0.004, 0},
        {9e16, 9000000000000000000},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {1e300, std::nullopt},
        {-1e300, std::nullopt},
        {9.3e16, std::nullopt},  // just beyond 64 bits of cents
        {-std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(WidgetMoney::cents(c.amount), c.expected) << c.amount;
}

TEST(WidgetValuesTests, TotalsAddRoundedCents) {
    struct Case {
        std::string name;
        std::vector<std::optional<double>> amounts;
        double expected;  // not a number: beyond reach
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases{
        {"each rounded before adding, a missing amount counts 0", {0.125, 2.5, std::nullopt}, 2.63},
        {"a negative half", {-0.125}, -0.13},
        {"nothing", {}, 0},
        {"an amount beyond cents", {1, 1e300}, none},
        {"each fits, the sum does not", {9e16, 9e16}, none},
        {"a sum that comes back into range still failed on the way", {9e16, 9e16, -9e16}, none},
        {"an amount that is not a number", {std::numeric_limits<double>::quiet_NaN()}, none},
    };
    for (const auto& c : cases) {
        const double total = WidgetMoney::total(c.amounts);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(total)) << c.name << ": " << total;
        } else {
            EXPECT_DOUBLE_EQ(total, c.expected) << c.name;
        }
    }
}

TEST(WidgetValuesTests, LinksOpenOnlyPlainWebAddresses) {
    struct Case {
        std::string text;
        std::optional<std::string> url;  // the URL's text when accepted
    };
    const std::string longest = "https://example.com/" + std::string(2048 - 20, 'a');
    const std::vector<Case> cases{
        {"https://example.com/a?b=c#d", "https://example.com/a?b=c#d"},
        {"HTTPS://Example.com", "HTTPS://Example.com"},
        {"  http://example.com/x \n", "http://example.com/x"},
        {"http://[::1]:8080/", "http://[::1]:8080/"},
        {longest, longest},
        {longest + "a", std::nullopt},  // 2049 characters
        {"https://exa mple.com/", std::nullopt},
        {"https://example.com/a\tb", std::nullopt},
        {"https://example.com/a\nb", std::nullopt},
        {"https://example.com/a\u00a0b", std::nullopt},  // a no-break space is white space too
        {"https://example.com/\u200b", std::nullopt},    // a format character
        {"ftp://example.com/file", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"https://user:secret@example.com/", std::nullopt},
        {"https://user@example.com/", std::nullopt},
        {"https://@example.com/", std::nullopt},
        {"https:///path", std::nullopt},
        {"https://:443/", std::nullopt},
        {"https:example.com", std::nullopt},
        {"example.com/path", std::nullopt},
        {"//example.com/path", std::nullopt},
        {"https://exämple.com/", std::nullopt},
        {"https://example.com:99999/", std::nullopt},
        {"https://example.com/%zz", std::nullopt},
        {"https://example.com/a#b#c", std::nullopt},
        {"https://exa[mple.com/", std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto url = WidgetLinks::url(c.text);
        EXPECT_EQ(url ? std::optional<std::string>(url->text) : std::nullopt, c.url) << c.text;
    }
    const auto parsed = WidgetLinks::url(" https://example.com:8443/p?q#f ");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->scheme, "https");
    EXPECT_EQ(parsed->host, "example.com");
    EXPECT_EQ(parsed->port, 8443);
}

TEST(WidgetValuesTests, HostShownBesideALink) {
    struct Case {
        std::string text;
        std::string host;
    };
    const std::vector<Case> cases{
        {"https://www.example.com:8443/x", "example.com"},  // no port once "www." is gone
        {"http://localhost:3000/app", "localhost:3000"},
        {"https://example.com/a", "example.com"},
        {"https://WWW.example.com/", "WWW.example.com"},
        {"https://user:pw@example.com:81/", "example.com:81"},
        {"ftp://files.example.org", "files.example.org"},
        {"http://[::1]:8080/", "[::1]:8080"},
        {"https://example.com:/", "example.com"},
        {"not a url", ""},
        {" https://example.com", ""},  // not trimmed here
        {"mailto:someone@example.com", ""},
        {"https://", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(WidgetLinks::host(c.text), c.host) << c.text;
}

TEST(WidgetValuesTests, AttachmentReferencesNameOneToNinetyNine) {
    struct Case {
        std::optional<std::string> reference;
        std::optional<std::int64_t> index;
    };
    const std::vector<Case> cases{
        {"att:1", 0},     {"att:99", 98},         {"att:+3", 2},         {"att:007", 6},
        {"att:0", {}},    {"att:100", {}},        {"att:-1", {}},        {"att:-0", {}},
        {"att:", {}},     {"att: 3", {}},         {"att:3 ", {}},        {"att:+", {}},
        {"ATT:3", {}},    {"att:3a", {}},         {"image.png", {}},     {std::nullopt, {}},
        {"att:99999999999999999999999", {}},      {"att:0000000000000000000000001", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(WidgetAttachmentRef::index(c.reference), c.index) << c.reference.value_or("(none)");
}
