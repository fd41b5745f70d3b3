// fontconv: turns the TrueType conversions of the PC's ROM fonts into the
// bitmap tables of the stand-in PC, at build time.
//
//   fontconv --rom TTF --rom-out BIN --vga TTF --vga-out BIN --cpp-out CPP
//
// --rom is an 8x8 font (the video BIOS font), --vga a 9x16 text-mode font.
// Each glyph is taken by the Unicode character that code page 437 shows for
// its code (the graphic symbols for 01h-1Fh and 7Fh), rendered by FreeType
// at the font's native pixel size in monochrome and placed in its cell by
// the font's ascent. Codes 00h and FFh are blank. The tables are written as
// raw files (bit 7 the leftmost pixel, one byte per glyph row, code 0 first)
// and as a C++ source that defines pc::kRomFont8x8 and pc::kVgaFont8x16.
//
// The conversion refuses anything that is not an exact bitmap: a glyph
// missing from the font, a cell that is not the expected size, an edge that
// does not fall on the pixel grid, ink outside the cell, or a ninth column
// that is not the VGA's line-graphics copy of the eighth.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string hex2(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02Xh", v & 0xFF);
    return buf;
}

std::string unicode_name(char32_t ch) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(ch));
    return buf;
}

// A FreeType distance (1/64 pixel) as text.
std::string pixels(FT_Pos v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g pixels", double(v) / 64.0);
    return buf;
}

// One rendered font: `width` x `height` pixels per cell, inked or not.
struct Cells {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> ink;  // 256 cells, row by row, 1 = inked
    std::string family;
    bool at(int code, int x, int y) const { return ink[(code * height + y) * width + x] != 0; }
};

class FreeType {
public:
    FreeType() {
        if (FT_Init_FreeType(&lib_)) throw Failure("FreeType did not start");
    }
    ~FreeType() { FT_Done_FreeType(lib_); }
    FreeType(const FreeType&) = delete;
    FreeType& operator=(const FreeType&) = delete;
    FT_Library get() const { return lib_; }

private:
    FT_Library lib_ = nullptr;
};

class Face {
public:
    Face(FT_Library lib, const std::string& path) : path_(path) {
        if (!std::filesystem::exists(path))
            throw Failure("font file " + path +
                          " is missing; install the Debian packages fonts-pc and "
                          "fonts-pc-extra (./setup.sh does)");
        if (FT_New_Face(lib, path.c_str(), 0, &face_))
            throw Failure("FreeType cannot read the font file " + path);
    }
    ~Face() { FT_Done_Face(face_); }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    FT_Face get() const { return face_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    FT_Face face_ = nullptr;
};

// Copies a rendered glyph slot into a 0/1 pixel grid of the slot's bitmap.
std::vector<uint8_t> slot_pixels(const FT_Bitmap& bm, bool mono, const std::string& what) {
    std::vector<uint8_t> px(size_t(bm.rows) * bm.width);
    for (unsigned y = 0; y < bm.rows; ++y) {
        const uint8_t* line = bm.buffer + ptrdiff_t(y) * bm.pitch;
        for (unsigned x = 0; x < bm.width; ++x) {
            uint8_t v = 0;
            if (mono) {
                v = (line[x / 8] >> (7 - x % 8)) & 1;
            } else {
                const uint8_t level = line[x];
                // A pixel only partly covered means the outline is off the
                // pixel grid: the font is not being rendered at its native size.
                if (level != 0 && level != 255)
                    throw Failure(what + " has a partly covered pixel: not a native-size bitmap font");
                v = level == 255;
            }
            px[size_t(y) * bm.width + x] = v;
        }
    }
    return px;
}

// Sets the font's native pixel size, where its ascent and descent are
// whole pixels that together make the cell height; returns the ascent in
// pixels.
int native_ascent(FT_Face f, const std::string& path, int width, int height) {
    if (!FT_IS_SCALABLE(f)) throw Failure(path + " is not an outline font");
    if (FT_Set_Pixel_Sizes(f, 0, FT_UInt(height)))
        throw Failure(path + ": cannot set the pixel size " + std::to_string(height));
    const long units_per_pixel = f->units_per_EM / height;
    if (units_per_pixel * height != f->units_per_EM || f->ascender % units_per_pixel != 0 ||
        f->descender % units_per_pixel != 0 ||
        (f->ascender - f->descender) / units_per_pixel != height)
        throw Failure(path + " is not a " + std::to_string(width) + "x" + std::to_string(height) +
                      " font (em " + std::to_string(f->units_per_EM) + ", ascent " +
                      std::to_string(f->ascender) + ", descent " + std::to_string(f->descender) + ")");
    return int(f->ascender / units_per_pixel);
}

// One glyph as FreeType rendered it: its bitmap as 0/1 pixels and where
// the bitmap lies against the pen and the baseline.
struct Rendering {
    std::vector<uint8_t> px;
    int left = 0, top = 0, w = 0, h = 0;
};

Rendering render_glyph(FT_Face f, FT_UInt index, bool mono, int width, const std::string& what) {
    const FT_Int32 flags = FT_LOAD_RENDER | FT_LOAD_NO_HINTING |
                           (mono ? (FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Glyph(f, index, flags)) throw Failure(what + ": FreeType cannot render it");
    const FT_GlyphSlot slot = f->glyph;
    if (slot->advance.x != FT_Pos(width) * 64)
        throw Failure(what + ": " + pixels(slot->advance.x) + " wide, not " + std::to_string(width) + " pixels");
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.rows != 0 && bm.width != 0 && bm.pixel_mode != (mono ? FT_PIXEL_MODE_MONO : FT_PIXEL_MODE_GRAY))
        throw Failure(what + ": unexpected bitmap format");
    return {slot_pixels(bm, mono, what), slot->bitmap_left, slot->bitmap_top, int(bm.width), int(bm.rows)};
}

// A rendering placed in its width x height cell by the font's ascent.
std::vector<uint8_t> place(const Rendering& r, int ascent, int width, int height, const std::string& what) {
    std::vector<uint8_t> cell(size_t(width) * height, 0);
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            if (!r.px[size_t(y) * r.w + x]) continue;
            const int cx = r.left + x;
            const int cy = ascent - r.top + y;
            if (cx < 0 || cx >= width || cy < 0 || cy >= height)
                throw Failure(what + ": ink outside the " + std::to_string(width) + "x" + std::to_string(height) +
                              " cell");
            cell[size_t(cy) * width + cx] = 1;
        }
    return cell;
}

