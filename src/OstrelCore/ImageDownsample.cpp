#include "OstrelCore/ImageDownsample.h"

#include "OstrelCore/ImageFileDecoder.h"

namespace OstrelCore {

ThumbnailPointer ThumbnailCache::find(const std::string& key) {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(key);
    if (found == entries_.end()) return nullptr;
    uses_.splice(uses_.begin(), uses_, found->second.use);
    return found->second.thumbnail;
}

void ThumbnailCache::store(const std::string& key, ThumbnailPointer thumbnail) {
    if (!thumbnail || thumbnail->cost() > costLimit_) return;
    std::lock_guard guard(lock_);
    if (const auto found = entries_.find(key); found != entries_.end()) {
        cost_ -= found->second.thumbnail->cost();
        uses_.erase(found->second.use);
        entries_.erase(found);
    }
    cost_ += thumbnail->cost();
    uses_.push_front(key);
    entries_.emplace(key, Entry{std::move(thumbnail), uses_.begin()});
    evict();
}

void ThumbnailCache::evict() {
    while (!uses_.empty() && (cost_ > costLimit_ || entries_.size() > countLimit_)) {
        const auto found = entries_.find(uses_.back());
        cost_ -= found->second.thumbnail->cost();
        entries_.erase(found);
        uses_.pop_back();
    }
}

std::size_t ThumbnailCache::count() const {
    std::lock_guard guard(lock_);
    return entries_.size();
}

std::size_t ThumbnailCache::totalCost() const {
    std::lock_guard guard(lock_);
    return cost_;
}

ImageDownsample& ImageDownsample::shared() {
    static ImageFileDecoder decoder;
    static ThumbnailCache cache;
    static ImageDownsample images(decoder, cache);
    return images;
}

std::string ImageDownsample::cacheKey(const std::filesystem::path& file, int maxPixel) {
    return file.string() + "@" + std::to_string(maxPixel);
}

bool ImageDownsample::appliesOrientation(const ImageSource& source) {
    return source.typeIdentifier() != std::optional<std::string>(pngType);
}

ThumbnailPointer ImageDownsample::thumbnail(ImageSource& source, int maxPixel, bool cacheImmediately) {
    ThumbnailOptions options;
    options.maxPixel = maxPixel;
    options.alwaysFromFullImage = true;
    options.withTransform = appliesOrientation(source);
    options.decodeImmediately = cacheImmediately;
    return source.thumbnail(options);
}

ThumbnailPointer ImageDownsample::cached(const std::filesystem::path& file, int maxPixel) {
    return cache_.find(cacheKey(file, maxPixel));
}

ThumbnailPointer ImageDownsample::image(const std::filesystem::path& file, int maxPixel) {
    const auto key = cacheKey(file, maxPixel);
    if (auto known = cache_.find(key)) return known;
    const auto source = decoder_.open(file);
    if (!source) return nullptr;
    auto made = thumbnail(*source, maxPixel, true);
    if (!made) return nullptr;
    cache_.store(key, made);
    return made;
}

}  // namespace OstrelCore
