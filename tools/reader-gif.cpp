/*
 * Builds and recognises one fixed GIF layout: a 13-byte header, a 256-entry colour table and,
 * straight after it, the descriptor of a 320x200 image. Encoding takes index pixels and a finished
 * palette and has giflib write into a vector in memory, so the text gradient must be in the
 * palette beforehand. The layout check reads header bytes alone and decodes no pixels.
 */
#include "tools/reader-gif.h"

#include <gif_lib.h>

#include <cstring>
#include <iterator>

namespace tools {
namespace {

// giflib calls this for each piece it writes; UserData is the vector given to EGifOpen. Returning
// the full count reports success, as a smaller number would count as a failed write.
int AppendBytes(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

std::string GifError(int code) {
    const char* text = GifErrorString(code);
    return text ? text : "giflib error " + std::to_string(code);
}

}  // namespace

// Rounds to one of 64 levels, then repeats the top two bits at the bottom so that 63 reaches 255:
// 128 becomes level 32 and is stored as 130. The upper clamp matters for 255, which rounds to 64.
uint8_t StoredLevel(double value) {
    int v6 = int(value / 4 + 0.5);
    v6 = v6 < 0 ? 0 : (v6 > 63 ? 63 : v6);
    return uint8_t(v6 * 4 + v6 / 16);
}

void PutTextGradient(Rgb8Palette& palette) {
    constexpr size_t kStops = std::size(kTextGradientStops);
    for (int i = 0; i < kTextGradientEntries; ++i) {
        double t = double(i) / (kTextGradientEntries - 1);
        // Starting at 1 leaves a stop on either side of t; the search relies on stops in ascending
        // order of `at`.
        size_t k = 1;
        while (k + 1 < kStops && t > kTextGradientStops[k].at) ++k;
        const GradientStop& a = kTextGradientStops[k - 1];
        const GradientStop& b = kTextGradientStops[k];
        double f = t <= a.at ? 0 : (t - a.at) / (b.at - a.at);
        uint8_t* entry = palette.data() + 3 * (kTextGradientFirst + i);
        entry[0] = StoredLevel(a.r + (b.r - a.r) * f);
        entry[1] = StoredLevel(a.g + (b.g - a.g) * f);
        entry[2] = StoredLevel(a.b + (b.b - a.b) * f);
    }
}

std::vector<uint8_t> EncodeReaderGif(const std::vector<uint8_t>& pixels, const Rgb8Palette& palette,
                                     std::string& error) {
    std::vector<uint8_t> out;
    if (pixels.size() != size_t(kPictureWidth) * kPictureHeight) {
        error = "picture is not 320x200";
        return {};
    }
    int code = 0;
    GifFileType* gif = EGifOpen(&out, AppendBytes, &code);
    if (!gif) {
        error = GifError(code);
        return {};
    }
    // False selects GIF87a. The version goes out with the screen descriptor, so it is set before
    // that call.
    EGifSetGifVersion(gif, false);
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i) {
        map->Colors[i].Red = palette[3 * i];
        map->Colors[i].Green = palette[3 * i + 1];
        map->Colors[i].Blue = palette[3 * i + 2];
    }
    // Colour resolution 2 and no sort flag give the screen flags 97h.
    bool ok = EGifPutScreenDesc(gif, kPictureWidth, kPictureHeight, 2, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, kPictureWidth, kPictureHeight, false, nullptr) == GIF_OK;
    // EGifPutLine wants a writable line and masks it in place, so each row is copied out of the
    // const pixels.
    std::vector<GifPixelType> row(kPictureWidth);
    for (int y = 0; ok && y < kPictureHeight; ++y) {
        std::memcpy(row.data(), pixels.data() + size_t(y) * kPictureWidth, kPictureWidth);
        ok = EGifPutLine(gif, row.data(), kPictureWidth) == GIF_OK;
    }
    if (!ok) error = GifError(gif->Error);
    GifFreeMapObject(map);
    // Closing also runs after a failure, since it frees gif. Its own error counts only if nothing
    // failed earlier, which keeps the first cause.
    if (EGifCloseFile(gif, &code) != GIF_OK && ok) {
        ok = false;
        error = GifError(code);
    }
    if (!ok) return {};
    return out;
}

bool IsReaderLayout(const std::vector<uint8_t>& gif, std::string& why) {
    constexpr size_t kDescriptor = 13 + 768;
    if (gif.size() < 6 || std::memcmp(gif.data(), "GIF", 3) != 0) {
        why = "no GIF signature";
        return false;
    }
    // The reader does not look at the version: 89a passes as long as
    // nothing stands between the colour table and the descriptor.
    if (std::memcmp(gif.data() + 3, "87a", 3) != 0 && std::memcmp(gif.data() + 3, "89a", 3) != 0) {
        why = "version is neither 87a nor 89a";
        return false;
    }
    // The 10-byte descriptor starts at 781, so 793 bytes are the minimum; this keeps the indexes
    // below in range.
    if (gif.size() < kDescriptor + 10 + 2) {
        why = "too short";
        return false;
    }
    auto word = [&](size_t at) { return gif[at] | gif[at + 1] << 8; };
    if (word(6) != kPictureWidth || word(8) != kPictureHeight) {
        why = "logical screen is not 320x200";
        return false;
    }
    // Colour resolution and sort flag are not used by the reader.
    if ((gif[10] & 0x87) != 0x87) {
        why = "no global colour table of 256 entries";
        return false;
    }
    const uint8_t* d = gif.data() + kDescriptor;
    if (d[0] != ',') {
        why = "the image descriptor does not follow the colour table";
        return false;
    }
    if (word(kDescriptor + 1) != 0 || word(kDescriptor + 3) != 0 ||
        word(kDescriptor + 5) != kPictureWidth || word(kDescriptor + 7) != kPictureHeight) {
        why = "image is not 320x200 at 0,0";
        return false;
    }
    if (d[9] & 0xC0) {
        why = "image is interlaced or has a local colour table";
        return false;
    }
    return true;
}

// Size bits of 7 give 1 << 8 = 256 entries; no signature or no table gives 0.
int GlobalColorCount(const std::vector<uint8_t>& gif) {
    if (gif.size() < 13 || std::memcmp(gif.data(), "GIF", 3) != 0) return 0;
    if (!(gif[10] & 0x80)) return 0;
    return 1 << ((gif[10] & 7) + 1);
}

}  // namespace tools