// The cell of one code: rendered monochrome, then anti-aliased as a check
// that every edge lies on the pixel grid; both must give the same pixels.
std::vector<uint8_t> glyph_cell(FT_Face f, int code, int ascent, int width, int height, const std::string& path) {
    const char32_t ch = pc::cp437_to_unicode(uint8_t(code));
    const std::string what = path + " code " + hex2(unsigned(code)) + " (" + unicode_name(ch) + ")";
    const FT_UInt index = FT_Get_Char_Index(f, FT_ULong(ch));
    if (index == 0) throw Failure(what + ": the font has no glyph for it");
    const Rendering mono = render_glyph(f, index, true, width, what);
    const Rendering grey = render_glyph(f, index, false, width, what);
    std::vector<uint8_t> cell = place(mono, ascent, width, height, what);
    if (cell != place(grey, ascent, width, height, what))
        throw Failure(what + ": monochrome and anti-aliased renderings differ");
    return cell;
}

// The font's 256 cells; codes 00h and FFh stay blank.
Cells render(FT_Library lib, const std::string& path, int width, int height) {
    Face face(lib, path);
    FT_Face f = face.get();
    Cells cells;
    cells.width = width;
    cells.height = height;
    cells.ink.assign(size_t(256) * width * height, 0);
    cells.family = f->family_name ? f->family_name : path;
    const int ascent = native_ascent(f, path, width, height);
    for (int code = 1; code < 255; ++code) {
        const std::vector<uint8_t> cell = glyph_cell(f, code, ascent, width, height, path);
        std::copy(cell.begin(), cell.end(), cells.ink.begin() + ptrdiff_t(code) * width * height);
    }
    return cells;
}

// Packs the leftmost eight columns of every cell, bit 7 the leftmost pixel.
std::vector<uint8_t> pack8(const Cells& c) {
    std::vector<uint8_t> out(size_t(256) * c.height, 0);
    for (int code = 0; code < 256; ++code)
        for (int y = 0; y < c.height; ++y) {
            uint8_t bits = 0;
            for (int x = 0; x < 8; ++x)
                if (c.at(code, x, y)) bits |= uint8_t(0x80 >> x);
            out[size_t(code) * c.height + y] = bits;
        }
    return out;
}

// The VGA makes the ninth column of a 9-wide text cell itself: a copy of
// the eighth for the line-graphics codes C0h-DFh, background otherwise. The
// font's own ninth column must say the same, or the eight-column table
// would not draw the font.
void check_ninth_column(const Cells& c, const std::string& path) {
    for (int code = 0; code < 256; ++code)
        for (int y = 0; y < c.height; ++y) {
            const bool expected = code >= 0xC0 && code <= 0xDF && c.at(code, 7, y);
            if (c.at(code, 8, y) != expected)
                throw Failure(path + " code " + hex2(unsigned(code)) + " row " + std::to_string(y) +
                              ": the ninth column is not the line-graphics copy of the eighth");
        }
}

