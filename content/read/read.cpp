/*
 * Recognises a picture by its signature, hands it to the reader for that format and turns stored
 * pixels upright. ReadPicture drives this: it clears the result, picks the reader, then either
 * stamps the format on the picture or turns the failure into a message or std::bad_alloc. The
 * helpers in the read namespace serve the format readers, as the TIFF reader shows with
 * TurnUpright and TruncatedAfter.
 */
#include "content/read/read.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "content/read/formats.h"

namespace content {
namespace read {

std::string Count(uint64_t n, const char* unit) { return std::to_string(n) + " " + unit; }

std::string TruncatedAfter(const char* format, Bytes file) {
    return std::string("the ") + format + " is truncated after " + Count(file.size(), "bytes");
}

std::string OneLine(const char* message) {
    std::string line;
    bool blank = false;
    for (const char* p = message; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            blank = true;
            continue;
        }
        // A space is written only once a further visible character comes, so runs collapse and
        // blanks at either end vanish: "  bad\n\n data " becomes "bad data".
        if (blank && !line.empty()) line += ' ';
        blank = false;
        line += char(c);
    }
    return line;
}

// The tag is recorded as given, even when ApplyOrientation leaves the pixels alone; on entry the
// width and height in `out` must be those of the stored rows.
void TurnUpright(Picture& out, int orientation) {
    out.orientation = orientation;
    ApplyOrientation(orientation, out.rgba, out.width, out.height);
}

}  // namespace read

namespace {

// The length is passed in because some signatures hold zero bytes, where strlen would stop early.
// A file too short for the bytes does not match.
bool Starts(std::span<const uint8_t> file, size_t at, const char* what, size_t length) {
    return file.size() >= at + length && std::memcmp(file.data() + at, what, length) == 0;
}

}  // namespace

PictureFormat FindPictureFormat(std::span<const uint8_t> file) {
    if (Starts(file, 0, "\x89PNG\r\n\x1A\n", 8)) return PictureFormat::Png;
    if (Starts(file, 0, "\xFF\xD8\xFF", 3)) return PictureFormat::Jpeg;
    if (Starts(file, 0, "GIF87a", 6) || Starts(file, 0, "GIF89a", 6)) return PictureFormat::Gif;
    if (Starts(file, 0, "RIFF", 4) && Starts(file, 8, "WEBP", 4)) return PictureFormat::Webp;
    if (Starts(file, 0, "II*\0", 4) || Starts(file, 0, "MM\0*", 4)) return PictureFormat::Tiff;
    // Two letters alone could begin a text file too, so the four reserved bytes at offset 6 must
    // also be zero.
    if (Starts(file, 0, "BM", 2) && Starts(file, 6, "\0\0\0\0", 4)) return PictureFormat::Bmp;
    if (Starts(file, 4, "ftyp", 4)) {
        if (Starts(file, 8, "avif", 4) || Starts(file, 8, "avis", 4)) return PictureFormat::Avif;
        for (const char* brand : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})
            if (Starts(file, 8, brand, 4)) return PictureFormat::Heif;
    }
    // The image count in bytes 4 and 5 must not be zero; the sum is an int, so 255 + 1 does not
    // wrap to 0.
    if (Starts(file, 0, "\0\0\1\0", 4) && file.size() >= 6 && file[4] + file[5] > 0) return PictureFormat::Ico;
    if (Starts(file, 0, "8BPS", 4)) return PictureFormat::Psd;
    return PictureFormat::Unknown;
}

const char* PictureFormatName(PictureFormat format) {
    switch (format) {
        case PictureFormat::Png: return "PNG";
        case PictureFormat::Jpeg: return "JPEG";
        case PictureFormat::Gif: return "GIF";
        case PictureFormat::Webp: return "WebP";
        case PictureFormat::Bmp: return "BMP";
        case PictureFormat::Tiff: return "TIFF";
        case PictureFormat::Heif: return "HEIF";
        case PictureFormat::Avif: return "AVIF";
        case PictureFormat::Ico: return "Windows icon (ICO)";
        case PictureFormat::Psd: return "Photoshop (PSD)";
        case PictureFormat::Unknown: break;
    }
    return "unknown";
}

