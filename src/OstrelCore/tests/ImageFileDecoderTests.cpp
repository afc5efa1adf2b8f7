#include "OstrelCore/ImageFileDecoder.h"
#include "TestSupport/TestSupport.h"

#include <png.h>

#include <cstdio>
#include <jpeglib.h>

#include <gtest/gtest.h>

using namespace OstrelCore;

namespace {

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// A picture whose left half is red and right half blue, top quarter green across.
Rgb colourAt(int x, int y, int width, int height) {
    if (y < height / 4) return {0, 255, 0};
    return x < width / 2 ? Rgb{255, 0, 0} : Rgb{0, 0, 255};
}

// A TIFF block holding only an orientation, as the Exif block of a camera carries it.
std::vector<std::uint8_t> tiffWithOrientation(int orientation) {
    return {'M', 'M', 0, 42, 0, 0, 0, 8,  // header, first directory at 8
            0, 1,                         // one entry
            0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, std::uint8_t(orientation), 0, 0,
            0, 0, 0, 0};                  // no next directory
}

void writePng(const std::filesystem::path& path, int width, int height, std::optional<int> orientation = std::nullopt,
              int interlace = PNG_INTERLACE_NONE) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    auto exif = orientation ? tiffWithOrientation(*orientation) : std::vector<std::uint8_t>{};
    if (orientation) png_set_eXIf_1(png, info, png_uint_32(exif.size()), exif.data());
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    std::vector<std::uint8_t> row(std::size_t(width) * 3);
    for (int line = 0; line < height * passes; ++line) {
        const int y = line % height;
        for (int x = 0; x < width; ++x) {
            const auto c = colourAt(x, y, width, height);
            row[x * 3] = c.r;
            row[x * 3 + 1] = c.g;
            row[x * 3 + 2] = c.b;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void writeJpeg(const std::filesystem::path& path, int width, int height, std::optional<int> orientation = std::nullopt) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    if (orientation) {
        std::vector<std::uint8_t> exif{'E', 'x', 'i', 'f', 0, 0};
        const auto tiff = tiffWithOrientation(*orientation);
        exif.insert(exif.end(), tiff.begin(), tiff.end());
        jpeg_write_marker(&info, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
    }
    std::vector<std::uint8_t> row(std::size_t(width) * 3);
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            const auto c = colourAt(x, y, width, height);
            row[x * 3] = c.r;
            row[x * 3 + 1] = c.g;
            row[x * 3 + 2] = c.b;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

Rgb pixel(const Thumbnail& picture, int x, int y) {
    const auto* p = picture.pixels.data() + std::size_t(y) * picture.bytesPerRow + std::size_t(x) * 4;
    return {p[0], p[1], p[2]};
}

// Colours compared loosely: JPEG is lossy and box averages blur the edges.
bool near(Rgb a, Rgb b) { return std::abs(a.r - b.r) < 40 && std::abs(a.g - b.g) < 40 && std::abs(a.b - b.b) < 40; }

constexpr Rgb red{255, 0, 0}, blue{0, 0, 255}, green{0, 255, 0};

}  // namespace

TEST(ImageFileDecoderTest, ThumbnailsKeepProportionsAndContent) {
    TestSupport::TempDir dir;
    ImageFileDecoder decoder;
    struct Case {
        std::string name;
        int width, height, maxPixel;
        int thumbWidth, thumbHeight;
    };
    const std::vector<Case> cases{
        {"wide.png", 640, 480, 160, 160, 120},
        {"tall.jpg", 300, 1200, 100, 25, 100},
        {"small.png", 40, 20, 500, 40, 20},  // never enlarged
        {"interlaced.png", 333, 222, 50, 50, 33},
        {"odd.jpg", 1001, 333, 97, 97, 32},
    };
    for (const auto& c : cases) {
        const auto path = dir / c.name;
        if (c.name.ends_with(".png")) {
            writePng(path, c.width, c.height, std::nullopt,
                     c.name.starts_with("interlaced") ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE);
        } else {
            writeJpeg(path, c.width, c.height);
        }
        auto source = decoder.open(path);
        ASSERT_TRUE(source) << c.name;
        EXPECT_EQ(source->typeIdentifier(), c.name.ends_with(".png") ? "public.png" : "public.jpeg");
        const auto thumbnail = ImageDownsample::thumbnail(*source, c.maxPixel, true);
        ASSERT_TRUE(thumbnail) << c.name;
        EXPECT_EQ(thumbnail->width, c.thumbWidth) << c.name;
        EXPECT_EQ(thumbnail->height, c.thumbHeight) << c.name;
        EXPECT_EQ(thumbnail->bytesPerRow, std::size_t(c.thumbWidth) * 4);
        EXPECT_EQ(thumbnail->pixels.size(), thumbnail->cost());
        const int w = thumbnail->width, h = thumbnail->height;
        EXPECT_TRUE(near(pixel(*thumbnail, w / 8, h / 8), green)) << c.name;
        EXPECT_TRUE(near(pixel(*thumbnail, w / 8, h * 7 / 8), red)) << c.name;
        EXPECT_TRUE(near(pixel(*thumbnail, w * 7 / 8, h * 7 / 8), blue)) << c.name;
    }
}

TEST(ImageFileDecoderTest, NotAPictureOrMissing) {
    TestSupport::TempDir dir;
    ImageFileDecoder decoder;
    TestSupport::writeText(dir / "notes.png", "just some text, not a picture");
    TestSupport::writeText(dir / "short", "\x89PN");
    EXPECT_FALSE(decoder.open(dir / "notes.png"));
    EXPECT_FALSE(decoder.open(dir / "short"));
    EXPECT_FALSE(decoder.open(dir / "missing.jpg"));

    // The right first bytes over a broken body: the file opens, its thumbnail fails.
    TestSupport::writeText(dir / "cut.png", std::string("\x89PNG\r\n\x1a\n", 8) + "garbage");
    TestSupport::writeText(dir / "cut.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + "garbage");
    for (const char* name : {"cut.png", "cut.jpg"}) {
        auto source = decoder.open(dir / name);
        ASSERT_TRUE(source) << name;
        EXPECT_FALSE(ImageDownsample::thumbnail(*source, 64, true)) << name;
    }

    ThumbnailCache cache;
    ImageDownsample images(decoder, cache);
    EXPECT_FALSE(images.image(dir / "cut.jpg", 64));
    EXPECT_FALSE(images.image(dir / "notes.png", 64));
    EXPECT_EQ(cache.count(), 0u);
}

TEST(ImageFileDecoderTest, JpegIsTurnedUprightPngIsNot) {
    TestSupport::TempDir dir;
    writeJpeg(dir / "rotated.jpg", 80, 40, 6);
    writePng(dir / "rotated.png", 80, 40, 6);
    ImageFileDecoder decoder;
    ThumbnailCache cache;
    ImageDownsample images(decoder, cache);

    const auto jpeg = images.image(dir / "rotated.jpg", 80);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->width, 40);
    EXPECT_EQ(jpeg->height, 80);
    // Turned a quarter clockwise: the green top band becomes the right edge, red ends on top.
    EXPECT_TRUE(near(pixel(*jpeg, 39, 40), green));
    EXPECT_TRUE(near(pixel(*jpeg, 10, 10), red));
    EXPECT_TRUE(near(pixel(*jpeg, 10, 70), blue));

    const auto png = images.image(dir / "rotated.png", 80);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 80);
    EXPECT_EQ(png->height, 40);
    EXPECT_TRUE(near(pixel(*png, 10, 2), green));

    // The same PNG asked with the transform is turned: the orientation was read, only not applied.
    auto source = decoder.open(dir / "rotated.png");
    ThumbnailOptions options;
    options.maxPixel = 80;
    options.withTransform = true;
    EXPECT_EQ(source->thumbnail(options)->width, 40);
}

TEST(ImageOrientationTest, ReadsTheOrientationEntry) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
        EXPECT_EQ(ImageOrientation::fromTiff(tiffWithOrientation(orientation)), orientation);
    }
    const std::vector<std::uint8_t> little{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 3, 0, 0, 0};
    EXPECT_EQ(ImageOrientation::fromTiff(little), 3);
    auto cut = tiffWithOrientation(6);
    cut.resize(15);
    EXPECT_FALSE(ImageOrientation::fromTiff(cut));
    EXPECT_FALSE(ImageOrientation::fromTiff(tiffWithOrientation(9)));
    auto farDirectory = tiffWithOrientation(6);
    farDirectory[7] = 200;
    EXPECT_FALSE(ImageOrientation::fromTiff(farDirectory));
    EXPECT_FALSE(ImageOrientation::fromTiff({}));
}

