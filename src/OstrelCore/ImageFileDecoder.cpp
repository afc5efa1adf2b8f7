#include "OstrelCore/ImageFileDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

namespace OstrelCore {

namespace {

constexpr const char* pngType = ImageDownsample::pngType;

struct Size {
    int width = 0;
    int height = 0;
};

// The thumbnail's size: the longest side at most `maxPixel`, proportions kept, never enlarged.
Size fitted(int width, int height, int maxPixel) {
    const double scale = std::min(1.0, double(maxPixel) / double(std::max(width, height)));
    return {std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale)))};
}

// Averages the source rows, fed in order, into the boxes of a smaller picture.
class BoxScaler {
public:
    BoxScaler(Size source, Size target) : source_(source), target_(target) {
        sums_.assign(std::size_t(target.width) * 4, 0);
        counts_.assign(std::size_t(target.width), 0);
        picture_.width = target.width;
        picture_.height = target.height;
        picture_.bytesPerRow = std::size_t(target.width) * 4;
        picture_.pixels.assign(picture_.bytesPerRow * std::size_t(target.height), 0);
    }

    void addRow(const std::uint8_t* rgba) {
        const int targetRow = int(std::int64_t(row_) * target_.height / source_.height);
        if (targetRow != currentRow_) flush();
        currentRow_ = targetRow;
        for (int x = 0; x < source_.width; ++x) {
            const auto column = std::size_t(std::int64_t(x) * target_.width / source_.width);
            for (int c = 0; c < 4; ++c) sums_[column * 4 + c] += rgba[std::size_t(x) * 4 + c];
            ++counts_[column];
        }
        ++row_;
    }

    Thumbnail finish() {
        flush();
        return std::move(picture_);
    }

private:
    void flush() {
        if (currentRow_ < 0 || currentRow_ >= target_.height) return;
        auto* out = picture_.pixels.data() + std::size_t(currentRow_) * picture_.bytesPerRow;
        for (std::size_t column = 0; column < counts_.size(); ++column) {
            const auto count = counts_[column];
            for (int c = 0; c < 4; ++c) {
                out[column * 4 + c] = count ? std::uint8_t((sums_[column * 4 + c] + count / 2) / count) : 0;
            }
        }
        std::fill(sums_.begin(), sums_.end(), 0);
        std::fill(counts_.begin(), counts_.end(), 0);
    }

    Size source_;
    Size target_;
    std::vector<std::uint64_t> sums_;
    std::vector<std::uint64_t> counts_;
    Thumbnail picture_;
    int row_ = 0;
    int currentRow_ = -1;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openFile(const std::filesystem::path& path) { return File(std::fopen(path.c_str(), "rb")); }

ThumbnailPointer finished(std::optional<Thumbnail> picture, std::optional<int> orientation, bool withTransform) {
    if (!picture) return nullptr;
    if (withTransform && orientation && *orientation != 1) {
        return std::make_shared<Thumbnail>(ImageOrientation::apply(*picture, *orientation));
    }
    return std::make_shared<Thumbnail>(std::move(*picture));
}

// PNG ------------------------------------------------------------------------------------------

// Everything that must outlive a longjmp out of libpng lives here, outside the jumping frame.
struct PngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<std::uint8_t> row;
    std::vector<std::uint8_t> whole;  // interlaced pictures only: their rows complete in the last pass
    std::optional<BoxScaler> scaler;
    std::optional<int> orientation;

    ~PngRead() { png_destroy_read_struct(&png, &info, nullptr); }
};

// A file that fails to read is an expected outcome (the caller shows no thumbnail), so libpng's
// own messages on the standard error are left out.
void pngFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarned(png_structp, png_const_charp) {}

