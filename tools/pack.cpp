/*
 * Turns a user's text and picture into the fixed forms the show takes: a code page 437 string of
 * an exact length, and a GIF in the reader's layout. PreparePicture decodes the file, then either
 * keeps the original bytes or sends the pixels through FitPicture and QuantiseToReaderGif.
 * TextToCp437 stands apart and shares no state with the picture path. Failures come back as false
 * or an empty vector, with the reason in `error`.
 */
#include "tools/pack.h"

#include <libimagequant.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>

#include "platform/cp437.h"
#include "tools/container.h"
#include "tools/picture_read.h"
#include "tools/reader-gif.h"

namespace tools {
namespace {

// Decodes one UTF-8 sequence at `at`; returns its length, or 0 when the
// bytes there are not UTF-8 (overlong forms and surrogates included).
int DecodeUtf8(const std::string& s, size_t at, char32_t& ch) {
    auto byte = [&](size_t i) { return i < s.size() ? uint8_t(s[i]) : uint8_t(0); };
    uint8_t b0 = byte(at);
    // The lead byte's top bits give the length: 110 means two bytes, 1110 three, 11110 four. A
    // stray continuation byte (10xxxxxx) matches none and gets 0.
    int length = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
    if (length == 0 || at + length > s.size()) return 0;
    if (length == 1) {
        ch = b0;
        return 1;
    }
    // The shift drops the length bits from the lead byte. For E2 82 AC the mask is 0x0F, which
    // leaves 2; the two following bytes add six bits each, giving 0x82 and then 0x20AC.
    ch = b0 & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        uint8_t b = byte(at + i);
        if ((b & 0xC0) != 0x80) return 0;
        ch = ch << 6 | (b & 0x3F);
    }
    // Indexed by length: the smallest code point that needs that many bytes. C0 80 decodes to 0,
    // below 0x80, so it is refused.
    static const char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (ch < kLeast[length] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return 0;
    return length;
}

std::string CodePoint(char32_t ch) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(ch));
    return buf;
}

// How a character is named in a message: itself in quotes where it prints,
// always with its code point.
std::string NameCharacter(char32_t ch) {
    if (ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch < 0xA0)) return CodePoint(ch);
    std::string shown;
    pc::append_utf8(shown, ch);
    return "\"" + shown + "\" (" + CodePoint(ch) + ")";
}

// Owners of the quantiser's objects.
struct AttrFree {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
};
struct ImageFree {
    void operator()(liq_image* p) const { liq_image_destroy(p); }
};
struct ResultFree {
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

// `channels` is the step between pixels; only the first three bytes of each count, so pixels that
// differ in alpha alone are one colour.
int DistinctColors(const uint8_t* pixels, size_t count, int channels) {
    std::set<uint32_t> seen;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = pixels + i * channels;
        seen.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    }
    return int(seen.size());
}

}  // namespace

// On success `cp437` holds exactly `characters` bytes, padded with spaces; on failure it is left
// untouched. Each line break inside the text becomes one space, so it counts toward the limit.
bool TextToCp437(const std::string& utf8, int characters, std::string& cp437, std::string& error) {
    std::string text = utf8;
    size_t skipped = 0;  // bytes of a byte order mark, for the messages
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
        skipped = 3;
    }
    // The pair is tested first, since removing only its '\n' would leave a '\r' that turns into a
    // trailing space. Just one final break goes: "HI\n\n" still yields "HI ".
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
        text.resize(text.size() - 2);
    else if (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();

    std::string out;
    int line = 1, column = 0;
    for (size_t at = 0; at < text.size();) {
        char32_t ch = 0;
        int length = DecodeUtf8(text, at, ch);
        if (length == 0) {
            error = "the text is not UTF-8 at byte " + std::to_string(skipped + at + 1);
            return false;
        }
        at += length;
        if (ch == '\r' || ch == '\n') {
            if (ch == '\r' && at < text.size() && text[at] == '\n') ++at;
            out += ' ';
            ++line;
            column = 0;
            continue;
        }
        // Columns count code points, not bytes, and start at 1.
        ++column;
        int code = pc::unicode_to_cp437(ch);
        if (code < 0) {
            error = "the text's character " + NameCharacter(ch) + " at line " + std::to_string(line) + ", column " +
                    std::to_string(column) + " has no code page 437 form";
            return false;
        }
        out += char(code);
    }
    if (int(out.size()) > characters) {
        error = "the text has " + std::to_string(out.size()) + " characters, " +
                std::to_string(int(out.size()) - characters) + " more than the " + std::to_string(characters) +
                " the show takes";
        return false;
    }
    out.resize(size_t(characters), ' ');
    cp437 = out;
    return true;
}

