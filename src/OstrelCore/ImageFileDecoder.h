#pragma once
// The decoder of picture files for thumbnails: PNG through libpng and JPEG through libjpeg,
// recognised by their first bytes. Pictures are read row by row into a box-filtered thumbnail
// (a JPEG is first reduced by its own decoder), so the full picture is never held decoded.
// Thumbnails are 8-bit RGBA, not premultiplied.
#include "OstrelCore/ImageDownsample.h"

#include <cstdint>
#include <optional>
#include <span>

namespace OstrelCore {

class ImageFileDecoder final : public ImageDecoder {
public:
    static constexpr const char* jpegType = "public.jpeg";

    // Null for a missing file and for one that is neither PNG nor JPEG.
    std::unique_ptr<ImageSource> open(const std::filesystem::path& file) override;
};

namespace ImageOrientation {

// The EXIF orientation (1 to 8) that a TIFF structure, as an Exif block carries it after its
// "Exif\0\0" header, records in its first directory; absent when it records none or is cut short.
std::optional<int> fromTiff(std::span<const std::uint8_t> tiff);
// The picture turned upright as the orientation says (5 to 8 swap width and height).
Thumbnail apply(const Thumbnail& picture, int orientation);

}  // namespace ImageOrientation

}  // namespace OstrelCore
