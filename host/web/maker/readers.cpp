// The maker's PNG and JPEG reading: a file of either format is read by the
// packer's own readers, so the pixels, the damage found and the words that
// refuse a picture are zorvex-pack's; then fitted and quantised as any
// picture the page decoded (zorvex_maker_picture). The browser decodes
// every other format.
#include <emscripten.h>

#include <cerrno>
#include <cstdint>
#include <new>
#include <span>
#include <string>

#include "content/read/formats.h"
#include "content/read/read.h"

extern "C" int zorvex_maker_picture(const uint8_t* rgba, int width, int height, int fit, double zoom, double focus_x,
                                    double focus_y);
extern "C" const char* zorvex_maker_error();

namespace {

struct Read {
    int width = 0, height = 0;  // upright
    double read_ms = 0;         // how long the reader took
    std::string error;
};

Read g_read;

// As ReadPicture reads a picture of the two formats: memory that ran out
// inside a library ends the call as any other lack of room.
bool ReadOurs(std::span<const uint8_t> file, content::Picture& out, std::string& error) {
    const content::PictureFormat format = content::FindPictureFormat(file);
    const char* name = content::PictureFormatName(format);
    errno = 0;
    bool ok = false;
    if (format == content::PictureFormat::Png)
        ok = content::read::ReadPng(file, {}, out, error);
    else if (format == content::PictureFormat::Jpeg)
        ok = content::read::ReadJpeg(file, {}, out, error);
    else
        error = std::string("the page's own reader takes PNG and JPEG, not ") + name;
    if (ok) return true;
    if (errno == ENOMEM) throw std::bad_alloc();
    if (error.empty()) error = std::string("the ") + name + " cannot be read";
    return false;
}

}  // namespace

extern "C" {

// A PNG or JPEG file as zorvex-pack reads it, made the current picture in
// the framing zorvex_maker_picture takes: the number of colours it uses, or
// 0 with the reason at zorvex_maker_read_error (the reader's, the
// framing's or the quantiser's).
EMSCRIPTEN_KEEPALIVE int zorvex_maker_read_picture(const uint8_t* file, int size, int fit, double zoom, double focus_x,
                                                   double focus_y) {
    g_read = {};
    content::Picture picture;
    const double start_ms = emscripten_get_now();
    if (!ReadOurs({file, size_t(size > 0 ? size : 0)}, picture, g_read.error)) return 0;
    g_read.read_ms = emscripten_get_now() - start_ms;
    g_read.width = picture.width;
    g_read.height = picture.height;
    const int colors =
        zorvex_maker_picture(picture.rgba.data(), picture.width, picture.height, fit, zoom, focus_x, focus_y);
    if (!colors) g_read.error = zorvex_maker_error();
    return colors;
}

EMSCRIPTEN_KEEPALIVE const char* zorvex_maker_read_error() { return g_read.error.c_str(); }
// The size of the picture last read, upright.
EMSCRIPTEN_KEEPALIVE int zorvex_maker_read_width() { return g_read.width; }
EMSCRIPTEN_KEEPALIVE int zorvex_maker_read_height() { return g_read.height; }
// How long reading it took, before it was fitted and quantised.
EMSCRIPTEN_KEEPALIVE double zorvex_maker_read_ms() { return g_read.read_ms; }

}  // extern "C"