// Returns a full-size RGB picture with the source scaled to fit, centred and surrounded by black.
// A 100 by 100 source gets scale 2.4, so it becomes 240 columns by 200 rows with 40 black columns
// on either side.
std::vector<uint8_t> FitPicture(const uint8_t* rgba, int width, int height) {
    constexpr int kW = kPictureWidth, kH = kPictureHeight;
    // The screen is 320 by 240 in square units; a picture row is 1.2 units.
    constexpr double kScreenH = 240;
    if (width <= 0 || height <= 0) return {};
    std::vector<uint8_t> fitted;
    int w = kW, h = kH;
    if (width == kW && height == kH) {
        // Made for this screen already: taken pixel for pixel.
        fitted.assign(rgba, rgba + size_t(kW) * kH * 4);
    } else {
        double scale = std::min(double(kW) / width, kScreenH / height);
        w = std::clamp(int(width * scale + 0.5), 1, kW);
        // The lower bound of 1 matters for extreme shapes: a source 10000 wide and 1 high would
        // otherwise round to zero rows.
        h = std::clamp(int(height * scale * kH / kScreenH + 0.5), 1, kH);
        fitted.resize(size_t(w) * h * 4);
        // Channel 3 is named as alpha so that colours are weighted by it, which keeps the hidden
        // colour of transparent pixels from bleeding into the edges.
        stbir_resize_uint8_srgb(rgba, width, height, 0, fitted.data(), w, h, 0, 4, 3, 0);
    }

    std::vector<uint8_t> rgb(size_t(kW) * kH * 3, 0);
    int x0 = (kW - w) / 2, y0 = (kH - h) / 2;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* s = fitted.data() + (size_t(y) * w + x) * 4;
            uint8_t* d = rgb.data() + (size_t(y0 + y) * kW + x0 + x) * 3;
            // Blends the pixel over black by its alpha; adding 127 rounds the division to nearest,
            // and alpha 255 leaves the value unchanged.
            for (int k = 0; k < 3; ++k) d[k] = uint8_t((s[k] * s[3] + 127) / 255);
        }
    }
    return rgb;
}

