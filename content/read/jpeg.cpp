// JPEG through libjpeg-turbo: baseline and progressive, grey, YCbCr, RGB,
// CMYK and YCCK (Adobe's inverted CMYK as Photoshop writes it), turned
// upright by the EXIF orientation libexif reads from the APP1 marker. A file
// that ends after complete scans (its end marker missing) is read; one that
// ends inside a scan, or before its progressive scans are complete, is not.
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
#include <jerror.h>
#include <libexif/exif-data.h>

#include <csetjmp>
#include <cstring>
#include <memory>

#include "content/read/formats.h"

namespace content::read {
namespace {

// More scans than this are not a picture but a way to burn time: each
// progressive scan walks the whole picture again.
constexpr int kMaxScans = 1000;

struct Reader {
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    Bytes file;
    bool ran_out = false;     // the decoder asked for bytes past the end
    bool data_missing = false;  // ... while a scan still needed them
    bool too_many_scans = false;
    std::string message;
    std::unique_ptr<PixelBuffer> pixels;  // the rows while they are decoded
};

Reader* Of(j_common_ptr cinfo) { return reinterpret_cast<Reader*>(cinfo->client_data); }

void OnError(j_common_ptr cinfo) {
    Reader* r = Of(cinfo);
    char text[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, text);
    if (r->message.empty()) r->message = OneLine(text);
    std::longjmp(r->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
    // Warnings (level -1): a scan that had to be padded because its data
    // ran out is a truncated picture, refused without decoding the rest of
    // it; other damage is shown as viewers do.
    if (level < 0 && cinfo->err->msg_code == JWRN_HIT_MARKER && Of(cinfo)->ran_out) {
        Of(cinfo)->data_missing = true;
        std::longjmp(Of(cinfo)->jump, 1);
    }
}

void InitSource(j_decompress_ptr) {}

// Past the end: an end marker, so the decoder finishes what it has.
boolean FillInput(j_decompress_ptr cinfo) {
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    Reader* r = Of(reinterpret_cast<j_common_ptr>(cinfo));
    r->ran_out = true;
    cinfo->src->next_input_byte = kEnd;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
    jpeg_source_mgr* src = cinfo->src;
    if (count > long(src->bytes_in_buffer)) {
        count -= long(src->bytes_in_buffer);
        FillInput(cinfo);
        // The end marker repeats without end: only where in it the skip
        // stops counts.
        if (count > 2) count = 2 - count % 2;
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr) {}

void OnProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->is_decompressor && d->input_scan_number > kMaxScans) {
        Of(cinfo)->too_many_scans = true;
        Of(cinfo)->message = "more than " + std::to_string(kMaxScans) + " scans";
        std::longjmp(Of(cinfo)->jump, 1);
    }
}

// The EXIF orientation in an APP1 marker, 1 when there is none.
int ExifOrientation(j_decompress_ptr cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || m->data_length < 6 || std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
        ExifData* exif = exif_data_new_from_data(m->data, m->data_length);
        if (!exif) continue;
        int orientation = 1;
        if (ExifEntry* e = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
            e && e->format == EXIF_FORMAT_SHORT && e->components >= 1 && e->size >= 2)
            orientation = exif_get_short(e->data, exif_data_get_byte_order(exif));
        exif_data_unref(exif);
        return orientation >= 1 && orientation <= 8 ? orientation : 1;
    }
    return 1;
}

const char* ColourSpaceName(J_COLOR_SPACE space, int components) {
    switch (space) {
        case JCS_GRAYSCALE: return "grey";
        case JCS_YCbCr: return "YCbCr";
        case JCS_RGB: return "RGB";
        case JCS_CMYK: return "CMYK";
        case JCS_YCCK: return "YCCK";
        default: break;
    }
    static thread_local char text[48];
    std::snprintf(text, sizeof text, "an unknown colour space of %d components", components);
    return text;
}

struct Decompress {
    jpeg_decompress_struct cinfo{};
    ~Decompress() { jpeg_destroy_decompress(&cinfo); }
};

}  // namespace

