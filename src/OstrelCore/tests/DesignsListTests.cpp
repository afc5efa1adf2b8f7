#include "OstrelCore/DesignsList.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

using namespace OstrelCore;
using namespace OstrelCore::DesignsList;

namespace {

const auto t1 = TestSupport::at("2026-02-01T10:00:00Z");
const auto t2 = TestSupport::at("2026-02-01T11:00:00Z");
const auto t3 = TestSupport::at("2026-02-01T12:00:00Z");

Input file(std::string message, std::optional<platform::TimePoint> at, std::string name, bool image = false,
           bool fromClaude = true) {
    return Input{std::move(message), at, fromClaude, "file", name, name, image, std::nullopt};
}

Input picture(std::string message, std::optional<platform::TimePoint> at, std::string title, std::string name) {
    return Input{std::move(message), at, true, "file", std::move(title), std::move(name), true, std::nullopt};
}

Input link(std::string message, std::optional<platform::TimePoint> at, std::string url) {
    return Input{std::move(message), at, true, "artifact", "Pricing", "", false, std::move(url)};
}

std::vector<std::string> ids(const std::vector<Row>& rows) {
    std::vector<std::string> result;
    for (const auto& row : rows) result.push_back(row.id);
    return result;
}

}  // namespace

TEST(DesignsListTest, PlaceInAFamily) {
    const std::set<std::string> names{"landing.html", "landing-2.html", "a-b.svg", "x.htm", "Plan.html"};
    struct Case {
        std::string name;
        Place place;
    };
    const std::vector<Case> cases{
        {"landing-2.html", {"landing", 2}},
        {"landing-99.html", {"landing", 99}},
        {"landing-+5.html", {"landing", 5}},
        {"landing.html", {"landing", 1}},
        {"landing-1.html", {"landing-1", 1}},
        {"landing-02.html", {"landing-02", 1}},
        {"landing-100.html", {"landing-100", 1}},
        {"landing-x.html", {"landing-x", 1}},
        {"landing-.html", {"landing-", 1}},
        {"landing-2.HTML", {"landing-2", 1}},  // "landing.HTML" was never delivered
        {"plan-2.html", {"plan-2", 1}},        // "Plan.html" differs in case
        {"a-b-3.svg", {"a-b", 3}},
        {"-2.html", {"-2", 1}},
        {"x-3.htm", {"x", 3}},
    };
    for (const auto& c : cases) EXPECT_EQ(place(c.name, names), c.place) << c.name;
}

TEST(DesignsListTest, VersionsFoldIntoTheNewest) {
    const auto rows = DesignsList::rows({file("m1", t1, "landing.html"), file("m2", t2, "landing-3.html"),
                                         file("m3", t3, "landing-2.html")});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (Row{"page:landing.html", Kind::page, "landing", 3, std::nullopt, t2, "m2", "landing-3.html",
                            std::nullopt}));
    EXPECT_EQ(rows[0].versionText(), "v3");
    EXPECT_FALSE(rows[0].countText());
}

TEST(DesignsListTest, PageFamilies) {
    struct Case {
        std::string name;
        std::vector<Input> inputs;
        std::vector<std::string> titles;
        std::vector<std::optional<int>> versions;
    };
    const std::vector<Case> cases{
        {"numbered without the first", {file("m1", t1, "landing-2.html")}, {"landing-2"}, {std::nullopt}},
        {"leading zero and three digits",
         {file("m1", t1, "landing.html"), file("m1", t1, "landing-02.html"), file("m1", t1, "plan.html"),
          file("m1", t1, "plan-100.html")},
         {"plan-100", "plan", "landing-02", "landing"},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"letter case of the extension", {file("m1", t1, "Landing.html"), file("m2", t1, "landing.HTML")}, {"Landing"}, {std::nullopt}},
        {"an svg picture is a page", {file("m1", t1, "chart.svg", true)}, {"chart"}, {std::nullopt}},
        {"other files are left out", {file("m1", t1, "notes.txt"), file("m1", t1, "README")}, {}, {}},
        {"the person's files are left out", {file("m1", t1, "landing.html", false, false)}, {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> titles;
        std::vector<std::optional<int>> versions;
        for (const auto& row : DesignsList::rows(c.inputs)) {
            titles.push_back(row.title);
            versions.push_back(row.version);
        }
        EXPECT_EQ(titles, c.titles) << c.name;
        EXPECT_EQ(versions, c.versions) << c.name;
    }
}

TEST(DesignsListTest, TheSameFileTwiceKeepsTheFirstDelivery) {
    const auto rows = DesignsList::rows({file("m1", t1, "landing.html"), file("m2", t2, "landing.html")});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].messageId, "m1");
    EXPECT_EQ(rows[0].at, t1);
}