// Expects `rgb` at the full picture size, as FitPicture returns it. An empty result means failure.
std::vector<uint8_t> QuantiseToReaderGif(const std::vector<uint8_t>& rgb, int& colors, std::string& error) {
    constexpr int kW = kPictureWidth, kH = kPictureHeight;
    std::vector<uint8_t> rgba(size_t(kW) * kH * 4);
    for (size_t i = 0; i < size_t(kW) * kH; ++i) {
        for (int k = 0; k < 3; ++k) rgba[i * 4 + k] = rgb[i * 3 + k];
        rgba[i * 4 + 3] = 255;
    }
    // The slots the picture may take: entry 0 for black, then 1..191 and
    // 224..255.
    std::vector<int> slots;
    for (int i = 1; i < 256; ++i)
        if (IsPictureEntry(i)) slots.push_back(i);

    std::unique_ptr<liq_attr, AttrFree> attr(liq_attr_create());
    if (!attr) {
        error = "the quantiser could not start";
        return {};
    }
    // One colour more than there are slots, because black takes entry 0. This bound is what keeps
    // `slots[next++]` below from running past the end.
    liq_set_max_colors(attr.get(), int(slots.size()) + 1);
    liq_set_min_posterization(attr.get(), 2);  // the DAC keeps 6 bits
    // The image refers to `rgba` without copying it, so that buffer must outlive the image and
    // stay unchanged.
    std::unique_ptr<liq_image, ImageFree> image(liq_image_create_rgba(attr.get(), rgba.data(), kW, kH, 0));
    if (!image) {
        error = "the quantiser could not take the picture";
        return {};
    }
    // Has to come before quantising, so that black has a palette entry of its own even where the
    // picture barely uses it.
    liq_image_add_fixed_color(image.get(), liq_color{0, 0, 0, 255});
    liq_result* raw_result = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &raw_result) != LIQ_OK) {
        error = "the quantiser failed on the picture";
        return {};
    }
    std::unique_ptr<liq_result, ResultFree> result(raw_result);
    liq_set_dithering_level(result.get(), 1.0f);
    std::vector<uint8_t> indices(size_t(kW) * kH);
    if (liq_write_remapped_image(result.get(), image.get(), indices.data(), indices.size()) != LIQ_OK) {
        error = "the quantiser failed on the picture";
        return {};
    }
    // Fetched after remapping, because remapping may still adjust the colours. The result owns
    // this palette, so it is valid only while `result` lives.
    const liq_palette* palette = liq_get_palette(result.get());

    // Black goes to entry 0 (the darkest entry, should black be missing);
    // the others fill the picture's slots in order.
    int black = 0;
    for (unsigned i = 1; i < palette->count; ++i) {
        const liq_color& c = palette->entries[i];
        const liq_color& b = palette->entries[black];
        if (c.r + c.g + c.b < b.r + b.g + b.b) black = int(i);
    }
    // The black entry is skipped below and keeps slot 0, whose table colour stays zero. With black
    // at index 2, indices 0, 1, 3 go to slots 1, 2, 3.
    std::vector<uint8_t> to_slot(palette->count, 0);
    Rgb8Palette table{};
    size_t next = 0;
    for (unsigned i = 0; i < palette->count; ++i) {
        if (int(i) == black) continue;
        int slot = slots[next++];
        to_slot[i] = uint8_t(slot);
        table[3 * slot] = StoredLevel(palette->entries[i].r);
        table[3 * slot + 1] = StoredLevel(palette->entries[i].g);
        table[3 * slot + 2] = StoredLevel(palette->entries[i].b);
    }
    PutTextGradient(table);
    std::set<uint8_t> used;
    for (uint8_t& index : indices) {
        index = to_slot[index];
        // Counts the slots that pixels really use, which can be fewer than the palette holds.
        used.insert(index);
    }
    colors = int(used.size());
    return EncodeReaderGif(indices, table, error);
}

// `out` is cleared first, but a later failure can leave its format and size filled in, so go by
// the return value.
bool PreparePicture(const std::vector<uint8_t>& file, PreparedPicture& out, std::string& error) {
    Picture image;
    out = PreparedPicture{};
    if (!ReadPicture(file, image, error)) return false;
    out.format = PictureFormatName(image.format);
    out.orientation = image.orientation;
    out.source_width = image.width;
    out.source_height = image.height;
    // `why` is not reported: a picture in another layout is no error, it just gets converted.
    std::string why;
    if (IsReaderLayout(file, why)) {
        // Used as it is, up to its trailer.
        std::optional<size_t> length = container::gif_length(file);
        if (!length) {
            error = "the GIF picture is cut short";
            return false;
        }
        // Bytes after the trailer are dropped. The colours are counted from the decoded pixels, as
        // no remapping takes place here.
        out.gif.assign(file.begin(), file.begin() + long(*length));
        out.colors = DistinctColors(image.rgba.data(), size_t(image.width) * image.height, 4);
        return true;
    }
    std::vector<uint8_t> rgb = FitPicture(image.rgba.data(), image.width, image.height);
    image.rgba = {};
    out.gif = QuantiseToReaderGif(rgb, out.colors, error);
    if (out.gif.empty()) {
        error = "cannot write the picture: " + error;
        return false;
    }
    out.converted = true;
    return true;
}

}  // namespace tools