bool readPng(std::FILE* file, int maxPixel, PngRead& read) {
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarned);
    if (!read.png) return false;
    read.info = png_create_info_struct(read.png);
    if (!read.info) return false;
    if (setjmp(png_jmpbuf(read.png))) return false;
    png_init_io(read.png, file);
    png_read_info(read.png, read.info);

    png_set_expand(read.png);
    png_set_strip_16(read.png);
    png_set_gray_to_rgb(read.png);
    png_set_add_alpha(read.png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(read.png);
    png_read_update_info(read.png, read.info);

    const Size source{int(png_get_image_width(read.png, read.info)), int(png_get_image_height(read.png, read.info))};
    if (source.width < 1 || source.height < 1 || png_get_rowbytes(read.png, read.info) != std::size_t(source.width) * 4) {
        return false;
    }
    png_bytep exif = nullptr;
    png_uint_32 exifLength = 0;
    if (png_get_eXIf_1(read.png, read.info, &exifLength, &exif) && exif) {
        read.orientation = ImageOrientation::fromTiff({exif, exifLength});
    }
    read.scaler.emplace(source, fitted(source.width, source.height, maxPixel));
    const std::size_t rowBytes = std::size_t(source.width) * 4;
    if (passes > 1) {
        read.whole.assign(rowBytes * std::size_t(source.height), 0);
        for (int pass = 0; pass < passes; ++pass) {
            for (int y = 0; y < source.height; ++y) png_read_row(read.png, read.whole.data() + rowBytes * y, nullptr);
        }
        for (int y = 0; y < source.height; ++y) read.scaler->addRow(read.whole.data() + rowBytes * y);
    } else {
        read.row.assign(rowBytes, 0);
        for (int y = 0; y < source.height; ++y) {
            png_read_row(read.png, read.row.data(), nullptr);
            read.scaler->addRow(read.row.data());
        }
    }
    return true;
}

class PngSource final : public ImageSource {
public:
    explicit PngSource(std::filesystem::path path) : path_(std::move(path)) {}
    std::optional<std::string> typeIdentifier() const override { return pngType; }
    ThumbnailPointer thumbnail(const ThumbnailOptions& options) override {
        if (options.maxPixel < 1) return nullptr;
        const auto file = openFile(path_);
        if (!file) return nullptr;
        PngRead read;
        if (!readPng(file.get(), options.maxPixel, read)) return nullptr;
        return finished(read.scaler->finish(), read.orientation, options.withTransform);
    }

private:
    std::filesystem::path path_;
};

// JPEG -----------------------------------------------------------------------------------------

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void stayQuiet(j_common_ptr, int) {}

struct JpegRead {
    jpeg_decompress_struct info{};
    JpegError error{};
    bool created = false;
    std::optional<BoxScaler> scaler;
    std::optional<int> orientation;
    std::vector<std::uint8_t> rgba;  // one row, for CMYK pictures converted by hand

    ~JpegRead() {
        if (created) jpeg_destroy_decompress(&info);
    }
};

std::optional<int> exifOrientation(const jpeg_decompress_struct& info) {
    static constexpr std::array<std::uint8_t, 6> header{'E', 'x', 'i', 'f', 0, 0};
    for (auto marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1 || marker->data_length < header.size()) continue;
        if (!std::equal(header.begin(), header.end(), marker->data)) continue;
        return ImageOrientation::fromTiff({marker->data + header.size(), marker->data_length - header.size()});
    }
    return std::nullopt;
}

bool readJpeg(std::FILE* file, int maxPixel, JpegRead& read) {
    read.info.err = jpeg_std_error(&read.error.manager);
    read.error.manager.error_exit = jumpOut;
    read.error.manager.emit_message = stayQuiet;
    if (setjmp(read.error.jump)) return false;
    jpeg_create_decompress(&read.info);
    read.created = true;
    jpeg_stdio_src(&read.info, file);
    jpeg_save_markers(&read.info, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(&read.info, TRUE) != JPEG_HEADER_OK) return false;
    read.orientation = exifOrientation(read.info);

    const Size full{int(read.info.image_width), int(read.info.image_height)};
    if (full.width < 1 || full.height < 1) return false;
    const Size target = fitted(full.width, full.height, maxPixel);
    // The decoder's own reduction (1/2, 1/4 or 1/8) does most of the work, as long as the
    // reduced picture is still at least the thumbnail's size.
    unsigned denominator = 8;
    while (denominator > 1 && (int((full.width + denominator - 1) / denominator) < target.width ||
                               int((full.height + denominator - 1) / denominator) < target.height)) {
        denominator /= 2;
    }
    read.info.scale_num = 1;
    read.info.scale_denom = denominator;
    const bool cmyk = read.info.jpeg_color_space == JCS_CMYK || read.info.jpeg_color_space == JCS_YCCK;
    read.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&read.info);

    const Size decoded{int(read.info.output_width), int(read.info.output_height)};
    read.scaler.emplace(decoded, Size{std::min(target.width, decoded.width), std::min(target.height, decoded.height)});
    const JDIMENSION stride = read.info.output_width * read.info.output_components;
    JSAMPARRAY row = (*read.info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&read.info), JPOOL_IMAGE, stride, 1);
    read.rgba.assign(std::size_t(decoded.width) * 4, 0xFF);
    while (read.info.output_scanline < read.info.output_height) {
        jpeg_read_scanlines(&read.info, row, 1);
        if (!cmyk) {
            read.scaler->addRow(row[0]);
            continue;
        }
        // Pictures in CMYK are stored inverted by the programs that write them.
        for (int x = 0; x < decoded.width; ++x) {
            const auto* ink = row[0] + x * 4;
            for (int c = 0; c < 3; ++c) read.rgba[std::size_t(x) * 4 + c] = std::uint8_t(ink[c] * ink[3] / 255);
        }
        read.scaler->addRow(read.rgba.data());
    }
    jpeg_finish_decompress(&read.info);
    return true;
}

