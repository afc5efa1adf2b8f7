#pragma once
// Bounded-size thumbnails made straight from image files, and one in-memory cache of them limited
// by pixel bytes and by count. Decoding sits behind `ImageDecoder`, so the cache rules hold the
// same whatever reads the pixels; the shared instance reads PNG and JPEG files.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace OstrelCore {

// A decoded thumbnail.
struct Thumbnail {
    int width = 0;
    int height = 0;
    std::size_t bytesPerRow = 0;
    std::vector<std::uint8_t> pixels;

    // What the cache charges for it.
    std::size_t cost() const { return bytesPerRow * static_cast<std::size_t>(height); }
};

using ThumbnailPointer = std::shared_ptr<const Thumbnail>;

// How a source is asked for a thumbnail of its first image.
struct ThumbnailOptions {
    int maxPixel = 0;                // the largest side, proportions kept
    bool alwaysFromFullImage = true;  // never an embedded preview
    bool withTransform = true;        // turn upright by the orientation and pixel aspect
    bool decodeImmediately = false;   // decode at creation rather than at first draw

    bool operator==(const ThumbnailOptions&) const = default;
};

// An open image file.
class ImageSource {
public:
    virtual ~ImageSource() = default;
    // The file's type ("public.png", "public.jpeg", ...); absent when the source does not say.
    virtual std::optional<std::string> typeIdentifier() const = 0;
    // A thumbnail of the first image; null on failure.
    virtual ThumbnailPointer thumbnail(const ThumbnailOptions& options) = 0;
};

class ImageDecoder {
public:
    virtual ~ImageDecoder() = default;
    // Opens a source that keeps no decoded full image; null when the file cannot be read as one.
    virtual std::unique_ptr<ImageSource> open(const std::filesystem::path& file) = 0;
};

// Thumbnails by key, evicting the least recently used when the total cost or the count passes
// its limit. Safe for concurrent use.
class ThumbnailCache {
public:
    static constexpr std::size_t defaultCostLimit = 96u * 1024u * 1024u;
    static constexpr std::size_t defaultCountLimit = 400;

    explicit ThumbnailCache(std::size_t costLimit = defaultCostLimit, std::size_t countLimit = defaultCountLimit)
        : costLimit_(costLimit), countLimit_(countLimit) {}

    ThumbnailPointer find(const std::string& key);
    // Replaces an entry under the same key. An entry that alone costs more than the limit is not
    // kept.
    void store(const std::string& key, ThumbnailPointer thumbnail);

    std::size_t count() const;
    std::size_t totalCost() const;

private:
    struct Entry {
        ThumbnailPointer thumbnail;
        std::list<std::string>::iterator use;
    };
    void evict();

    std::size_t costLimit_;
    std::size_t countLimit_;
    mutable std::mutex lock_;
    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> uses_;  // most recent first
    std::size_t cost_ = 0;
};

class ImageDownsample {
public:
    static constexpr const char* pngType = "public.png";

    ImageDownsample(ImageDecoder& decoder, ThumbnailCache& cache) : decoder_(decoder), cache_(cache) {}

    // The process's one cache over the PNG and JPEG decoder, made on first use.
    static ImageDownsample& shared();

    // The file's path, "@", the largest side: one entry per file and size.
    static std::string cacheKey(const std::filesystem::path& file, int maxPixel);
    // PNG files are drawn as stored; every other type, and a source without a type, is turned
    // upright by its orientation data.
    static bool appliesOrientation(const ImageSource& source);
    // Not cached here.
    static ThumbnailPointer thumbnail(ImageSource& source, int maxPixel, bool cacheImmediately);

    // Never touches the file.
    ThumbnailPointer cached(const std::filesystem::path& file, int maxPixel);
    // From the cache, else made, decoded at once and cached; null (and nothing cached) when the
    // file is no readable image.
    ThumbnailPointer image(const std::filesystem::path& file, int maxPixel);

private:
    ImageDecoder& decoder_;
    ThumbnailCache& cache_;
};

}  // namespace OstrelCore