TEST(DesignsListTest, OneRowPerDesignLink) {
    const auto rows = DesignsList::rows({link("m1", t1, "https://claude.ai/d/1"), link("m2", t2, "https://claude.ai/d/1"),
                                         link("m3", t3, "https://claude.ai/d/1"),
                                         Input{"m3", t3, true, "artifact", "No link", "", false, std::nullopt}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (Row{"artifact:https://claude.ai/d/1", Kind::artifact, "Pricing", std::nullopt, std::nullopt, t1,
                            "m1", "", "https://claude.ai/d/1"}));
}

TEST(DesignsListTest, PicturesGroupByMessage) {
    const auto rows = DesignsList::rows({picture("m1", t1, "photo.jpeg", "p1.jpeg"), picture("m1", t1, "b.png", "p2.png"),
                                         picture("m2", t2, "scan.backup", "scan.backup"),
                                         Input{"m2", t2, true, "file", "doc.pdf", "doc.pdf", false, std::nullopt}});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (Row{"pictures:m2", Kind::picture, "scan.backup", std::nullopt, std::nullopt, t2, "m2",
                            "scan.backup", std::nullopt}));
    EXPECT_EQ(rows[1], (Row{"pictures:m1", Kind::picture, "photo", std::nullopt, 2, t1, "m1", "p1.jpeg", std::nullopt}));
    EXPECT_EQ(rows[1].countText(), "\u00B7 2");
    EXPECT_FALSE(rows[0].versionText());
}

TEST(DesignsListTest, PictureTitles) {
    struct Case {
        std::string title;
        std::string shown;
    };
    const std::vector<Case> cases{{"photo.jpeg", "photo"}, {"scan.backup", "scan.backup"}, {"IMG_1.HEIC", "IMG_1"},
                                  {"no extension", "no extension"}, {"a.b.png", "a.b"}, {"trailing.", "trailing."}};
    for (const auto& c : cases) {
        const auto rows = DesignsList::rows({picture("m1", t1, c.title, "p.png")});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].title, c.shown) << c.title;
    }
}

TEST(DesignsListTest, NewestFirstAndLaterBuiltFirstOnTies) {
    EXPECT_EQ(ids(DesignsList::rows({file("m1", t1, "page.html"), link("m1", t1, "https://claude.ai/d/1"),
                                     picture("m1", t1, "a.png", "a.png")})),
              (std::vector<std::string>{"pictures:m1", "artifact:https://claude.ai/d/1", "page:page.html"}));

    EXPECT_EQ(ids(DesignsList::rows({file("m0", std::nullopt, "old.html"), file("m1", t1, "a.html"),
                                     file("m9", std::nullopt, "older.html"), picture("m3", t3, "p.png", "p.png"),
                                     link("m2", t2, "https://claude.ai/d/2")})),
              (std::vector<std::string>{"pictures:m3", "artifact:https://claude.ai/d/2", "page:a.html", "page:older.html",
                                        "page:old.html"}));
}

TEST(DesignsListTest, Summary) {
    EXPECT_EQ(summary(0), "0 designs");
    EXPECT_EQ(summary(1), "1 design");
    EXPECT_EQ(summary(12), "12 designs");
    EXPECT_TRUE(DesignsList::rows({}).empty());
}
