// WebP through libwebp: lossy and lossless still pictures with or without
// alpha, and an animation's first frame composed on its canvas by libwebp's
// animation decoder.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "content/read/formats.h"

namespace content::read {
namespace {

// Where the RIFF header says the file ends.
uint64_t AnnouncedLength(Bytes file) {
    // With fewer than 8 bytes there is no length field to read; answering 8 still makes such a
    // file count as shorter than announced.
    if (file.size() < 8) return 8;
    // The length field is little-endian and leaves out the 8 bytes up to its own end: 24 00 00 00
    // is 36, so the file ends at 44.
    return 8 + (uint64_t(file[4]) | uint64_t(file[5]) << 8 | uint64_t(file[6]) << 16 | uint64_t(file[7]) << 24);
}

std::string Truncated(Bytes file, const char* where) {
    std::string of;
    // `of` stays empty when the file is as long as its header says and the data inside it still
    // ran out.
    if (AnnouncedLength(file) > file.size()) of = " of the " + Count(AnnouncedLength(file), "bytes") + " it announces";
    return TruncatedAfter("WebP", file) + of + ", " + where;
}

std::string Why(VP8StatusCode status, Bytes file, const char* where) {
    switch (status) {
        case VP8_STATUS_NOT_ENOUGH_DATA: return Truncated(file, where);
        // This leaves by exception, so a caller must have freed its libwebp buffers before asking
        // for the message.
        case VP8_STATUS_OUT_OF_MEMORY: throw std::bad_alloc();  // libwebp has let go of what it held
        case VP8_STATUS_UNSUPPORTED_FEATURE: return "the WebP uses a feature libwebp does not read";
        default: return std::string("the WebP is damaged ") + where;
    }
}

struct AnimFree {
    void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

// A still picture. libwebp makes room for the pixels itself, once the
// headers it needs before them are read: a file that claims a big picture
// and ends in its headers costs nothing more.
bool ReadStill(Bytes file, size_t width, size_t height, Picture& out, std::string& error) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        error = "the WebP reader could not start";
        return false;
    }
    // MODE_RGBA gives colours not multiplied by alpha, in the byte order `out.rgba` is filled
    // with.
    config.output.colorspace = MODE_RGBA;
    VP8StatusCode status = WebPDecode(file.data(), file.size(), &config);
    const WebPRGBABuffer& rgba = config.output.u.RGBA;
    // The copy below trusts `width` and `height` from the caller, so a decoded picture of another
    // size, without pixels or with rows shorter than width * 4 bytes is treated as damaged.
    if (status == VP8_STATUS_OK && (size_t(config.output.width) != width || size_t(config.output.height) != height ||
                                    !rgba.rgba || rgba.stride < int(width * 4)))
        status = VP8_STATUS_BITSTREAM_ERROR;
    if (status == VP8_STATUS_OK) {
        out.rgba.resize(width * height * 4);
        // Rows are copied one at a time because the stride may exceed width * 4; `out.rgba` has no
        // gaps between rows.
        for (size_t y = 0; y < height; ++y)
            std::memcpy(out.rgba.data() + y * width * 4, rgba.rgba + y * size_t(rgba.stride), width * 4);
    }
    // Freed on success and failure alike, after the last use of `rgba`, which refers into this
    // buffer, and before Why, which may throw.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        out.rgba.clear();
        error = Why(status, file, "in its image data");
        return false;
    }
    out.width = int(width);
    out.height = int(height);
    return true;
}

// An animation's first frame on its canvas.
bool ReadFirstFrame(Bytes file, size_t width, size_t height, Picture& out, std::string& error) {
    WebPData data{file.data(), file.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        error = "the WebP reader could not start";
        return false;
    }
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    // The decoder reads through `data` from the bytes of `file` without taking them over, so they
    // must stay in place until it is deleted.
    std::unique_ptr<WebPAnimDecoder, AnimFree> decoder(WebPAnimDecoderNew(&data, &options));
    if (!decoder) {
        error = AnnouncedLength(file) > file.size() ? Truncated(file, "in its frames") : "the animated WebP is damaged";
        return false;
    }
    WebPAnimInfo info{};
    // The canvas must match the size already checked against the limits, since width * height * 4
    // bytes are copied from it below.
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || info.canvas_width != width || info.canvas_height != height ||
        info.frame_count < 1) {
        error = "the animated WebP is damaged";
        return false;
    }
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || !canvas) {
        error = AnnouncedLength(file) > file.size() ? Truncated(file, "in its first frame")
                                                    : "the animated WebP is damaged in its first frame";
        return false;
    }
    out.width = int(width);
    out.height = int(height);
    // The canvas belongs to the decoder and goes when it is deleted on return, hence the copy; its
    // rows have no padding, so one run takes them all.
    out.rgba.assign(canvas, canvas + width * height * 4);
    return true;
}

}  // namespace

bool ReadWebp(Bytes file, const PictureLimits& limits, Picture& out, std::string& error) {
    WebPBitstreamFeatures features{};
    const VP8StatusCode status = WebPGetFeatures(file.data(), file.size(), &features);
    if (status != VP8_STATUS_OK) {
        error = Why(status, file, "in its header");
        return false;
    }
    // The limits are applied to the header's size before either path decodes pixels; for an
    // animation that is the canvas size.
    if (!CheckSize("WebP", features.width, features.height, limits, error)) return false;
    const size_t width = size_t(features.width), height = size_t(features.height);
    return features.has_animation ? ReadFirstFrame(file, width, height, out, error)
                                  : ReadStill(file, width, height, out, error);
}

}  // namespace content::read