void write_file(const std::string& path, const std::string& data) {
    // Written beside the target and renamed, so that a failed run leaves no
    // half-written table behind.
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw Failure("cannot write " + tmp);
        out.write(data.data(), std::streamsize(data.size()));
        if (!out) throw Failure("cannot write " + tmp);
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) throw Failure("cannot rename " + tmp + " to " + path + ": " + ec.message());
}

void emit_table(std::ostringstream& out, const char* name, const std::vector<uint8_t>& t, int rows,
                const std::string& source) {
    out << "// " << source << ": 256 glyphs of " << rows << " rows.\n";
    out << "extern const std::array<uint8_t, 256 * " << rows << "> " << name << " = {{\n";
    for (int code = 0; code < 256; ++code) {
        out << "    /* " << hex2(unsigned(code)) << " */";
        for (int y = 0; y < rows; ++y) {
            char buf[8];
            std::snprintf(buf, sizeof buf, " 0x%02X,", t[size_t(code) * rows + y]);
            out << buf;
        }
        out << "\n";
    }
    out << "}};\n";
}

std::string base_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

int usage() {
    std::fprintf(stderr,
                 "usage: fontconv --rom TTF --rom-out BIN --vga TTF --vga-out BIN --cpp-out CPP\n"
                 "  --rom      an 8x8 PC font (the video BIOS font)\n"
                 "  --vga      a 9x16 PC text-mode font\n");
    return 2;
}

struct Paths {
    std::string rom_ttf, rom_out, vga_ttf, vga_out, cpp_out;
};

// Each option once with its value, all five given; false otherwise.
bool parse_paths(int argc, char** argv, Paths& p) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        std::string* dst = a == "--rom"       ? &p.rom_ttf
                           : a == "--rom-out" ? &p.rom_out
                           : a == "--vga"     ? &p.vga_ttf
                           : a == "--vga-out" ? &p.vga_out
                           : a == "--cpp-out" ? &p.cpp_out
                                              : nullptr;
        if (!dst || i + 1 >= argc) return false;
        *dst = argv[++i];
    }
    return !p.rom_ttf.empty() && !p.rom_out.empty() && !p.vga_ttf.empty() && !p.vga_out.empty() && !p.cpp_out.empty();
}

// The C++ source that defines both tables.
std::string cpp_source(const Paths& p, const Cells& rom, const std::vector<uint8_t>& rom8, const Cells& vga,
                       const std::vector<uint8_t>& vga16) {
    std::ostringstream cpp;
    cpp << "// Generated at build time by tools/fontconv.cpp; do not edit.\n"
        << "// From " << rom.family << " (" << base_name(p.rom_ttf) << ") and " << vga.family << " ("
        << base_name(p.vga_ttf) << "),\n"
        << "// the Ultimate Oldschool PC Font Pack by VileR, CC BY-SA 4.0.\n"
        << "#include \"platform/fonts.h\"\n\nnamespace pc {\n\n";
    emit_table(cpp, "kRomFont8x8", rom8, 8, base_name(p.rom_ttf));
    cpp << "\n";
    emit_table(cpp, "kVgaFont8x16", vga16, 16, base_name(p.vga_ttf) + ", columns 1 to 8");
    cpp << "\n}  // namespace pc\n";
    return cpp.str();
}

// Both fonts converted and checked, then the three files written.
void convert(const Paths& p) {
    FreeType ft;
    const Cells rom = render(ft.get(), p.rom_ttf, 8, 8);
    const Cells vga = render(ft.get(), p.vga_ttf, 9, 16);
    check_ninth_column(vga, p.vga_ttf);
    const std::vector<uint8_t> rom8 = pack8(rom);
    const std::vector<uint8_t> vga16 = pack8(vga);
    const std::string cpp = cpp_source(p, rom, rom8, vga, vga16);
    write_file(p.rom_out, std::string(rom8.begin(), rom8.end()));
    write_file(p.vga_out, std::string(vga16.begin(), vga16.end()));
    write_file(p.cpp_out, cpp);
}

}  // namespace

int main(int argc, char** argv) {
    Paths paths;
    if (!parse_paths(argc, argv, paths)) return usage();
    try {
        convert(paths);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fontconv: %s\n", e.what());
        return 1;
    }
    return 0;
}
