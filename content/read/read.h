// The packer's picture reader: a picture file's bytes to upright RGBA, each
// format through the library made for it (giflib, libpng, libjpeg-turbo
// with libexif, libwebp, libtiff). The format is found from the file's signature.
// A picture is refused from its header alone when it claims more pixels
// or a longer side than its limits allow (kMaxPicturePixels and
// kMaxPictureSide unless given others), before any pixel is decoded.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace content {

enum class PictureFormat { Unknown, Png, Jpeg, Gif, Webp, Bmp, Tiff, Heif, Avif, Ico, Psd };

// The format a file's first bytes announce.
PictureFormat FindPictureFormat(std::span<const uint8_t> file);
// "PNG", "JPEG", ... as messages name it.
const char* PictureFormatName(PictureFormat format);
// The formats ReadPicture reads, for messages: "PNG, JPEG, GIF, WebP and TIFF".
const char* ReadPictureFormats();

inline constexpr int64_t kMaxPicturePixels = 50'000'000;
inline constexpr int kMaxPictureSide = 32768;

// The largest picture ReadPicture takes. The packer keeps the defaults; a
// fuzzer lowers the pixels so that no input decodes for long, the code
// that reads and refuses sizes being the same.
struct PictureLimits {
    int64_t pixels = kMaxPicturePixels;
    int side = kMaxPictureSide;
};

struct Picture {
    PictureFormat format = PictureFormat::Unknown;
    int width = 0, height = 0;   // as shown: after any orientation is applied
    std::vector<uint8_t> rgba;   // row by row; alpha 0 where transparent
    int orientation = 1;         // the EXIF or TIFF orientation applied (1..8)
};

// Reads a picture: a GIF's first image composed on its screen (an
// animation's first frame as a viewer shows it); a PNG of any bit depth,
// colour type and interlace; a JPEG (baseline or progressive; grey, YCbCr,
// RGB, CMYK or YCCK), turned upright by its EXIF orientation; a WebP (an
// animated one's first frame); a TIFF's first page, turned upright by its
// Orientation tag. A file whose picture data is complete but
// whose end is missing (a PNG without IEND, a JPEG without its end marker,
// a GIF without its trailer) is read. On failure `error` is one line that
// names the format and what is wrong, without the file's name. Memory that
// runs out, for the pixels or inside a format's library, throws
// std::bad_alloc once the library has let go of what it held.
bool ReadPicture(std::span<const uint8_t> file, Picture& out, std::string& error, const PictureLimits& limits = {});

// Turns a picture stored in EXIF orientation `orientation` (1..8) upright.
// Orientations 5..8 swap width and height.
void ApplyOrientation(int orientation, std::vector<uint8_t>& rgba, int& width, int& height);

}  // namespace content
