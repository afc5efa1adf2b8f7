#include "OstrelCore/LinkPolicy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace OstrelCore {
namespace {

const std::string kSchemeRefusal =
    ": is not allowed (http, https or an app link: figma, linear, notion, obsidian, slack, x-apple.systempreferences)";

Url parsed(const std::string& text) {
    auto url = Url::parse(text);
    EXPECT_TRUE(url) << text;
    return url.value_or(Url{});
}

TEST(UrlTest, ReadsAuthorityParts) {
    const struct {
        std::string text;
        std::optional<std::string> host;
        std::optional<int> port;
        bool user;
        bool password;
    } cases[] = {
        {"https://localhost:3000/app", "localhost", 3000, false, false},
        {"HTTPS://www.Example.com/a?b#c", "www.Example.com", std::nullopt, false, false},
        {"http://[::1]:8080/", "::1", 8080, false, false},
        {"https://me@example.com/", "example.com", std::nullopt, true, false},
        {"https://:pw@example.com/", "example.com", std::nullopt, true, true},
        {"https://@example.com/", "example.com", std::nullopt, true, false},
        {"https:///nohost", "", std::nullopt, false, false},  // an empty authority, not "nohost"
        {"https:/example.com", std::nullopt, std::nullopt, false, false},
        {"x-apple.systempreferences:com.apple.Keyboard", std::nullopt, std::nullopt, false, false},
        {"mailto:someone@example.com", std::nullopt, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto url = parsed(c.text);
        EXPECT_EQ(url.text, c.text);
        EXPECT_EQ(url.host, c.host);
        EXPECT_EQ(url.port, c.port);
        EXPECT_EQ(url.hasUser, c.user);
        EXPECT_EQ(url.hasPassword, c.password);
    }
}

TEST(UrlTest, RefusesTextsThatAreNoURL) {
    for (const char* text : {"", "example.com/path", ":x", "1http://a.b", "https://exa mple.com", "https://exa|mple.com",
                             "https://example.com/%zz", "https://example.com:port/", "https://héllo.example/",
                             "https://user@/", "http://[::1/", "https://example.com/a#b#c"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Url::parse(text));
    }
}

TEST(ReplyChipPolicyTest, ProblemNamesTheFirstFault) {
    const struct {
        std::string url;
        std::optional<std::string> problem;
    } cases[] = {
        {"  https://localhost:3000  ", std::nullopt},
        {"HTTPS://example.com", std::nullopt},
        {"slack://channel?id=1", std::nullopt},
        {"x-apple.systempreferences:com.apple.Keyboard", std::nullopt},
        {"", "empty url"},
        {" \n\t ", "empty url"},
        {"https://exa mple.com", "url contains spaces or control characters"},
        {"https://example.com/\ta", "url contains spaces or control characters"},
        {"1ab\tc", "url contains spaces or control characters"},  // before the scheme is looked at
        {"https://example.com/\x7f", "url contains spaces or control characters"},
        {"example.com/path", "url has no scheme"},
        {"1https://example.com", "url has no scheme"},
        {":example", "url has no scheme"},
        {"https:///path", "url has no host"},
        {"https:/example.com", "url has no host"},
        {"http://example.com:port/", "url has no host"},
        {"https://exa|mple.com", "url has no host"},
        {"https://me@example.com/a", "url carries a user name or password"},
        {"https://:secret@example.com/a", "url carries a user name or password"},
        {"slack://a|b", "url is malformed"},
        {"figma://file/%z", "url is malformed"},
        {"ftp://example.com", "scheme ftp" + kSchemeRefusal},
        {"JavaScript:alert(1)", "scheme javascript" + kSchemeRefusal},
        {"mailto:someone@example.com", "scheme mailto" + kSchemeRefusal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ReplyChipPolicy::problem(c.url), c.problem);
    }
}

TEST(ReplyChipPolicyTest, LengthIsCountedInUTF16Units) {
    const std::string head = "https://example.com/";
    const std::string longest = head + std::string(2048 - head.size(), 'a');
    EXPECT_EQ(ReplyChipPolicy::problem(longest), std::nullopt);
    EXPECT_EQ(ReplyChipPolicy::problem(longest + "a"), "url longer than 2048 characters");
    // A scalar outside the Basic Multilingual Plane is two units: 2047 + 2 is one too many.
    const std::string withEmoji = head + std::string(2048 - head.size() - 1, 'a') + "\U0001F600";
    EXPECT_EQ(ReplyChipPolicy::problem(withEmoji), "url longer than 2048 characters");
}

TEST(ReplyChipPolicyTest, SafeURLIsTheTrimmedTextWhenNothingIsWrong) {
    const auto url = ReplyChipPolicy::safeURL("  https://localhost:3000  ");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->text, "https://localhost:3000");
    EXPECT_EQ(ReplyChipPolicy::displayHost(*url), "localhost:3000");
    EXPECT_FALSE(ReplyChipPolicy::safeURL("ftp://example.com"));
    EXPECT_FALSE(ReplyChipPolicy::safeURL("https://me@example.com"));
}

TEST(ReplyChipPolicyTest, DisplayHostNamesTheTarget) {
    const struct {
        std::string url;
        std::string host;
    } cases[] = {
        {"https://localhost:3000/app", "localhost:3000"},
        {"https://www.Example.com:8443/a", "example.com"},
        {"HTTP://WWW.EXAMPLE.COM", "example.com"},
        {"http://127.0.0.1:8000", "127.0.0.1:8000"},
        {"http://[::1]:8080/", "::1:8080"},
        {"http://dev.localhost:5173", "dev.localhost:5173"},
        {"http://localhost/", "localhost"},
        {"https://docs.example.com:443/", "docs.example.com"},
        {"slack://channel?id=1", "Slack"},
        {"obsidian://open?vault=x", "Obsidian"},
        {"x-apple.systempreferences:com.apple.Keyboard", "System Settings"},
        {"X-Apple.SystemPreferences:pane", "System Settings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ReplyChipPolicy::displayHost(parsed(c.url)), c.host);
    }
    EXPECT_EQ(ReplyChipPolicy::displayHost(Url{}), "");
}

TEST(ReplyChipPolicyTest, SiteNameIsTheDistinctiveLabel) {
    const struct {
        std::string host;
        std::string site;
    } cases[] = {
        {"", ""},
        {":::", ":::"},
        {"localhost:3000", "localhost:3000"},
        {"localhost", "localhost"},
        {"192.168.1.20", "1"},
        {"docs.example.com", "example"},
        {"example.com", "example"},
        {"example.com:8080", "example"},
        {"a..b", "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(ReplyChipPolicy::siteName(c.host), c.site);
    }
}

TEST(ReplyChipPolicyTest, AppSchemesAreListedSorted) {
    std::string listed;
    for (const auto& scheme : ReplyChipPolicy::appSchemes()) listed += scheme + " ";
    EXPECT_EQ(listed, "figma linear notion obsidian slack x-apple.systempreferences ");
}

TEST(MessageLinkPolicyTest, OpensOnlyWhatMayOpen) {
    const struct {
        std::string url;
        bool opens;
    } cases[] = {
        {"https://example.com/a", true},
        {"http://localhost:3000", true},
        {"https://me@example.com", false},
        {"https:///path", false},
        {"slack://open", true},
        {"ftp://example.com", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"mailto:", false},
        {"mailto:?subject=hi", false},
        {"mailto:someone@example.com", true},
        {"MAILTO:someone@example.com", true},
        {"quellit://settings", true},
        {"quellit://Settings/pane", true},
        {"quellit://approve/x", false},
        {"quellit:settings", false},
        {"itms-apps://apps.apple.com/app/id1", true},
        {"itms-beta://beta.itunes.apple.com", true},
        {"itms-apps:x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(MessageLinkPolicy::opens(parsed(c.url)), c.opens);
    }
    const std::string head = "mailto:";
    EXPECT_TRUE(MessageLinkPolicy::opens(parsed(head + std::string(2048 - head.size(), 'a'))));
    EXPECT_FALSE(MessageLinkPolicy::opens(parsed(head + std::string(2049 - head.size(), 'a'))));
}

}  // namespace
}  // namespace OstrelCore
