// GIF through giflib: GIF87a and GIF89a, the first image composed on the
// logical screen as a viewer shows an animation's first frame. The screen
// starts transparent; the image's transparent colour leaves it so. Only
// the blocks up to the end of the first image are read, so a file that
// stops there (no trailer, no further frames) is read.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "content/read/formats.h"

namespace content::read {
namespace {

using Source = MemoryFile;

int ReadBytes(GifFileType* gif, GifByteType* out, int count) {
    return int(static_cast<Source*>(gif->UserData)->Take(out, uint64_t(std::max(count, 0))));
}

struct Gif {
    GifFileType* gif = nullptr;
    ~Gif() {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
};

std::string Why(int code, const Source& src, const char* where) {
    if (src.ran_out || code == D_GIF_ERR_READ_FAILED || code == D_GIF_ERR_EOF_TOO_SOON)
        return TruncatedAfter("GIF", src.file) + ", in " + where;
    switch (code) {
        case D_GIF_ERR_IMAGE_DEFECT: return std::string("the GIF is damaged in ") + where;
        case D_GIF_ERR_DATA_TOO_BIG: return "the GIF's first image has more pixels in its data than its size allows";
        case D_GIF_ERR_NOT_ENOUGH_MEM: throw std::bad_alloc();  // giflib has let go of what it held
        case D_GIF_ERR_WRONG_RECORD:
        case D_GIF_ERR_NO_IMAG_DSCR: return "the GIF has a damaged block before its first image";
        default: break;
    }
    const char* text = GifErrorString(code);
    return std::string("the GIF is damaged in ") + where + " (" + (text ? text : "giflib error " + std::to_string(code)) + ")";
}

// The first image as it is read: where it lies on the screen, its colours,
// and its rows of indices in the order they arrive.
struct FirstImage {
    GifImageDesc desc{};
    const ColorMapObject* map = nullptr;
    int transparent = -1;  // the index a graphic control block makes transparent
    int64_t screen_w = 0, screen_h = 0;
    std::vector<GifPixelType> rows;
};

// The extension blocks up to the first image, keeping the transparent
// index of a graphic control block.
bool ReadExtension(GifFileType* gif, const Source& src, FirstImage& image, std::string& error) {
    int function = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &function, &block) == GIF_ERROR) {
        error = Why(gif->Error, src, "an extension before its first image");
        return false;
    }
    if (function == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock gcb{};
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) image.transparent = gcb.TransparentColor;
    }
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
            error = Why(gif->Error, src, "an extension before its first image");
            return false;
        }
    }
    return true;
}

// The blocks before the first image, up to its descriptor.
bool FindFirstImage(GifFileType* gif, const Source& src, FirstImage& image, std::string& error) {
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            error = Why(gif->Error, src, "the blocks before its first image");
            return false;
        }
        if (type == TERMINATE_RECORD_TYPE) {
            error = "the GIF ends before its first image: there is no picture in it";
            return false;
        }
        if (type == IMAGE_DESC_RECORD_TYPE) return true;
        if (type == EXTENSION_RECORD_TYPE && !ReadExtension(gif, src, image, error)) return false;
    }
}

// The first image's descriptor: its size and the screen's against the
// limits, and its colour table.
bool ReadDescription(GifFileType* gif, const Source& src, const PictureLimits& limits, FirstImage& image,
                     std::string& error) {
    if (DGifGetImageDesc(gif) == GIF_ERROR) {
        error = Why(gif->Error, src, "the description of its first image");
        return false;
    }
    const GifImageDesc& desc = image.desc = gif->Image;
    if (!CheckSize("GIF's first image", desc.Width, desc.Height, limits, error)) return false;
    // A screen of 0x0 is taken as one that holds the image, as browsers do.
    image.screen_w = gif->SWidth, image.screen_h = gif->SHeight;
    if (image.screen_w == 0 && image.screen_h == 0) {
        image.screen_w = int64_t(desc.Left) + desc.Width;
        image.screen_h = int64_t(desc.Top) + desc.Height;
    }
    if (!CheckSize("GIF's screen", image.screen_w, image.screen_h, limits, error)) return false;
    image.map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!image.map || !image.map->Colors || image.map->ColorCount <= 0) {
        error = "the GIF has no colour table for its first image";
        return false;
    }
    return true;
}

// The image's rows, held until they are all there: the screen is made only
// for an image read to its end, so a file that claims a big picture and
// ends early costs what it delivered.
bool ReadRows(GifFileType* gif, const Source& src, FirstImage& image, std::string& error) {
    const size_t row_bytes = size_t(image.desc.Width);
    for (int n = 0; n < image.desc.Height; ++n) {
        image.rows.resize(image.rows.size() + row_bytes);
        if (DGifGetLine(gif, image.rows.data() + image.rows.size() - row_bytes, image.desc.Width) == GIF_ERROR) {
            error = Why(gif->Error, src, "the image data of its first image");
            return false;
        }
    }
    return true;
}

// Row `n` as it arrived, put on the screen as row `row` of the image.
void PutRow(const FirstImage& image, int n, int row, Picture& out) {
    const GifImageDesc& desc = image.desc;
    const int64_t y = int64_t(desc.Top) + row;
    if (y >= out.height) return;
    const GifPixelType* line = image.rows.data() + size_t(n) * size_t(desc.Width);
    for (int x = 0; x < desc.Width; ++x) {
        const int64_t sx = int64_t(desc.Left) + x;
        if (sx >= out.width) break;
        const int index = line[size_t(x)];
        if (index == image.transparent) continue;
        uint8_t* p = out.rgba.data() + (size_t(y) * out.width + size_t(sx)) * 4;
        if (index < image.map->ColorCount) {
            p[0] = image.map->Colors[index].Red;
            p[1] = image.map->Colors[index].Green;
            p[2] = image.map->Colors[index].Blue;
        }
        p[3] = 255;
    }
}

// The image on its transparent screen. An interlaced image sends every
// eighth row first, then the rows between them in three more passes.
void Compose(const FirstImage& image, Picture& out) {
    out.width = int(image.screen_w);
    out.height = int(image.screen_h);
    out.rgba.assign(size_t(out.width) * out.height * 4, 0);
    const int height = image.desc.Height;
    int n = 0;
    if (image.desc.Interlace) {
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int row = kStart[pass]; row < height; row += kStep[pass]) PutRow(image, n++, row, out);
    } else {
        for (int row = 0; row < height; ++row) PutRow(image, n++, row, out);
    }
}

}  // namespace

bool ReadGif(Bytes file, const PictureLimits& limits, Picture& out, std::string& error) {
    Source src;
    src.file = file;
    int code = 0;
    Gif g;
    g.gif = DGifOpen(&src, ReadBytes, &code);
    if (!g.gif) {
        error = Why(code, src, "its header");
        return false;
    }
    FirstImage image;
    if (!FindFirstImage(g.gif, src, image, error) || !ReadDescription(g.gif, src, limits, image, error) ||
        !ReadRows(g.gif, src, image, error))
        return false;
    Compose(image, out);
    return true;
}

}  // namespace content::read