bool ReadJpeg(Bytes file, const PictureLimits& limits, Picture& out, std::string& error) {
    Reader r;
    r.file = file;
    Decompress d;
    jpeg_decompress_struct& cinfo = d.cinfo;
    cinfo.err = jpeg_std_error(&r.errors);
    r.errors.error_exit = OnError;
    r.errors.emit_message = OnMessage;
    volatile int stage = 0;  // 0 header, 1 size known, 2 decoding
    if (setjmp(r.jump)) {
        if (r.too_many_scans)
            error = "the JPEG has " + r.message + ", which no picture needs";
        else if (r.message.find("Unsupported JPEG data precision") != std::string::npos)
            error = "the JPEG has " + std::to_string(cinfo.data_precision) +
                    "-bit samples; only 8-bit JPEGs are read";
        else if (r.data_missing)
            error = "the JPEG is truncated after " + Count(file.size(), "bytes") + ", inside its image data";
        else if (r.ran_out && stage == 0)
            error = "the JPEG is truncated after " + Count(file.size(), "bytes") + ", in its header";
        else
            error = "the JPEG is damaged (" + (r.message.empty() ? std::string("libjpeg gives no reason") : r.message) +
                    ")";
        return false;
    }
    cinfo.client_data = &r;  // kept by jpeg_create_decompress
    jpeg_create_decompress(&cinfo);
    // Memory beyond the picture's own pixels is bounded too.
    cinfo.mem->max_memory_to_use = 1024L * 1024 * 1024;
    cinfo.src = &r.source;
    r.source.init_source = InitSource;
    r.source.fill_input_buffer = FillInput;
    r.source.skip_input_data = SkipInput;
    r.source.resync_to_restart = jpeg_resync_to_restart;
    r.source.term_source = TermSource;
    r.source.next_input_byte = file.data();
    r.source.bytes_in_buffer = file.size();
    r.progress.progress_monitor = OnProgress;
    cinfo.progress = &r.progress;
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);

    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        error = "the JPEG has no picture in it";
        return false;
    }
    if (r.ran_out) {
        error = "the JPEG is truncated after " + Count(file.size(), "bytes") + ", in its header";
        return false;
    }
    stage = 1;
    if (!CheckSize("JPEG", cinfo.image_width, cinfo.image_height, limits, error)) return false;
    const J_COLOR_SPACE space = cinfo.jpeg_color_space;
    const bool cmyk = space == JCS_CMYK || space == JCS_YCCK;
    if (space != JCS_GRAYSCALE && space != JCS_YCbCr && space != JCS_RGB && !cmyk) {
        error = std::string("the JPEG is in an unsupported colour space (") +
                ColourSpaceName(space, cinfo.num_components) + ")";
        return false;
    }
    if (cmyk && cinfo.num_components != 4) {
        error = std::string("the JPEG is in an unsupported colour space (") + ColourSpaceName(space, 0) + " with " +
                std::to_string(cinfo.num_components) + " components)";
        return false;
    }
    const int orientation = ExifOrientation(&cinfo);
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    stage = 2;
    jpeg_start_decompress(&cinfo);
    const int width = int(cinfo.output_width), height = int(cinfo.output_height);
    r.pixels = std::make_unique<PixelBuffer>(size_t(width) * height * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = r.pixels->data() + size_t(cinfo.output_scanline) * width * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    // A progressive picture is complete once every coefficient of every
    // component has had its last refinement.
    bool complete = !r.data_missing;
    if (complete && r.ran_out && cinfo.progressive_mode && cinfo.coef_bits) {
        for (int c = 0; c < cinfo.num_components && complete; ++c)
            for (int k = 0; k < DCTSIZE2; ++k)
                if (cinfo.coef_bits[c][k] != 0) complete = false;
    }
    jpeg_finish_decompress(&cinfo);
    if (!complete || r.data_missing) {
        error = "the JPEG is truncated after " + Count(file.size(), "bytes") +
                (r.data_missing ? ", inside its image data" : ", before its last scan");
        return false;
    }

    out.width = width;
    out.height = height;
    r.pixels->CopyTo(out.rgba);
    r.pixels.reset();
    if (cmyk) {
        // Photoshop, the usual writer of CMYK JPEGs, marks them with an
        // Adobe marker and stores the inks inverted (255 is no ink).
        const bool inverted = cinfo.saw_Adobe_marker;
        for (size_t i = 0; i < out.rgba.size(); i += 4) {
            uint8_t* p = out.rgba.data() + i;
            int c = p[0], m = p[1], y = p[2], k = p[3];
            if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            p[0] = uint8_t((c * k + 127) / 255);
            p[1] = uint8_t((m * k + 127) / 255);
            p[2] = uint8_t((y * k + 127) / 255);
            p[3] = 255;
        }
    }
    out.orientation = orientation;
    ApplyOrientation(orientation, out.rgba, out.width, out.height);
    return true;
}

}  // namespace content::read