const char* ReadPictureFormats() { return "PNG, JPEG, GIF, WebP and TIFF"; }

void ApplyOrientation(int orientation, std::vector<uint8_t>& rgba, int& width, int& height) {
    // Orientation 1 and values outside 1..8 leave the picture as it is.
    if (orientation < 2 || orientation > 8) return;
    const ptrdiff_t w = width, h = height;
    const bool swap = orientation >= 5;
    const ptrdiff_t ow = swap ? h : w, oh = swap ? w : h;
    // Where each upright pixel is stored, counted in pixels: `first` for the
    // upright picture's top left, `across` more for each step right, `down`
    // more for each step down.
    ptrdiff_t first = 0, across = 1, down = w;
    // Worked for 6 with w = 3, h = 2 and stored rows 0 1 2 and 3 4 5: first = 3, across = -3, down
    // = 1, so the upright rows are 3 0, 4 1 and 5 2, a quarter turn clockwise.
    switch (orientation) {
        case 2: first = w - 1, across = -1, down = w; break;
        case 3: first = h * w - 1, across = -1, down = -w; break;
        case 4: first = (h - 1) * w, across = 1, down = -w; break;
        case 5: first = 0, across = w, down = 1; break;
        case 6: first = (h - 1) * w, across = -w, down = 1; break;
        case 7: first = h * w - 1, across = -w, down = -1; break;
        case 8: first = w - 1, across = w, down = -1; break;
    }
    // A second buffer keeps pixels from being overwritten before they are read. `rgba` must hold
    // width * height * 4 bytes, since the offsets come from the sizes alone.
    std::vector<uint8_t> out(rgba.size());
    uint8_t* d = out.data();
    const uint8_t* src = rgba.data();
    for (ptrdiff_t y = 0; y < oh; ++y) {
        ptrdiff_t s = first + y * down;
        for (ptrdiff_t x = 0; x < ow; ++x, s += across, d += 4) std::memcpy(d, src + s * 4, 4);
    }
    rgba.swap(out);
    width = int(ow);
    height = int(oh);
}

bool ReadPicture(std::span<const uint8_t> file, Picture& out, std::string& error, const PictureLimits& limits) {
    out = Picture{};
    if (file.empty()) {
        error = "the picture file is empty";
        return false;
    }
    const PictureFormat format = FindPictureFormat(file);
    bool ok = false;
    // A library that found no memory may say only that it failed, or call
    // it damage; the system's allocator says ENOMEM whichever it does.
    errno = 0;
    switch (format) {
        case PictureFormat::Png: ok = read::ReadPng(file, limits, out, error); break;
        case PictureFormat::Jpeg: ok = read::ReadJpeg(file, limits, out, error); break;
        case PictureFormat::Gif: ok = read::ReadGif(file, limits, out, error); break;
        case PictureFormat::Webp: ok = read::ReadWebp(file, limits, out, error); break;
        case PictureFormat::Tiff: ok = read::ReadTiff(file, limits, out, error); break;
        case PictureFormat::Unknown:
            error = std::string("not a picture in a format that is read (") + ReadPictureFormats() +
                    "): its first bytes match none of them";
            return false;
        // Formats that are recognised but have no reader here, such as BMP or HEIF, so the message
        // can name them.
        default:
            error = std::string("the file is a picture in the ") + PictureFormatName(format) +
                    " format, which is not read (only " + ReadPictureFormats() + " are): save it as PNG first";
            return false;
    }
    if (!ok) {
        // errno counts only after a failure, since a reader that succeeded may have left it set on
        // the way.
        if (errno == ENOMEM) throw std::bad_alloc();
        out = Picture{};
        if (error.empty()) error = std::string("the ") + PictureFormatName(format) + " cannot be read";
        return false;
    }
    out.format = format;
    return true;
}

}  // namespace content