TEST(ImageOrientationTest, EveryOrientationTurnsTheCornersRight) {
    // A 3x2 picture whose pixels are numbered 0..5 in reading order.
    Thumbnail picture;
    picture.width = 3;
    picture.height = 2;
    picture.bytesPerRow = 12;
    for (int i = 0; i < 6; ++i) picture.pixels.insert(picture.pixels.end(), {std::uint8_t(i), 0, 0, 255});
    const auto order = [](const Thumbnail& t) {
        std::vector<int> result;
        for (std::size_t i = 0; i < t.pixels.size(); i += 4) result.push_back(t.pixels[i]);
        return result;
    };
    struct Case {
        int orientation;
        int width;
        std::vector<int> pixels;
    };
    const std::vector<Case> cases{
        {1, 3, {0, 1, 2, 3, 4, 5}}, {2, 3, {2, 1, 0, 5, 4, 3}}, {3, 3, {5, 4, 3, 2, 1, 0}},
        {4, 3, {3, 4, 5, 0, 1, 2}}, {5, 2, {0, 3, 1, 4, 2, 5}}, {6, 2, {3, 0, 4, 1, 5, 2}},
        {7, 2, {5, 2, 4, 1, 3, 0}}, {8, 2, {2, 5, 1, 4, 0, 3}},
    };
    for (const auto& c : cases) {
        const auto turned = ImageOrientation::apply(picture, c.orientation);
        EXPECT_EQ(turned.width, c.width) << c.orientation;
        EXPECT_EQ(order(turned), c.pixels) << c.orientation;
    }
}

TEST(ImageFileDecoderTest, SharedCacheServesTheSecondAskWithoutTheFile) {
    TestSupport::TempDir dir;
    const auto path = dir / "shared.png";
    writePng(path, 64, 32);
    auto& images = ImageDownsample::shared();
    EXPECT_FALSE(images.cached(path, 16));
    const auto first = images.image(path, 16);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width, 16);
    std::filesystem::remove(path);
    EXPECT_EQ(images.image(path, 16), first);
    EXPECT_EQ(images.cached(path, 16), first);
    EXPECT_FALSE(images.image(path, 32));
}
