#include "content/picture.h"

#include <libimagequant.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <memory>
#include <set>

#include "content/show_gif.h"

namespace content {
namespace {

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

}  // namespace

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
        h = std::clamp(int(height * scale * kH / kScreenH + 0.5), 1, kH);
        fitted.resize(size_t(w) * h * 4);
        stbir_resize_uint8_srgb(rgba, width, height, 0, fitted.data(), w, h, 0, 4, 3, 0);
    }

    std::vector<uint8_t> rgb(size_t(kW) * kH * 3, 0);
    int x0 = (kW - w) / 2, y0 = (kH - h) / 2;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* s = fitted.data() + (size_t(y) * w + x) * 4;
            uint8_t* d = rgb.data() + (size_t(y0 + y) * kW + x0 + x) * 3;
            for (int k = 0; k < 3; ++k) d[k] = uint8_t((s[k] * s[3] + 127) / 255);
        }
    }
    return rgb;
}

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
    liq_set_max_colors(attr.get(), int(slots.size()) + 1);
    liq_set_min_posterization(attr.get(), 2);  // the DAC keeps 6 bits
    std::unique_ptr<liq_image, ImageFree> image(liq_image_create_rgba(attr.get(), rgba.data(), kW, kH, 0));
    if (!image) {
        error = "the quantiser could not take the picture";
        return {};
    }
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
    const liq_palette* palette = liq_get_palette(result.get());

    // Black goes to entry 0 (the darkest entry, should black be missing);
    // the others fill the picture's slots in order.
    int black = 0;
    for (unsigned i = 1; i < palette->count; ++i) {
        const liq_color& c = palette->entries[i];
        const liq_color& b = palette->entries[black];
        if (c.r + c.g + c.b < b.r + b.g + b.b) black = int(i);
    }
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
        used.insert(index);
    }
    colors = int(used.size());
    return EncodeReaderGif(indices, table, error);
}

}  // namespace content
