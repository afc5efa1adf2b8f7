#include "OstrelCore/OstrelAgentFinish.h"

#include <gtest/gtest.h>

namespace OstrelCore {
namespace {

TEST(OstrelAgentFinishTest, PlainName) {
    const struct {
        const char* title;
        std::optional<std::string> name;
    } cases[] = {
        {"Fix login", "Fix login"},
        {"  Fix \t login\n page  ", "Fix login page"},
        {"[[topic:abc-1]] Fix login", "Fix login"},
        {"Fix [topic:a.b_c:d] login", "Fix login"},
        {"Fix[topic:x]login", "Fixlogin"},
        // Removing the inner reference makes an outer one, which goes too.
        {"[[topic:[topic:a]b]] Deploy", "Deploy"},
        {"[[topic:abc]] [topic:def]", std::nullopt},
        {"", std::nullopt},
        {" \n ", std::nullopt},
        {"[topic:] stays", "[topic:] stays"},
        {"[topic:has space] stays", "[topic:has space] stays"},
        {"[TOPIC:abc] stays", "[TOPIC:abc] stays"},
        {"Café\u00A0au\u2028lait", "Café au lait"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(OstrelAgentFinish::plainName(c.title), c.name);
    }
}

TEST(OstrelAgentFinishTest, ReferenceIdLengthIsCapped) {
    const std::string longest(64, 'a');
    EXPECT_EQ(OstrelAgentFinish::plainName("[topic:" + longest + "] x"), "x");
    const auto tooLong = "[topic:" + longest + "a] x";
    EXPECT_EQ(OstrelAgentFinish::plainName(tooLong), tooLong);
}

}  // namespace
}  // namespace OstrelCore
