#include "OstrelCore/ImageDownsample.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace OstrelCore;

namespace {

ThumbnailPointer picture(int width, int height) {
    auto thumbnail = std::make_shared<Thumbnail>();
    thumbnail->width = width;
    thumbnail->height = height;
    thumbnail->bytesPerRow = static_cast<std::size_t>(width) * 4;
    return thumbnail;
}

// A decoder over named fake files: each has a type and a size, or fails to decode.
class FakeDecoder final : public ImageDecoder {
public:
    struct File {
        std::optional<std::string> type;
        int width = 0;
        int height = 0;
        bool decodes = true;
    };

    class Source final : public ImageSource {
    public:
        Source(FakeDecoder& decoder, File file) : decoder_(decoder), file_(std::move(file)) {}
        std::optional<std::string> typeIdentifier() const override { return file_.type; }
        ThumbnailPointer thumbnail(const ThumbnailOptions& options) override {
            decoder_.requests.push_back(options);
            if (!file_.decodes) return nullptr;
            const double scale = std::min(1.0, double(options.maxPixel) / std::max(file_.width, file_.height));
            return picture(std::max(1, int(file_.width * scale)), std::max(1, int(file_.height * scale)));
        }

    private:
        FakeDecoder& decoder_;
        File file_;
    };

    std::unique_ptr<ImageSource> open(const std::filesystem::path& path) override {
        ++opens;
        const auto found = files.find(path.string());
        if (found == files.end()) return nullptr;
        return std::make_unique<Source>(*this, found->second);
    }

    std::map<std::string, File> files;
    int opens = 0;
    std::vector<ThumbnailOptions> requests;
};

}  // namespace

TEST(ImageDownsampleTest, CacheKeyIsPathAndSize) {
    EXPECT_EQ(ImageDownsample::cacheKey("/a/b c.png", 256), "/a/b c.png@256");
}

TEST(ImageDownsampleTest, OneEntryPerFileAndSizeAndHitsSkipTheFile) {
    FakeDecoder decoder;
    decoder.files["/p/photo.jpg"] = {"public.jpeg", 4000, 3000};
    ThumbnailCache cache;
    ImageDownsample images(decoder, cache);

    EXPECT_FALSE(images.cached("/p/photo.jpg", 200));
    const auto small = images.image("/p/photo.jpg", 200);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 200);
    EXPECT_EQ(small->height, 150);
    const auto large = images.image("/p/photo.jpg", 800);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->width, 800);
    EXPECT_EQ(cache.count(), 2u);
    EXPECT_EQ(decoder.opens, 2);

    EXPECT_EQ(images.image("/p/photo.jpg", 200), small);
    EXPECT_EQ(images.cached("/p/photo.jpg", 800), large);
    EXPECT_EQ(decoder.opens, 2);
    EXPECT_EQ(cache.totalCost(), small->cost() + large->cost());
}

TEST(ImageDownsampleTest, UnreadableFilesCacheNothing) {
    FakeDecoder decoder;
    decoder.files["/p/broken.png"] = {"public.png", 10, 10, false};
    ThumbnailCache cache;
    ImageDownsample images(decoder, cache);
    EXPECT_FALSE(images.image("/p/missing.png", 100));
    EXPECT_FALSE(images.image("/p/broken.png", 100));
    EXPECT_FALSE(images.cached("/p/broken.png", 100));
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_FALSE(images.image("/p/broken.png", 100));
    EXPECT_EQ(decoder.opens, 3);
}

TEST(ImageDownsampleTest, OrientationAppliesToEveryTypeButPNG) {
    FakeDecoder decoder;
    decoder.files["/p/a.png"] = {"public.png", 10, 10};
    decoder.files["/p/b.jpg"] = {"public.jpeg", 10, 10};
    decoder.files["/p/c"] = {std::nullopt, 10, 10};
    ThumbnailCache cache;
    ImageDownsample images(decoder, cache);
    for (const char* path : {"/p/a.png", "/p/b.jpg", "/p/c"}) ASSERT_TRUE(images.image(path, 64)) << path;
    ASSERT_EQ(decoder.requests.size(), 3u);
    EXPECT_EQ(decoder.requests[0], (ThumbnailOptions{64, true, false, true}));
    EXPECT_EQ(decoder.requests[1], (ThumbnailOptions{64, true, true, true}));
    EXPECT_EQ(decoder.requests[2], (ThumbnailOptions{64, true, true, true}));
}

TEST(ImageDownsampleTest, ThumbnailOfAnOpenSourceIsNotCached) {
    FakeDecoder decoder;
    decoder.files["/p/b.jpg"] = {"public.jpeg", 100, 50};
    ThumbnailCache cache;
    ImageDownsample images(decoder, cache);
    auto source = decoder.open("/p/b.jpg");
    const auto thumbnail = ImageDownsample::thumbnail(*source, 40, false);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width, 40);
    EXPECT_EQ(decoder.requests.back(), (ThumbnailOptions{40, true, true, false}));
    EXPECT_FALSE(images.cached("/p/b.jpg", 40));
}

TEST(ThumbnailCacheTest, EvictsLeastRecentlyUsedPastEitherLimit) {
    ThumbnailCache byCount(1'000'000, 3);
    for (const char* key : {"a", "b", "c"}) byCount.store(key, picture(10, 10));
    ASSERT_TRUE(byCount.find("a"));  // now the most recent
    byCount.store("d", picture(10, 10));
    EXPECT_EQ(byCount.count(), 3u);
    EXPECT_FALSE(byCount.find("b"));
    EXPECT_TRUE(byCount.find("a"));

    ThumbnailCache byCost(1000, 400);  // each picture costs 10 * 4 * 10 = 400
    byCost.store("a", picture(10, 10));
    byCost.store("b", picture(10, 10));
    byCost.store("c", picture(10, 10));
    EXPECT_EQ(byCost.count(), 2u);
    EXPECT_EQ(byCost.totalCost(), 800u);
    EXPECT_FALSE(byCost.find("a"));

    byCost.store("huge", picture(100, 100));  // alone beyond the limit: not kept, nothing evicted
    EXPECT_FALSE(byCost.find("huge"));
    EXPECT_EQ(byCost.count(), 2u);

    byCost.store("b", picture(5, 5));  // a later store replaces the earlier one
    EXPECT_EQ(byCost.find("b")->width, 5);
    EXPECT_EQ(byCost.totalCost(), 500u);
}

TEST(ThumbnailCacheTest, DefaultLimits) {
    ThumbnailCache cache;
    for (int i = 0; i < 401; ++i) cache.store(std::to_string(i), picture(1, 1));
    EXPECT_EQ(cache.count(), 400u);
    EXPECT_FALSE(cache.find("0"));
    EXPECT_EQ(ThumbnailCache::defaultCostLimit, 100'663'296u);
}

TEST(ThumbnailCacheTest, ConcurrentUseKeepsCountAndCostConsistent) {
    ThumbnailCache cache(40'000, 50);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 500; ++i) {
                cache.store(std::to_string((t * 7 + i) % 80), picture(1 + i % 9, 10));
                cache.find(std::to_string(i % 80));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_LE(cache.count(), 50u);
    EXPECT_LE(cache.totalCost(), 40'000u);
    std::size_t cost = 0;
    for (int i = 0; i < 80; ++i) {
        if (const auto found = cache.find(std::to_string(i))) cost += found->cost();
    }
    EXPECT_EQ(cost, cache.totalCost());
}
