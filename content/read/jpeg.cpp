// JPEG through libjpeg-turbo: baseline and progressive, grey, YCbCr, RGB,
// CMYK and YCCK (Adobe's inverted CMYK as Photoshop writes it), turned
// upright by the EXIF orientation libexif reads from the APP1 marker. A file
// that ends after complete scans (its end marker missing) is read; one that
// ends inside a scan, or before its progressive scans are complete, is not,
// and neither is one whose image data libjpeg finds missing or corrupt.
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

// Everything one reading keeps, owned by ReadJpeg's frame. libjpeg's
// errors jump back into Decode, a frame below, so what the decoder learnt
// is all here, untouched by the jump, for the message and the cleaning up.
struct Reader {
    explicit Reader(Bytes file);
    ~Reader() { jpeg_destroy_decompress(&cinfo); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    Bytes file;
    bool header_read = false;
    bool ran_out = false;       // the decoder asked for bytes past the end
    bool data_missing = false;  // ... while a scan still needed them
    bool out_of_memory = false;
    bool too_many_scans = false;
    FirstMessage message;
    bool cmyk = false;    // CMYK or YCCK: decoded to inks, made RGB after
    int orientation = 1;  // from the EXIF marker
    std::unique_ptr<PixelBuffer> pixels;  // the rows while they are decoded
};

Reader* Of(j_common_ptr cinfo) { return static_cast<Reader*>(cinfo->client_data); }

void OnError(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, text);
    Of(cinfo)->message.Note(text);
    if (cinfo->err->msg_code == JERR_OUT_OF_MEMORY) Of(cinfo)->out_of_memory = true;
    std::longjmp(Of(cinfo)->jump, 1);
}

// The warnings about the image data: libjpeg goes on past them with rows
// padded or guessed, which would be a picture other than the file's.
// Others (an unknown JFIF revision, a colour transform code, an ICC
// profile the packer does not read) leave the pixels as they are.
bool IsDataWarning(int code) {
    switch (code) {
        case JWRN_ARITH_BAD_CODE:
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_EXTRANEOUS_DATA:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_JPEG_EOF:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL: return true;
        default: return false;
    }
}

void OnMessage(j_common_ptr cinfo, int level) {
    // Warnings (level -1) about the data refuse the picture without
    // decoding the rest of it: a scan padded because the file ran out is a
    // truncated picture, any other a damaged one.
    if (level >= 0 || !IsDataWarning(cinfo->err->msg_code)) return;
    Reader* r = Of(cinfo);
    if (cinfo->err->msg_code == JWRN_HIT_MARKER && r->ran_out) {
        r->data_missing = true;
    } else {
        char text[JMSG_LENGTH_MAX] = {};
        (*cinfo->err->format_message)(cinfo, text);
        r->message.Note(text);
    }
    std::longjmp(r->jump, 1);
}

void InitSource(j_decompress_ptr) {}

// Past the end: an end marker, so the decoder finishes what it has.
boolean FillInput(j_decompress_ptr cinfo) {
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    Of(reinterpret_cast<j_common_ptr>(cinfo))->ran_out = true;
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
        std::longjmp(Of(cinfo)->jump, 1);
    }
}

