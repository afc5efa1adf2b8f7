#include "OstrelCore/WidgetPicture.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace OstrelCore;
using URL = WidgetPicture::URL;
using Phase = WidgetPicture::Phase;

namespace {

// Records how often each supplied function was asked.
struct Calls {
    int exists = 0;
    int cached = 0;
};

}  // namespace

TEST(WidgetPictureTests, LocalPrefersTheFileThenTheThumbnailThenTheCache) {
    struct Case {
        std::string name;
        std::optional<std::string> path;
        bool exists;
        std::optional<URL> thumb;
        std::optional<URL> cache;
        std::optional<URL> expected;
        int existsCalls;
        int cacheCalls;
    };
    const std::vector<Case> cases{
        {"file wins over thumbnail and cache", "/a/p.png", true, URL("/t.png"), URL("/c.png"), URL("/a/p.png"), 1, 0},
        {"thumbnail without asking the cache", "/a/p.png", false, URL("/t.png"), URL("/c.png"), URL("/t.png"), 1, 0},
        {"cache entry", "/a/p.png", false, std::nullopt, URL("/c.png"), URL("/c.png"), 1, 1},
        {"nothing at all", "/a/p.png", false, std::nullopt, std::nullopt, std::nullopt, 1, 1},
        {"no path asks nobody", std::nullopt, true, URL("/t.png"), URL("/c.png"), std::nullopt, 0, 0},
    };
    for (const auto& c : cases) {
        Calls calls;
        std::string askedFor;
        const auto found = WidgetPicture::local(
            c.path,
            [&](const std::string& path) {
                ++calls.exists;
                askedFor = path;
                return c.exists;
            },
            c.thumb,
            [&](const std::string&) {
                ++calls.cached;
                return c.cache;
            });
        EXPECT_EQ(found, c.expected) << c.name;
        EXPECT_EQ(calls.exists, c.existsCalls) << c.name;
        EXPECT_EQ(calls.cached, c.cacheCalls) << c.name;
        EXPECT_EQ(askedFor, c.path.value_or("")) << c.name;
    }
}

TEST(WidgetPictureTests, ResolveFetchesOnlyWhenNothingIsLocalAndTheClientMay) {
    struct Case {
        std::string name;
        std::optional<std::string> path;
        std::optional<URL> local;
        bool onDemand;
        bool fetchFails;
        Phase expected;
        int fetches;
    };
    const std::vector<Case> cases{
        {"local copy, no path", std::nullopt, URL("/l.png"), true, false, Phase::ready(URL("/l.png")), 0},
        {"local copy beats a fetch", "/p.png", URL("/l.png"), true, false, Phase::ready(URL("/l.png")), 0},
        {"fetched", "/p.png", std::nullopt, true, false, Phase::ready(URL("/fetched/p.png")), 1},
        {"fetch fails", "/p.png", std::nullopt, true, true, Phase::failed(), 1},
        {"client does not fetch", "/p.png", std::nullopt, false, false, Phase::unavailable(), 0},
        {"no path", std::nullopt, std::nullopt, true, false, Phase::unavailable(), 0},
    };
    for (const auto& c : cases) {
        int fetches = 0;
        const auto phase = WidgetPicture::resolve(c.path, c.local, c.onDemand, [&](const std::string& path) -> URL {
            ++fetches;
            if (c.fetchFails) throw std::runtime_error("offline");
            return URL("/fetched") / URL(path).filename();
        });
        EXPECT_EQ(phase, c.expected) << c.name;
        EXPECT_EQ(fetches, c.fetches) << c.name;
    }
}

TEST(WidgetPictureTests, AFailedFetchIsTriedAgainOnTheNextCall) {
    int fetches = 0;
    const WidgetPicture::Fetch fetch = [&](const std::string&) -> URL {
        if (++fetches == 1) throw std::runtime_error("offline");
        return URL("/got.png");
    };
    EXPECT_EQ(WidgetPicture::resolve("/p.png", std::nullopt, true, fetch), Phase::failed());
    EXPECT_EQ(WidgetPicture::resolve("/p.png", std::nullopt, true, fetch), Phase::ready(URL("/got.png")));
    EXPECT_EQ(fetches, 2);
}

TEST(WidgetPictureTests, BoardPathsCountOnlyInsideTheAttachmentAndDownloadFolders) {
    TestSupport::TempDir dir;
    const auto support = dir.path() / "support";
    const auto attachments = support / "attachments";
    const auto downloads = support / "downloads";
    TestSupport::writeText(attachments / "t1" / "shot.png", "png");
    TestSupport::writeText(downloads / "mail.png", "png");
    TestSupport::writeText(support / "board.json", "{}");
    TestSupport::writeText(dir.path() / "elsewhere" / "secret.png", "png");
    std::filesystem::create_symlink(dir.path() / "elsewhere" / "secret.png", attachments / "link.png");
    std::filesystem::create_symlink(attachments / "t1" / "shot.png", dir.path() / "elsewhere" / "inward.png");
    std::filesystem::create_directories(attachments / "folder.png");

    const auto exists = WidgetPicture::confinedExists({attachments, downloads});
    struct Case {
        std::string path;
        bool exists;
    };
    const std::vector<Case> cases{
        {(attachments / "t1" / "shot.png").string(), true},
        {(downloads / "mail.png").string(), true},
        {(dir.path() / "elsewhere" / "inward.png").string(), true},  // resolves inside
        {(attachments / "t1" / ".." / ".." / "board.json").string(), false},
        {(support / "board.json").string(), false},
        {(attachments / "link.png").string(), false},  // resolves outside
        {(attachments / "missing.png").string(), false},
        {(attachments / "folder.png").string(), false},
        {attachments.string(), false},
        {"attachments/t1/shot.png", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(exists(c.path), c.exists) << c.path;

    const auto picked = WidgetPicture::local((support / "board.json").string(), exists, std::nullopt,
                                             [](const std::string&) { return std::optional<URL>(); });
    EXPECT_FALSE(picked);
}
