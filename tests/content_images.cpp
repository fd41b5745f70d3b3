#include "content_images.h"

#include <gif_lib.h>
#include <stb_image_write.h>

#include <algorithm>
#include <fstream>

namespace content_test {
namespace {

void AppendTo(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

int WriteToVector(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

struct Source {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

int ReadFromVector(GifFileType* gif, GifByteType* out, int count) {
    auto* src = static_cast<Source*>(gif->UserData);
    int n = int(std::min<size_t>(size_t(count), src->bytes->size() - src->at));
    std::copy_n(src->bytes->data() + src->at, n, out);
    src->at += size_t(n);
    return n;
}

}  // namespace

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::vector<uint8_t> bytes(size_t(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> Photo(int w, int h) {
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            int grain = int(seed >> 28) - 8;
            double fx = double(x) / w, fy = double(y) / h;
            double dx = fx - 0.6, dy = fy - 0.4;
            bool disc = dx * dx + dy * dy < 0.04;
            uint8_t* p = rgba.data() + (size_t(y) * w + x) * 4;
            p[0] = uint8_t(std::clamp(int(disc ? 240 : 40 + 180 * fy) + grain, 0, 255));
            p[1] = uint8_t(std::clamp(int(disc ? 200 : 60 + 120 * fx) + grain, 0, 255));
            p[2] = uint8_t(std::clamp(int(disc ? 40 : 160 - 100 * fy) + grain, 0, 255));
            p[3] = 255;
        }
    }
    return rgba;
}

std::vector<uint8_t> Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = a;
    }
    return rgba;
}

std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgba, int w, int h) {
    std::vector<uint8_t> png;
    stbi_write_png_to_func(AppendTo, &png, w, h, 4, rgba.data(), w * 4);
    return png;
}

std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgba, int w, int h) {
    std::vector<uint8_t> jpg;
    stbi_write_jpg_to_func(AppendTo, &jpg, w, h, 4, rgba.data(), 95);
    return jpg;
}

std::vector<uint8_t> GifWithExtensions() {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = GifMakeMapObject(4, nullptr);
    ColorMapObject* local = GifMakeMapObject(4, nullptr);
    const GifColorType colours[4] = {{0, 0, 0}, {250, 20, 20}, {20, 250, 20}, {20, 20, 250}};
    for (int i = 0; i < 4; ++i) global->Colors[i] = local->Colors[i] = colours[i];
    EGifPutScreenDesc(gif, 120, 90, 8, 0, global);
    EGifPutComment(gif, "made by a test");
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = 0;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    EGifPutImageDesc(gif, 10, 15, 100, 60, true, local);
    // Every row is alike, so the interlaced row order does not matter.
    std::vector<GifPixelType> row(100);
    for (int x = 0; x < 100; ++x) row[x] = GifPixelType(x < 33 ? 1 : x < 66 ? 2 : 3);
    for (int y = 0; y < 60; ++y) EGifPutLine(gif, row.data(), 100);
    GifFreeMapObject(global);
    GifFreeMapObject(local);
    EGifCloseFile(gif, &error);
    return out;
}

bool DecodeWithGiflib(const std::vector<uint8_t>& bytes, Decoded& out) {
    Source src{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&src, ReadFromVector, &error);
    if (!gif) return false;
    bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1 && gif->SColorMap;
    if (ok) {
        out.width = gif->SWidth;
        out.height = gif->SHeight;
        const SavedImage& image = gif->SavedImages[0];
        out.indices.assign(image.RasterBits, image.RasterBits + size_t(image.ImageDesc.Width) * image.ImageDesc.Height);
        out.table.clear();
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            out.table.push_back(gif->SColorMap->Colors[i].Red);
            out.table.push_back(gif->SColorMap->Colors[i].Green);
            out.table.push_back(gif->SColorMap->Colors[i].Blue);
        }
    }
    DGifCloseFile(gif, &error);
    return ok;
}

}  // namespace content_test