class JpegSource final : public ImageSource {
public:
    explicit JpegSource(std::filesystem::path path) : path_(std::move(path)) {}
    std::optional<std::string> typeIdentifier() const override { return ImageFileDecoder::jpegType; }
    ThumbnailPointer thumbnail(const ThumbnailOptions& options) override {
        if (options.maxPixel < 1) return nullptr;
        const auto file = openFile(path_);
        if (!file) return nullptr;
        JpegRead read;
        if (!readJpeg(file.get(), options.maxPixel, read)) return nullptr;
        return finished(read.scaler->finish(), read.orientation, options.withTransform);
    }

private:
    std::filesystem::path path_;
};

}  // namespace

std::unique_ptr<ImageSource> ImageFileDecoder::open(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::array<std::uint8_t, 8> head{};
    if (!stream.read(reinterpret_cast<char*>(head.data()), head.size())) return nullptr;
    static constexpr std::array<std::uint8_t, 8> pngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (head == pngSignature) return std::make_unique<PngSource>(file);
    if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return std::make_unique<JpegSource>(file);
    return nullptr;
}

namespace ImageOrientation {

std::optional<int> fromTiff(std::span<const std::uint8_t> tiff) {
    if (tiff.size() < 8) return std::nullopt;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return std::nullopt;
    const auto u16 = [&](std::size_t at) -> std::uint32_t {
        return little ? tiff[at] | (tiff[at + 1] << 8) : (tiff[at] << 8) | tiff[at + 1];
    };
    const auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
    };
    if (u16(2) != 42) return std::nullopt;
    const std::size_t directory = u32(4);
    if (directory > tiff.size() - 2) return std::nullopt;
    const std::size_t entries = u16(directory);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + i * 12;
        if (entry + 12 > tiff.size()) return std::nullopt;
        if (u16(entry) != 0x0112) continue;
        const auto value = int(u16(entry + 8));  // a SHORT sits at the start of the value field
        if (u16(entry + 2) != 3 || value < 1 || value > 8) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

Thumbnail apply(const Thumbnail& picture, int orientation) {
    const int w = picture.width;
    const int h = picture.height;
    const bool swaps = orientation >= 5 && orientation <= 8;
    Thumbnail turned;
    turned.width = swaps ? h : w;
    turned.height = swaps ? w : h;
    turned.bytesPerRow = std::size_t(turned.width) * 4;
    turned.pixels.assign(turned.bytesPerRow * std::size_t(turned.height), 0);
    for (int y = 0; y < turned.height; ++y) {
        for (int x = 0; x < turned.width; ++x) {
            int sx = x, sy = y;
            switch (orientation) {
                case 2: sx = w - 1 - x; break;
                case 3: sx = w - 1 - x; sy = h - 1 - y; break;
                case 4: sy = h - 1 - y; break;
                case 5: sx = y; sy = x; break;
                case 6: sx = y; sy = h - 1 - x; break;
                case 7: sx = w - 1 - y; sy = h - 1 - x; break;
                case 8: sx = w - 1 - y; sy = x; break;
                default: break;
            }
            std::memcpy(turned.pixels.data() + std::size_t(y) * turned.bytesPerRow + std::size_t(x) * 4,
                        picture.pixels.data() + std::size_t(sy) * picture.bytesPerRow + std::size_t(sx) * 4, 4);
        }
    }
    return turned;
}

}  // namespace ImageOrientation

}  // namespace OstrelCore