Reader::Reader(Bytes f) : file(f) {
    cinfo.err = jpeg_std_error(&errors);
    errors.error_exit = OnError;
    errors.emit_message = OnMessage;
    cinfo.client_data = this;  // kept by jpeg_create_decompress
    source.init_source = InitSource;
    source.fill_input_buffer = FillInput;
    source.skip_input_data = SkipInput;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = TermSource;
    source.next_input_byte = file.data();
    source.bytes_in_buffer = file.size();
    progress.progress_monitor = OnProgress;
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

bool IsInks(J_COLOR_SPACE space) { return space == JCS_CMYK || space == JCS_YCCK; }

// Grey, YCbCr and RGB are read, and CMYK and YCCK of four components.
bool CheckColourSpace(const jpeg_decompress_struct& cinfo, std::string& error) {
    const J_COLOR_SPACE space = cinfo.jpeg_color_space;
    if (space != JCS_GRAYSCALE && space != JCS_YCbCr && space != JCS_RGB && !IsInks(space)) {
        error = std::string("the JPEG is in an unsupported colour space (") +
                ColourSpaceName(space, cinfo.num_components) + ")";
        return false;
    }
    if (IsInks(space) && cinfo.num_components != 4) {
        error = std::string("the JPEG is in an unsupported colour space (") + ColourSpaceName(space, 0) + " with " +
                std::to_string(cinfo.num_components) + " components)";
        return false;
    }
    return true;
}

// Why libjpeg stopped, once it has jumped back.
std::string WhyItStopped(const Reader& r) {
    if (r.too_many_scans) return "the JPEG has more than " + std::to_string(kMaxScans) + " scans, which no picture needs";
    if (r.message.text.find("Unsupported JPEG data precision") != std::string::npos)
        return "the JPEG has " + std::to_string(r.cinfo.data_precision) + "-bit samples; only 8-bit JPEGs are read";
    if (r.data_missing) return TruncatedAfter("JPEG", r.file) + ", inside its image data";
    if (r.ran_out && !r.header_read) return TruncatedAfter("JPEG", r.file) + ", in its header";
    return "the JPEG is damaged (" + r.message.Or("libjpeg") + ")";
}

void Start(Reader& r) {
    jpeg_create_decompress(&r.cinfo);
    // Memory beyond the picture's own pixels is bounded too.
    r.cinfo.mem->max_memory_to_use = 1024L * 1024 * 1024;
    r.cinfo.src = &r.source;
    r.cinfo.progress = &r.progress;
    jpeg_save_markers(&r.cinfo, JPEG_APP0 + 1, 0xFFFF);
}

// The markers up to the first scan: the size against the limits, the
// colour space, the EXIF orientation.
bool ReadHeader(Reader& r, const PictureLimits& limits, std::string& error) {
    jpeg_decompress_struct& cinfo = r.cinfo;
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        error = "the JPEG has no picture in it";
        return false;
    }
    if (r.ran_out) {
        error = TruncatedAfter("JPEG", r.file) + ", in its header";
        return false;
    }
    r.header_read = true;
    if (!CheckSize("JPEG", cinfo.image_width, cinfo.image_height, limits, error)) return false;
    if (!CheckColourSpace(cinfo, error)) return false;
    r.cmyk = IsInks(cinfo.jpeg_color_space);
    r.orientation = ExifOrientation(&cinfo);
    return true;
}

// A progressive picture is complete once every coefficient of every
// component has had its last refinement.
bool RefinementsLeft(const jpeg_decompress_struct& cinfo) {
    if (!cinfo.progressive_mode || !cinfo.coef_bits) return false;
    for (int c = 0; c < cinfo.num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (cinfo.coef_bits[c][k] != 0) return true;
    return false;
}

// Every row into the reader's pixels, RGBA (inks for CMYK); refused when
// the file ended before the picture was complete.
bool ReadScans(Reader& r, std::string& error) {
    jpeg_decompress_struct& cinfo = r.cinfo;
    cinfo.out_color_space = r.cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    const size_t row_bytes = size_t(cinfo.output_width) * 4;
    r.pixels = std::make_unique<PixelBuffer>(row_bytes * cinfo.output_height, std::nothrow);
    if (!r.pixels->data()) {  // left through the jump, as libjpeg's own errors (see PixelBuffer)
        r.out_of_memory = true;
        std::longjmp(r.jump, 1);
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = r.pixels->data() + size_t(cinfo.output_scanline) * row_bytes;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    const bool complete = !r.data_missing && !(r.ran_out && RefinementsLeft(cinfo));
    jpeg_finish_decompress(&cinfo);
    if (!complete || r.data_missing) {
        error = TruncatedAfter("JPEG", r.file) + (r.data_missing ? ", inside its image data" : ", before its last scan");
        return false;
    }
    return true;
}

// The one frame libjpeg's errors jump back to. It keeps nothing of its own,
// and neither it nor a step it calls holds an object with a destructor
// while libjpeg runs: the jump skips nothing that needs undoing.
bool Decode(Reader& r, const PictureLimits& limits, std::string& error) {
    if (setjmp(r.jump)) {
        error = WhyItStopped(r);
        return false;
    }
    Start(r);
    return ReadHeader(r, limits, error) && ReadScans(r, error);
}

// Photoshop, the usual writer of CMYK JPEGs, marks them with an Adobe
// marker and stores the inks inverted (255 is no ink).
void InksToRgb(std::vector<uint8_t>& pixels, bool inverted) {
    for (size_t i = 0; i < pixels.size(); i += 4) {
        uint8_t* p = pixels.data() + i;
        int c = p[0], m = p[1], y = p[2], k = p[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        p[0] = uint8_t((c * k + 127) / 255);
        p[1] = uint8_t((m * k + 127) / 255);
        p[2] = uint8_t((y * k + 127) / 255);
        p[3] = 255;
    }
}

}  // namespace

bool ReadJpeg(Bytes file, const PictureLimits& limits, Picture& out, std::string& error) {
    Reader r(file);
    if (!Decode(r, limits, error)) {
        if (r.out_of_memory) throw std::bad_alloc();
        return false;
    }
    out.width = int(r.cinfo.output_width);
    out.height = int(r.cinfo.output_height);
    r.pixels->CopyTo(out.rgba);
    r.pixels.reset();
    if (r.cmyk) InksToRgb(out.rgba, r.cinfo.saw_Adobe_marker);
    TurnUpright(out, r.orientation);
    return true;
}

}  // namespace content::read
