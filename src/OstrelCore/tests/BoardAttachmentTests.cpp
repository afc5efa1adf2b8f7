#include "OstrelCore/BoardAttachment.h"

#include "OstrelCore/UrlHost.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace OstrelCore {
namespace {

using platform::Json;

BoardAttachment decode(const std::string& text) {
    auto attachment = BoardAttachment::fromJson(Json::parse(text));
    EXPECT_TRUE(attachment) << text;
    return attachment.value_or(BoardAttachment{});
}

TEST(BoardAttachmentTest, OnlyANonObjectFailsToDecode) {
    for (const char* text : {"[]", "\"file\"", "3", "null"}) EXPECT_FALSE(BoardAttachment::fromJson(Json::parse(text)));
}

TEST(BoardAttachmentTest, EmptyObjectIsALinkCalledAdjunto) {
    const auto attachment = decode("{}");
    EXPECT_EQ(attachment.kind, "link");
    EXPECT_EQ(attachment.title, "Adjunto");
    EXPECT_EQ(attachment.toJson(), Json({{"kind", "link"}, {"title", "Adjunto"}}));
}

struct DefaultCase {
    std::string json;
    std::string kind;
    std::string title;
};

TEST(BoardAttachmentTest, KindAndTitleDefaults) {
    const std::vector<DefaultCase> cases = {
        {R"({"path": "/Users/me/Docs/report.PDF"})", "file", "report.PDF"},
        {R"({"path": "/Users/me/Docs/"})", "file", "Docs"},
        {R"({"path": ""})", "file", ""},
        {R"({"url": "https://example.com/a/b?c=d"})", "link", "example.com"},
        {R"({"url": "https://user@example.com:8443/x"})", "link", "example.com"},
        {R"({"url": "not a url"})", "link", "Adjunto"},
        {R"({"url": "mailto:someone@example.com"})", "link", "Adjunto"},
        {R"({"url": "https://"})", "link", "Adjunto"},
        {R"({"url": "https://exa mple.com/"})", "link", "Adjunto"},
        {R"({"path": "/tmp/a.txt", "url": "https://example.com"})", "file", "a.txt"},
        {R"({"kind": 3, "path": "/x/y.png", "size": "12"})", "file", "y.png"},
        {R"({"kind": "artifact", "title": "Design", "url": "https://claude.ai/x"})", "artifact", "Design"},
        {R"({"kind": null, "title": null})", "link", "Adjunto"},
    };
    for (const auto& c : cases) {
        const auto attachment = decode(c.json);
        EXPECT_EQ(attachment.kind, c.kind) << c.json;
        EXPECT_EQ(attachment.title, c.title) << c.json;
    }
}

TEST(BoardAttachmentTest, MistypedFieldsAreAbsentAndTheRestStays) {
    const auto attachment = decode(R"({"kind": 3, "path": "/x/y.png", "size": "12", "boards": 2.0, "mime": 5})");
    EXPECT_FALSE(attachment.size);
    EXPECT_EQ(attachment.boards, 2);
    EXPECT_FALSE(attachment.mime);
    EXPECT_FALSE(decode(R"({"size": 1.5})").size);
    EXPECT_FALSE(decode(R"({"size": true})").size);
}

TEST(BoardAttachmentTest, RawFormWritesEveryPresentFieldAndNothingElse) {
    const std::string text = R"({"kind": "artifact", "title": "Plan", "url": "", "path": "/p", "mime": "text/plain",
        "size": 12, "badge": "B", "description": "D", "boards": 3, "thumbnail": "/t.png", "section": "s"})";
    const auto attachment = decode(text);
    EXPECT_EQ(attachment.toJson(), Json::parse(text));
    EXPECT_EQ(decode(R"({"url": "", "unknown": 1})").toJson(), Json({{"kind", "link"}, {"title", "Adjunto"}, {"url", ""}}));
    EXPECT_EQ(BoardAttachment::fromJson(attachment.toJson()), attachment);
}

struct KindCase {
    std::string json;
    bool image, video, pdf, project;
};

TEST(BoardAttachmentTest, KindTests) {
    const std::vector<KindCase> cases = {
        {R"({"mime": "IMAGE/PNG"})", false, false, false, false},
        {R"({"mime": "image/png"})", true, false, false, false},
        {R"({"path": "/a/photo.HEIC"})", true, false, false, false},
        {R"({"path": "/a/clip.MOV"})", false, true, false, false},
        {R"({"mime": "video/mp4"})", false, true, false, false},
        {R"({"mime": "application/pdf; charset=binary"})", false, false, false, false},
        {R"({"mime": "application/pdf; charset=binary", "path": "/a/b.pdf"})", false, false, true, false},
        {R"({"path": "/a/REPORT.PDF"})", false, false, true, false},
        {R"({"url": "https://example.com/photo.png"})", false, false, false, false},
        {R"({"path": "/a.png/readme"})", false, false, false, false},
        {R"({"kind": "project"})", false, false, false, true},
        {R"({"kind": "Project"})", false, false, false, false},
    };
    for (const auto& c : cases) {
        const auto a = decode(c.json);
        EXPECT_EQ(a.isImage(), c.image) << c.json;
        EXPECT_EQ(a.isVideo(), c.video) << c.json;
        EXPECT_EQ(a.isPDF(), c.pdf) << c.json;
        EXPECT_EQ(a.isProject(), c.project) << c.json;
    }
}

TEST(BoardAttachmentTest, SectionTakesPartInEqualityAndHashing) {
    auto a = decode(R"({"kind": "file", "title": "x", "section": "one"})");
    auto b = a;
    b.section = "two";
    EXPECT_NE(a, b);
    std::unordered_set<BoardAttachment> set = {a, b, a};
    EXPECT_EQ(set.size(), 2u);
}

TEST(UrlHostTest, ReadsTheHostOfAbsoluteURLs) {
    EXPECT_EQ(urlHost("http://[::1]:8080/x"), "::1");
    EXPECT_EQ(urlHost("ftp://files.example.org"), "files.example.org");
    EXPECT_FALSE(urlHost("example.com/path"));
    EXPECT_FALSE(urlHost("https://example.com:port/"));
    EXPECT_FALSE(urlHost("https://example.com/%zz"));
}

}  // namespace
}  // namespace OstrelCore
