// The window's pure parts: the screen as pixels and the partial-redraw
// scaler, the SDL key glue, the retrace clock, the window geometry, the
// choice of presentation, screenshots, and the signal guard and monotonic
// clock it shares with the recorder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <ostream>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "host/clock.h"
#include "host/scaler.h"
#include "host/signal_guard.h"
#include "file_tree.h"
#include "host/window/gpu.h"
#include "host/window/keys.h"
#include "host/window/pace.h"
#include "host/window/screenshot.h"
#include "reference_scaler.h"

namespace {

// ---------------------------------------------------------------------------
// FrameScaler: the same pixels as the reference scale, and only the changed
// parts written.

std::vector<uint8_t> reference(const std::vector<uint32_t>& src, int sw, int sh, int dw, int dh, host::Look look) {
    // Each source word becomes three bytes, since the reference scaler works on plain RGB. The
    // loop below runs over src.size() words, so src must hold no more than sw * sh of them or the
    // writes run past the end of rgb.
    std::vector<uint8_t> rgb(size_t(sw) * sh * 3), out(size_t(dw) * dh * 3);
    for (size_t i = 0; i < src.size(); ++i) {
        // The casts keep the low eight bits, so 0xFF102030 gives 0x10, 0x20, 0x30 and the top byte
        // is dropped.
        rgb[i * 3] = uint8_t(src[i] >> 16);
        rgb[i * 3 + 1] = uint8_t(src[i] >> 8);
        rgb[i * 3 + 2] = uint8_t(src[i]);
    }
    // A name before :: is looked up among namespaces, types and templates only, so this function
    // does not hide the namespace it shares its name with.
    reference::scale_rgb(rgb.data(), sw, sh, out.data(), dw, dh, look);
    return out;
}

// The target as a padded image: `pad` words behind each row must stay untouched.
struct Target {
    // The padding is counted in words, not bytes.
    int w, h, pad;
    std::vector<uint32_t> words;
    // The top byte is 0x12 while a drawn pixel must have 0xFF there, so the sentinel can never
    // pass for a correct pixel.
    static constexpr uint32_t kSentinel = 0x12345678;
    // The picture area starts as the sentinel too, so a pixel the first draw leaves out fails the
    // comparison with the reference.
    Target(int w_, int h_, int pad_) : w(w_), h(h_), pad(pad_), words(size_t(w_ + pad_) * h_, kSentinel) {}
    uint32_t* data() { return words.data(); }
    // The pitch is in bytes: a width of 960 with 3 words of padding gives 963 * 4 = 3852.
    int pitch() const { return (w + pad) * 4; }
    // x may run on to w + pad - 1, which is how the checks read the padding.
    uint32_t at(int x, int y) const { return words[size_t(y) * (w + pad) + x]; }
};

// Compares the whole picture with a fresh full reference scale, then checks the padding. The
// reference is computed from src alone, so pixels left stale by a partial redraw show up here. The
// fatal assertion leaves this helper only; the calling test goes on.
void expect_matches_reference(const Target& t, const std::vector<uint32_t>& src, int sw, int sh, host::Look look,
                              const std::string& what) {
    const std::vector<uint8_t> ref = reference(src, sw, sh, t.w, t.h, look);
    // Both loops stop after five wrong pixels, so a picture that is wrong throughout does not
    // flood the log.
    int wrong = 0;
    for (int y = 0; y < t.h && wrong < 5; ++y)
        for (int x = 0; x < t.w && wrong < 5; ++x) {
            const uint32_t p = t.at(x, y);
            const uint8_t* r = &ref[(size_t(y) * t.w + x) * 3];
            // The reference has no alpha, so the expected word gets an opaque top byte: 0x10,
            // 0x20, 0x30 become 0xFF102030.
            const uint32_t want = 0xFF000000u | uint32_t(r[0]) << 16 | uint32_t(r[1]) << 8 | r[2];
            if (p != want) {
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << std::hex << p << ", not "
                              << want;
                ++wrong;
            }
        }
    for (int y = 0; y < t.h; ++y)
        for (int x = t.w; x < t.w + t.pad; ++x)
            ASSERT_EQ(t.at(x, y), Target::kSentinel) << what << ": wrote past the row at (" << x << ", " << y << ")";
}

// Rectangles are half open: with x = 2 and w = 3 the columns 2, 3 and 4 are inside and 5 is not.
bool inside(const std::vector<host::PixelRect>& rects, int x, int y) {
    for (const host::PixelRect& r : rects)
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return true;
    return false;
}

struct ScaleCase {
    int sw, sh, dw, dh;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScaleCase. A parameter then prints as "320x200 to 960x720" instead of as raw bytes.
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh; }

// Each size in both looks, fed as an 8-bit frame with its palette (mode 13h)
// or as RGB (the text screen's form).
using ScalerParam = std::tuple<ScaleCase, host::Look, bool>;

class FrameScalerTest : public ::testing::TestWithParam<ScalerParam> {};

// The target is kept from one change to the next and never cleared before the last step, so after
// each change it is right only if the partial redraw wrote every pixel that had to change. A
// second scaler gets the same frames in the canvas's byte order and must agree on both the pixels
// and whether anything was drawn.
TEST_P(FrameScalerTest, PartialRedrawsEqualAWholeScaleAndReportEveryChangedPixel) {
    const auto [c, look, indexed] = GetParam();
    // The seed depends on the sizes alone, so a failure repeats from run to run, and both looks
    // and both input forms of a size see the same pictures.
    std::mt19937 rng(uint32_t(c.sw * 7919 + c.dw * 31 + c.dh));
    // Few colours, so that equal neighbours (and thus unblended cells) are common.
    host::Snapshot shot;
    shot.graphics = true;
    shot.width = c.sw;
    shot.height = c.sh;
    const uint8_t colors[6][3] = {{0, 0, 0}, {255, 255, 255}, {16, 32, 48}, {240, 128, 16}, {0, 255, 0}, {127, 127, 128}};
    // The six colours repeat through all 256 entries, but pixels use indices 0 to 5 only. Higher
    // entries can thus change without changing the picture.
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k) shot.palette[i * 3 + k] = colors[i % 6][k];
    auto pick = [&] { return uint8_t(rng() % 6); };
    shot.pixels.resize(size_t(c.sw) * c.sh);
    for (uint8_t& p : shot.pixels) p = pick();
    std::vector<uint32_t> src;

    host::FrameScaler scaler, canvas;
    scaler.configure(c.sw, c.sh, c.dw, c.dh, look);
    canvas.configure(c.sw, c.sh, c.dw, c.dh, look, host::PixelOrder::Rgba);
    // The look asked for is not always the look used: Vga at 720 rows must report Crisp, at 960
    // rows Vga.
    EXPECT_EQ(scaler.look(), host::look_for_height(look, c.dh));
    // Only the first target has padding, so its pitch differs from its width; the canvas is packed
    // tightly.
    Target t(c.dw, c.dh, 3), rgba(c.dw, c.dh, 0);
    std::vector<host::PixelRect> rects, canvas_rects;
    // The same picture with three bytes a pixel and no palette. It keeps its size here, and each
    // draw refills its pixels from shot.
    host::Snapshot rgb_shot;
    rgb_shot.width = c.sw;
    rgb_shot.height = c.sh;
    // A step changes only shot; this derives the expected words in src and the RGB form from it
    // before drawing. src is filled in both input forms, since the reference comparison needs it
    // either way.
    auto draw = [&] {
        host::snapshot_xrgb(shot, src);
        reference::snapshot_rgb(shot, rgb_shot.pixels);
        const host::Snapshot& in = indexed ? shot : rgb_shot;
        const bool drew = scaler.draw(in, t.data(), t.pitch(), rects);
        EXPECT_EQ(canvas.draw(in, rgba.data(), rgba.pitch(), canvas_rects), drew) << "the canvas";
        return drew;
    };
    // The canvas's bytes are red, green, blue, alpha: the same pixels.
    auto expect_canvas_matches = [&](const std::string& what) {
        // Read as bytes, not words, because the canvas's order is defined by position in memory,
        // whatever the byte order of the machine.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(rgba.words.data());
        for (int y = 0; y < c.dh; ++y)
            for (int x = 0; x < c.dw; ++x) {
                const uint32_t p = t.at(x, y);
                const uint8_t* b = bytes + (size_t(y) * c.dw + x) * 4;
                const uint8_t want[4] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255};
                // This returns from the lambda only, so the first wrong pixel ends this check and
                // not the test.
                ASSERT_TRUE(std::equal(want, want + 4, b)) << what << ": the canvas at (" << x << ", " << y << ")";
            }
    };
    ASSERT_TRUE(draw());
    expect_matches_reference(t, src, c.sw, c.sh, look, "first frame");
    expect_canvas_matches("first frame");

    struct Change {
        const char* what;
        int x0, y0, x1, y1;  // source rectangle, inclusive; none: the palette
    };
    // The changes add up: each one starts from the picture the one before it left. In the smallest
    // source, 23 rows high, the band covers rows 7 to 22 and so ends exactly on the last row; a
    // lower source would need a shorter band.
    const Change changes[] = {
        {"one pixel", c.sw / 2, c.sh / 2, c.sw / 2, c.sh / 2},
        {"top-left corner", 0, 0, 0, 0},
        {"bottom-right corner", c.sw - 1, c.sh - 1, c.sw - 1, c.sh - 1},
        {"a band of rows", 8, c.sh / 3, c.sw - 9, c.sh / 3 + 15},
        {"a column", c.sw - 2, 0, c.sw - 2, c.sh - 1},
        {"pixels moving right in two rows", 3, c.sh / 2, 4, c.sh / 2 + 1},
        {"a palette entry", -1, -1, -1, -1},
        {"everything", 0, 0, c.sw - 1, c.sh - 1},
    };
    for (const Change& ch : changes) {
        // The copy includes the padding, which is why it is indexed below with a row length of
        // c.dw + 3.
        const std::vector<uint32_t> before(t.words);
        if (ch.x0 < 0) {
            // Byte 12 is the red of entry 4, so that colour goes from 0, 255, 0 to 200, 255, 0
            // while no index in the picture changes. The scaler must therefore compare colours and
            // not just indices.
            shot.palette[4 * 3] = 200;  // colour 4 (and 10, 16, ...) keep their index, not their colour
            shot.palette[200 * 3] = 1;  // unused: a new palette, and elsewhere the same picture
        }
        // For the palette case y1 is -1, so the loop starting at 0 does not run and the pixels
        // stay as they are.
        for (int y = std::max(0, ch.y0); y <= ch.y1; ++y)
            for (int x = std::max(0, ch.x0); x <= ch.x1; ++x) {
                // Drawing again until the index differs makes sure that each pixel of the
                // rectangle changes. The six colours are distinct, also after the palette step, so
                // a new index means a new colour.
                uint8_t& p = shot.pixels[size_t(y) * c.sw + x];
                const uint8_t old = p;
                while (p == old) p = pick();
            }
        SCOPED_TRACE(ch.what);
        ASSERT_TRUE(draw());
        expect_matches_reference(t, src, c.sw, c.sh, look, ch.what);
        expect_canvas_matches(ch.what);
        for (int y = 0; y < c.dh; ++y)
            for (int x = 0; x < c.dw; ++x) {
                // Only pixels whose value changed must be covered. The rectangles may be larger
                // than needed, but a changed pixel outside them would stay old on a screen that is
                // updated by rectangles.
                if (t.at(x, y) == before[size_t(y) * (c.dw + 3) + x]) continue;
                ASSERT_TRUE(inside(rects, x, y)) << ch.what << ": (" << x << ", " << y << ") changed unreported";
            }
        // A rectangle reaching past the target would make whoever copies by it read or write out
        // of bounds.
        for (const host::PixelRect& r : rects) {
            EXPECT_GE(r.x, 0);
            EXPECT_GE(r.y, 0);
            EXPECT_LE(r.x + r.w, c.dw);
            EXPECT_LE(r.y + r.h, c.dh);
        }
    }

    // Nothing changed: nothing drawn, nothing to send.
    const std::vector<uint32_t> before(t.words);
    // shot has not been touched since the last draw. The rectangles of that draw must be emptied
    // as well, or a caller would send them again.
    EXPECT_FALSE(draw());
    EXPECT_TRUE(rects.empty());
    EXPECT_EQ(t.words, before);

    // After invalidate the whole target is written again, even unchanged.
    std::fill(t.words.begin(), t.words.end(), 0);
    // Both scalers must forget, because draw expects them to agree. Without this they would find
    // the frame unchanged and leave the zeroed target as it is.
    scaler.invalidate();
    canvas.invalidate();
    ASSERT_TRUE(draw());
    // The fill above zeroed the padding too, so the sentinel is put back before the helper looks
    // for it.
    for (int y = 0; y < t.h; ++y)
        for (int x = t.w; x < t.w + t.pad; ++x) t.words[size_t(y) * (t.w + t.pad) + x] = Target::kSentinel;
    expect_matches_reference(t, src, c.sw, c.sh, look, "after invalidate");
}

// A screen of bands of one colour each, as most of a text screen is, with a
// few rows of mixed pixels and a single pixel in a band: the rows of one
// colour are filled, not blended, and must come out as the reference does,
// between two bands of different colours and in the VGA look's dim rows too.
TEST_P(FrameScalerTest, RowsOfOneColourEqualAWholeScale) {
    const auto [c, look, indexed] = GetParam();
    host::Snapshot shot;
    shot.graphics = true;
    shot.width = c.sw;
    shot.height = c.sh;
    const uint8_t colors[4][3] = {{0, 0, 170}, {0, 0, 0}, {170, 170, 170}, {255, 85, 85}};
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k) shot.palette[i * 3 + k] = colors[i % 4][k];
    shot.pixels.resize(size_t(c.sw) * c.sh);
    for (int y = 0; y < c.sh; ++y)
        for (int x = 0; x < c.sw; ++x)
            shot.pixels[size_t(y) * c.sw + x] = uint8_t(y % 7 == 3 ? (x / 3) % 4 : (y / 5) % 4);
    shot.pixels[size_t(c.sh / 2) * c.sw + c.sw - 1] = 3;
    std::vector<uint32_t> src;
    host::snapshot_xrgb(shot, src);
    host::Snapshot rgb_shot;
    rgb_shot.width = c.sw;
    rgb_shot.height = c.sh;
    reference::snapshot_rgb(shot, rgb_shot.pixels);
    host::FrameScaler scaler;
    scaler.configure(c.sw, c.sh, c.dw, c.dh, look);
    Target t(c.dw, c.dh, 3);
    std::vector<host::PixelRect> rects;
    ASSERT_TRUE(scaler.draw(indexed ? shot : rgb_shot, t.data(), t.pitch(), rects));
    expect_matches_reference(t, src, c.sw, c.sh, look, "bands");
}

// Eleven sizes, two looks and two input forms make 44 tests. Five of the targets have 800 rows or
// more and get the real Vga look; the other six show that asking for it there gives the crisp
// picture.
INSTANTIATE_TEST_SUITE_P(Sizes, FrameScalerTest,
                         ::testing::Combine(
                             ::testing::Values(ScaleCase{320, 200, 960, 720},    // the default window
                                               ScaleCase{320, 200, 1440, 1080},  // fullscreen on 1080p
                                               ScaleCase{320, 200, 1280, 960},   // scale 4
                                               ScaleCase{320, 200, 1000, 750},   // a resized window
                                               ScaleCase{320, 200, 1067, 800},   // the VGA look's least height
                                               ScaleCase{320, 200, 320, 240},    // scale 1
                                               ScaleCase{320, 200, 640, 400},    // square pixels, exact
                                               ScaleCase{720, 400, 960, 720},    // text mode
                                               ScaleCase{720, 400, 1280, 960},   // text mode, tall
                                               ScaleCase{37, 23, 101, 67},       // odd sizes both ways
                                               ScaleCase{37, 23, 41, 901}),
                             ::testing::Values(host::Look::Crisp, host::Look::Vga), ::testing::Bool()));

// ---------------------------------------------------------------------------
// The VGA look: 200 lines scanned twice, each scanline a bright core over a
// soft dark gap; below 800 rows the crisp look stands in.

TEST(VgaLook, EveryLineIsTwoScanlinesOfCoreAndGap) {
    // 800 rows: four a line, core, gap, core, gap.
    const std::vector<host::RowTap> t = host::row_taps(200, 800, host::Look::Vga);
    for (int j = 0; j < 800; ++j) {
        const host::RowTap& r = t[size_t(j)];
        ASSERT_EQ(r.a, j / 4) << j;
        // A total above 256 would scale a full-white channel past 255.
        ASSERT_LE(r.wa + r.wb, 256) << j;
        if (j % 2 == 0)
            EXPECT_GE(r.wa + r.wb, 250) << "the core of row " << j;
        else
            EXPECT_LE(r.wa + r.wb, 160) << "the gap of row " << j;
        if (j % 2 == 1) {
            EXPECT_GE(r.wa + r.wb, 60) << "a soft gap, not a black one, at row " << j;
        }
    }
    // Taller: every line still shows bright cores and dark gaps, whatever
    // the rows per scanline.
    for (int rows : {960, 1080, 1200, 1600}) {
        // These heights do not all give a whole number of rows per scanline, so the test looks for
        // one bright and one dark row in each line instead of a fixed pattern, with looser limits
        // than at 800 rows.
        const std::vector<host::RowTap> u = host::row_taps(200, rows, host::Look::Vga);
        for (int line = 0; line < 200; ++line) {
            int lo = 256, hi = 0;
            for (int j = line * rows / 200; j < (line + 1) * rows / 200; ++j) {
                lo = std::min(lo, u[size_t(j)].wa + u[size_t(j)].wb);
                hi = std::max(hi, u[size_t(j)].wa + u[size_t(j)].wb);
            }
            EXPECT_GE(hi, 230) << rows << " rows, line " << line;
            EXPECT_LE(lo, 180) << rows << " rows, line " << line;
        }
    }
    // Below 800 rows: crisp, weights that add up to one.
    const std::vector<host::RowTap> c = host::row_taps(200, 720, host::Look::Vga);
    // 256 stands for one, so the crisp rows keep the full brightness of the source.
    for (const host::RowTap& r : c) EXPECT_EQ(r.wa + r.wb, 256);
    EXPECT_EQ(host::look_for_height(host::Look::Vga, 799), host::Look::Crisp);
    EXPECT_EQ(host::look_for_height(host::Look::Vga, 800), host::Look::Vga);
    EXPECT_EQ(host::parse_look("vga"), host::Look::Vga);
    EXPECT_EQ(host::parse_look("crisp"), host::Look::Crisp);
    // An unknown name gives an empty result rather than a default look, which lets a caller report
    // it.
    EXPECT_FALSE(host::parse_look("crt"));
}

// The rows the scalers draw are the ones the reference works out on its own,
// crisp and VGA, at the sizes the window, the recorder and the page meet.
TEST(RowWeights, TheScalersRowsAreTheReferencesOwn) {
    const struct {
        int from, to;
    } sizes[] = {{200, 200}, {200, 240}, {200, 480}, {200, 600}, {200, 720}, {200, 799}, {200, 800},
                 {200, 900}, {200, 960}, {200, 1080}, {200, 1200}, {200, 1440}, {200, 2160}, {400, 720},
                 {400, 800}, {400, 1080}, {23, 67}, {23, 901}, {240, 1000}};
    for (const auto& size : sizes) {
        for (host::Look look : {host::Look::Crisp, host::Look::Vga}) {
            const std::vector<host::RowTap> real = host::row_taps(size.from, size.to, look);
            const std::vector<reference::RowWeights> own = reference::row_weights(size.from, size.to, look);
            ASSERT_EQ(real.size(), own.size());
            for (size_t j = 0; j < real.size(); ++j) {
                const reference::RowWeights got{real[j].a, real[j].b, real[j].wa, real[j].wb};
                ASSERT_EQ(got, own[j]) << size.from << " to " << size.to << " rows, " << host::look_name(look)
                                       << ", row " << j << ": " << got.a << "," << got.b << " " << got.wa << "+"
                                       << got.wb << " for " << own[j].wa << "+" << own[j].wb;
            }
        }
    }
}

// The VGA look's weights, worked out by hand. At 800 rows each scanline is
// two rows: the upper half of a scanline holds the core (full within 0.2 of
// it, 0.95 at its ends), 255/256 on average; the lower half falls to the
// gap and back, 0.2 + 0.4 * (1 - 0.5 / pi / (5/6)) = 0.5236 of full: 134.
// At 1200 rows, three a scanline: 255, 212, 116.
TEST(VgaLook, TheWeightsOfAScanlineArePinned) {
    const std::vector<host::RowTap> eight = host::row_taps(200, 800, host::Look::Vga);
    for (int j = 0; j < 800; ++j) {
        const host::RowTap& r = eight[size_t(j)];
        ASSERT_EQ(r.a, j / 4) << j;
        ASSERT_EQ(r.wb, 0) << j;
        ASSERT_EQ(r.wa, j % 2 ? 134 : 255) << j;
    }
    const std::vector<host::RowTap> twelve = host::row_taps(200, 1200, host::Look::Vga);
    constexpr int kThirds[] = {255, 212, 116};
    for (int j = 0; j < 1200; ++j) {
        ASSERT_EQ(twelve[size_t(j)].a, j / 6) << j;
        ASSERT_EQ(twelve[size_t(j)].wa, kThirds[j % 3]) << j;
    }
    // A text screen of 400 lines, scanned once: 800 rows make the same pair.
    const std::vector<host::RowTap> text = host::row_taps(400, 800, host::Look::Vga);
    for (int j = 0; j < 800; ++j) ASSERT_EQ(text[size_t(j)].wa, j % 2 ? 134 : 255) << j;
}

// ---------------------------------------------------------------------------
// ScreenPixels: the screen as words from frame to frame, and what changed.

host::Snapshot small_screen() {
    // Two lit pixels in one row with unlit ones between them let the cases tell a changed span
    // from a count of changed pixels.
    host::Snapshot s;
    s.graphics = true;
    s.width = 6;
    s.height = 4;
    s.pixels.assign(24, 0);
    s.pixels[2 * 6 + 1] = s.pixels[2 * 6 + 4] = 1;  // row 2 has colour 1 at columns 1 and 4
    s.palette[3] = 0xFF;                             // colour 1 red, every other black
    return s;
}

// Leaves graphics unset, so the copy is taken as RGB and its palette plays no part.
host::Snapshot as_rgb(const host::Snapshot& s) {
    host::Snapshot t;
    t.width = s.width;
    t.height = s.height;
    reference::snapshot_rgb(s, t.pixels);
    return t;
}

// Each case takes one screen, then a changed copy, and compares the reported rows and columns. It
// runs once with palette indices and once as RGB with the same expectations, because a change
// means a different final colour, not a different index or palette.
TEST(ScreenPixels, TellsTheRowsAndColumnsThatChanged) {
    struct Span {
        int first, last;
    };
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(host::Snapshot&);
        std::vector<Span> rows;  // per row; {0, -1}: none
        // The rows form a half-open range. With no change both ends equal the height, 4, so the
        // range is empty and take must return false.
        int first_row, end_row;
    };
    const Span none{0, -1};
    const Case cases[] = {
        {"nothing", [](host::Snapshot&) {}, {none, none, none, none}, 4, 4},
        {"one pixel", [](host::Snapshot& s) { s.pixels[1 * 6 + 2] = 1; }, {none, {2, 2}, none, none}, 1, 2},
        {"two corners",
         [](host::Snapshot& s) {
             // Pixel 0 is row 0, column 0 and pixel 23 is row 3, column 5. The range still spans
             // rows 0 to 3, while the two rows between report no columns.
             s.pixels[0] = 1;
             s.pixels[23] = 1;
         },
         {{0, 0}, none, none, {5, 5}}, 0, 4},
        {"a palette entry no pixel uses", [](host::Snapshot& s) { s.palette[255 * 3] = 9; }, {none, none, none, none}, 4, 4},
        {"the colour of two pixels", [](host::Snapshot& s) { s.palette[4] = 0x80; }, {none, none, {1, 4}, none}, 2, 3},
        {"a pixel and the palette at once",
         [](host::Snapshot& s) {
             // Byte 4 is the green of colour 1, so both pixels of row 2 change. The span 1 to 4
             // takes in the unchanged columns 2 and 3, since a row reports one span only.
             s.palette[4] = 0x80;
             s.pixels[5] = 1;
         },
         {{5, 5}, none, {1, 4}, none}, 0, 3},
    };
    for (bool text : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (text ? " (as RGB)" : ""));
            host::Snapshot before = small_screen(), after = small_screen();
            c.change(after);
            if (text) {
                before = as_rgb(before);
                after = as_rgb(after);
            }
            host::ScreenPixels pixels;
            // The first take only sets the state that the second is compared with; its own report
            // is not checked here.
            ASSERT_TRUE(pixels.take(before));
            EXPECT_EQ(pixels.take(after), c.end_row > c.first_row);
            EXPECT_EQ(pixels.first_changed_row(), c.first_row);
            EXPECT_EQ(pixels.end_changed_row(), c.end_row);
            for (int y = 0; y < 4; ++y) {
                EXPECT_EQ(pixels.changed(y).first, c.rows[size_t(y)].first) << "row " << y;
                EXPECT_EQ(pixels.changed(y).last, c.rows[size_t(y)].last) << "row " << y;
            }
            std::vector<uint32_t> want;
            host::snapshot_xrgb(after, want);
            // The words must hold the whole new screen, including the parts that did not change.
            EXPECT_TRUE(std::equal(want.begin(), want.end(), pixels.data()));
        }
    }
}

TEST(ScreenPixels, AFirstFrameANewSizeOrAForgetChangesEverything) {
    host::ScreenPixels pixels;
    const host::Snapshot g = small_screen();
    auto expect_all = [&](const char* what) {
        EXPECT_EQ(pixels.first_changed_row(), 0) << what;
        EXPECT_EQ(pixels.end_changed_row(), pixels.height()) << what;
        for (int y = 0; y < pixels.height(); ++y) {
            EXPECT_EQ(pixels.changed(y).first, 0) << what << ", row " << y;
            EXPECT_EQ(pixels.changed(y).last, pixels.width() - 1) << what << ", row " << y;
        }
    };
    ASSERT_TRUE(pixels.take(g));
    expect_all("the first frame");
    // 8 x 3 is 24 pixels, as many as 6 x 4, so the buffer is the same and only the shape tells the
    // two screens apart. A check on the buffer's size alone would miss it.
    host::Snapshot wide = small_screen();
    wide.width = 8;
    wide.height = 3;
    ASSERT_TRUE(pixels.take(wide));
    EXPECT_EQ(pixels.width(), 8);
    EXPECT_EQ(pixels.height(), 3);
    expect_all("a new size");
    // Shows that the same screen is no change, so the full report after the forget below comes
    // from the forget.
    EXPECT_FALSE(pixels.take(wide));
    pixels.forget();
    ASSERT_TRUE(pixels.take(wide));
    expect_all("after a forget");
    // From mode 13h to the same picture as RGB: the same words, nothing new.
    EXPECT_FALSE(pixels.take(as_rgb(wide)));
}

// Mode 13h through its palette, text from its RGB: as 0xFFrrggbb words
// (snapshot_xrgb, ScreenPixels) and as a canvas's red, green, blue, alpha.
TEST(ScreenPixels, TheScreenAsWordsInEitherOrder) {
    // Index 5 reads palette bytes 15 to 17 and index 255 reads 765 to 767, the last entry, so the
    // far end of the palette is covered too.
    host::Snapshot g;
    g.graphics = true;
    g.width = 2;
    g.height = 1;
    g.pixels = {5, 255};
    g.palette[15] = 0x10;
    g.palette[16] = 0x20;
    g.palette[17] = 0x30;
    g.palette[765] = 0xFF;
    host::Snapshot t;
    t.width = 2;
    t.height = 1;
    t.pixels = {1, 2, 3, 250, 251, 252};
    struct Case {
        // The cases point at g and t, so both must live as long as the table.
        const host::Snapshot* in;
        std::vector<uint32_t> xrgb;
        std::vector<uint8_t> rgba;
    };
    const Case cases[] = {
        {&g, {0xFF102030, 0xFFFF0000}, {0x10, 0x20, 0x30, 255, 0xFF, 0, 0, 255}},
        {&t, {0xFF010203, 0xFFFAFBFC}, {1, 2, 3, 255, 250, 251, 252, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in->graphics ? "mode 13h" : "text");
        std::vector<uint32_t> out;
        host::snapshot_xrgb(*c.in, out);
        EXPECT_EQ(out, c.xrgb);
        host::ScreenPixels xrgb(host::PixelOrder::Xrgb), rgba(host::PixelOrder::Rgba);
        ASSERT_TRUE(xrgb.take(*c.in));
        ASSERT_TRUE(rgba.take(*c.in));
        EXPECT_EQ(std::vector<uint32_t>(xrgb.data(), xrgb.data() + 2), c.xrgb);
        // Two pixels make eight bytes, read in memory order so that the check holds on any byte
        // order.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(rgba.data());
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), c.rgba);
    }
}

// ---------------------------------------------------------------------------
// The window's keys: SDL's modifier state in the key table's bits.

TEST(WindowKeys, SdlModifiersBecomeTheTablesBits) {
    // Left and right keys fold into one bit, and modifiers without a bit in the table are dropped.
    EXPECT_EQ(host::sdl_modifiers(KMOD_NONE), 0);
    EXPECT_EQ(host::sdl_modifiers(KMOD_RSHIFT), host::kModShift);
    EXPECT_EQ(host::sdl_modifiers(KMOD_LCTRL | KMOD_RALT), host::kModCtrl | host::kModAlt);
    EXPECT_EQ(host::sdl_modifiers(KMOD_CAPS | KMOD_NUM | KMOD_LSHIFT), host::kModCaps | host::kModNum | host::kModShift);
    EXPECT_EQ(host::sdl_modifiers(KMOD_GUI | KMOD_MODE), 0);  // keys the PC has not
    // Runs the whole path of a key press: SDL scancode to table key, SDL modifiers to table bits,
    // then both to a character and a scan code.
    const host::KeyPress a = host::classify_key(host::sdl_key(SDL_SCANCODE_A), host::sdl_modifiers(KMOD_LSHIFT));
    EXPECT_EQ(a.character, 'A');
    EXPECT_EQ(a.scan, 0x1E);
}

// ---------------------------------------------------------------------------
// The retrace clock.

constexpr double kHz = 25175000.0 / 359200.0;
constexpr int64_t kStart = 5000000000;  // any monotonic time

TEST(RetraceClock, FramesAreDueOnePeriodApartWithoutDrift) {
    host::RetraceClock clock(kHz);
    EXPECT_EQ(clock.due(1, kStart), kStart);  // the first frame is due when it comes
    // Asking 10 ns after the start does not move the due time: only the first frame takes its time
    // from the call, later ones from the grid it set.
    EXPECT_EQ(clock.due(2, kStart + 10), kStart + clock.period_ns());
    // Frame 71 lies 70 periods after frame 1, about 0.9988 s. The frames between are never asked
    // for, so the result cannot depend on them.
    EXPECT_NEAR(double(clock.due(71, kStart + 1)), double(kStart) + 70 * 1e9 / kHz, 1.0);
    // A quarter of an hour later the frame is still due to the nanosecond:
    // times come from the frame number, not from adding periods up.
    const uint32_t frame = 1 + 63078;
    // 63078 periods are about 900 s, and the call comes roughly a second early. Adding up a period
    // rounded to whole nanoseconds could be off by as much as 0.5 ns a frame, some 31 microseconds
    // by now, against the 1 ns allowed.
    EXPECT_NEAR(double(clock.due(frame, kStart + 899000000000)), double(kStart) + 63078 * 1e9 / kHz, 1.0);
}

TEST(RetraceClock, LatenessIsCountedOverOneMillisecond) {
    struct Case {
        int64_t late_ns;
        uint64_t counted;
    };
    // The limit itself is not late: 1000000 ns counts nothing and 1000001 ns counts one frame.
    for (const Case c : {Case{0, 0}, Case{400000, 0}, Case{1000000, 0}, Case{1000001, 1}, Case{3000000, 1}}) {
        host::RetraceClock clock(kHz);
        // Frame 1 is shown exactly on time, which sets the grid and adds no lateness of its own.
        clock.shown(1, clock.due(1, kStart), kStart);
        const int64_t due = clock.due(2, kStart + clock.period_ns() + c.late_ns);
        clock.shown(2, due, kStart + clock.period_ns() + c.late_ns);
        EXPECT_EQ(clock.stats().frames, 2u);
        EXPECT_EQ(clock.stats().late, c.counted) << c.late_ns;
        // The worst lateness is kept below the limit as well: 400000 ns is not counted as late but
        // is still recorded, with frame 2 as its frame.
        EXPECT_EQ(clock.stats().worst_late_ns, c.late_ns);
        EXPECT_EQ(clock.stats().worst_frame, c.late_ns > 0 ? 2u : 0u);
    }
}

TEST(RetraceClock, FarBehindItStartsAnewInsteadOfRushing) {
    host::RetraceClock clock(kHz);
    const int64_t p = clock.period_ns();
    clock.shown(1, clock.due(1, kStart), kStart);
    // A little behind: the frame is shown at once and the next one is still
    // due on the old grid, so the show catches up.
    EXPECT_EQ(clock.due(2, kStart + p + 2 * p), kStart + p);
    // Frame 3 is asked for one period after its due time and keeps its old place, so being two or
    // three frames behind does not move the grid.
    EXPECT_EQ(clock.due(3, kStart + 3 * p), kStart + 2 * p);
    EXPECT_EQ(clock.stats().resyncs, 0u);
    // Ten frames behind: this one is late, the next is due a period after it.
    const int64_t stall = kStart + 3 * p + 10 * p;
    // The due time stays the old one although the call comes ten periods later, so shown can still
    // measure how late the frame was.
    const int64_t due4 = clock.due(4, stall);
    EXPECT_EQ(due4, kStart + 3 * p);
    clock.shown(4, due4, stall);
    EXPECT_EQ(clock.stats().resyncs, 1u);
    EXPECT_EQ(clock.stats().late, 1u);
    // The new grid starts at the time frame 4 was shown, not at this call, so the extra 100 ns do
    // not matter. On the old grid frames 5 to 13 would be overdue and rush out together.
    EXPECT_EQ(clock.due(5, stall + 100), stall + p);
}

TEST(RetraceClock, AfterAWaitForAKeyTheNextFrameIsDueWhenItComes) {
    host::RetraceClock clock(kHz);
    clock.due(1, kStart);
    // After a restart the next frame sets the grid again, whatever its number. The five seconds of
    // waiting are then neither lateness nor a resync.
    clock.restart();
    EXPECT_EQ(clock.due(2, kStart + 5000000000), kStart + 5000000000);
    EXPECT_EQ(clock.stats().resyncs, 0u);
}

// A display refreshing at 59.94 Hz where SDL says 60: presentation that
// waits returns at the refreshes, and the clock follows them, not its 60 Hz.
TEST(RetraceClock, LocksToARefreshThatPresentationWaitsFor) {
    // The real refresh is about 16683 ns longer than the nominal 60 Hz period. A clock keeping its
    // own time would leave the 100000 ns allowed after about six frames, and 600 frames would put
    // it nearly 10 ms off.
    host::RetraceClock clock(60.0);
    const int64_t lead = host::RetraceClock::kRefreshLeadNs;
    const int64_t refresh = 16683350;  // 59.94 Hz
    int64_t vblank = kStart + refresh;
    int64_t now = kStart;
    for (uint32_t frame = 1; frame <= 600; ++frame) {
        const int64_t due = clock.due(frame, now);
        // Frame 1 is due when it comes, because no refresh has been seen yet.
        if (frame > 1) {
            // Woken just ahead of its refresh (the nominal 60 Hz period is
            // used only from one refresh to the next, so nothing adds up).
            EXPECT_NEAR(double(due), double(vblank - lead), 100000.0) << frame;
        }
        // Presentation starts at the due time, or at once if the program was ready only after it.
        const int64_t start = std::max(due, now);
        // Gives the clock the start and the end of the presentation; the end falls on the refresh
        // and is what the next due time must follow.
        clock.refresh_presented(frame, start, vblank);
        EXPECT_TRUE(clock.locked_to_refresh()) << frame;
        now = vblank + 50000;  // the program draws the next frame
        vblank += refresh;
    }
}

// Slow presentation that does not wait for a refresh (software rendering):
// after a few frames the clock no longer locks and keeps its own 60 Hz.
TEST(RetraceClock, DoesNotLockToPresentationThatIsMerelySlow) {
    host::RetraceClock clock(60.0);
    const int64_t p = clock.period_ns();
    const int64_t cost = 3500000;
    int64_t now = kStart;
    for (uint32_t frame = 1; frame <= 20; ++frame) {
        const int64_t due = clock.due(frame, now);
        const int64_t start = std::max(due, now);
        // Here the end is always 3.5 ms after the start, so it moves with the program instead of
        // keeping a rhythm of its own, which is what sets it apart from a wait for the refresh.
        clock.refresh_presented(frame, start, start + cost);
        now = start + cost + 50000;
    }
    // The lock may hold during the first frames; it must be gone by the twentieth.
    EXPECT_FALSE(clock.locked_to_refresh());
    // Unlocked, frames are due on the 60 Hz grid again, one period apart.
    const int64_t d21 = clock.due(21, now);
    const int64_t d22 = clock.due(22, now);
    EXPECT_EQ(d22 - d21, p);
    // One more presentation of the same kind must not bring the lock back.
    clock.refresh_presented(21, d21, d21 + cost);
    EXPECT_FALSE(clock.locked_to_refresh());
}

// ---------------------------------------------------------------------------
// How the picture reaches the screen.

int g_probes = 0;
// The comma operator counts the call and then gives the answer. The count is a global because a
// plain function pointer carries no state.
bool card() { return ++g_probes, true; }
bool no_card() { return ++g_probes, false; }

TEST(Presentation, TheOptionThenZorvexPresentThenALookForACard) {
    using host::Present;
    struct Case {
        Present asked;
        const char* env;
        bool (*probe)();
        Present how;
        bool forced;
        int probes;
    };
    // An explicit option decides alone. With Auto the variable decides, and the probe runs only
    // when the variable is unset, empty or "auto". A GPU that was named, not found by the probe,
    // is marked as forced and never probed for.
    const Case cases[] = {
        {Present::Auto, nullptr, card, Present::Gpu, false, 1},
        {Present::Auto, nullptr, no_card, Present::Software, false, 1},
        {Present::Auto, "", no_card, Present::Software, false, 1},
        {Present::Auto, "auto", card, Present::Gpu, false, 1},
        {Present::Auto, "gpu", no_card, Present::Gpu, true, 0},
        {Present::Auto, "software", card, Present::Software, false, 0},
        {Present::Auto, "surface", card, Present::Software, false, 0},
        {Present::Gpu, nullptr, no_card, Present::Gpu, true, 0},
        {Present::Gpu, "software", no_card, Present::Gpu, true, 0},    // the option wins
        {Present::Software, "gpu", card, Present::Software, false, 0},
        {Present::Software, "bogus", card, Present::Software, false, 0},  // not read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("asked ") + std::to_string(int(c.asked)) + ", ZORVEX_PRESENT " +
                     (c.env ? c.env : "unset"));
        // Reset for each case, so the count shows whether this choice called the probe.
        g_probes = 0;
        std::string error;
        const auto p = host::choose_presentation(c.asked, c.env, c.probe, error);
        ASSERT_TRUE(p) << error;
        EXPECT_EQ(p->how, c.how);
        EXPECT_EQ(p->gpu_forced, c.forced);
        EXPECT_EQ(g_probes, c.probes);
    }
    std::string error;
    // The same kind of unknown value passes in the table when the option is Software, because the
    // variable is then not read; with Auto it is an error, and the message quotes it.
    EXPECT_FALSE(host::choose_presentation(Present::Auto, "opengl", card, error));
    EXPECT_EQ(error, "ZORVEX_PRESENT wants auto, gpu or software, not 'opengl'");
}

class Folder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the name it chose over the six X's, so it needs a buffer it may change;
        // the name is read back from there.
        std::string pattern = ::testing::TempDir() + "zorvex-window-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { testing_support::remove_tree(dir_); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // The stream is a temporary, so the file is closed and complete when the statement ends. An
    // existing file is overwritten.
    void touch(const std::string& name, const std::string& text = {}) const { std::ofstream(path(name)) << text; }
    // A missing file reads as an empty string, just like an empty one.
    std::string contents(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string dir_;
};

using GraphicsCard = Folder;

TEST_F(GraphicsCard, ARenderNodeAndNoAskForSoftware) {
    // The entries are empty plain files, so the answer here rests on names in the folder, not on
    // real devices.
    touch("card0");
    EXPECT_FALSE(host::graphics_card_may_exist(nullptr, nullptr, dir_)) << "a card without a render node";
    EXPECT_FALSE(host::graphics_card_may_exist(nullptr, nullptr, path("none"))) << "no folder";
    touch("renderD128");
    struct Case {
        const char* libgl_always_software;
        const char* gallium_driver;
        bool want;
    };
    // An empty value and "0" do not count as asking for software, and a driver name matters only
    // if it is one of the software ones. The render node is there in all cases, so each false
    // comes from the variables.
    const Case cases[] = {
        {nullptr, nullptr, true},  {"", "", true},          {"0", nullptr, true},
        {"1", nullptr, false},     {"true", nullptr, false}, {nullptr, "llvmpipe", false},
        {nullptr, "softpipe", false}, {nullptr, "swrast", false}, {nullptr, "iris", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::graphics_card_may_exist(c.libgl_always_software, c.gallium_driver, dir_), c.want)
            << (c.libgl_always_software ? c.libgl_always_software : "-") << " "
            << (c.gallium_driver ? c.gallium_driver : "-");
}

// ---------------------------------------------------------------------------
// Screenshots.

using Screenshots = Folder;

host::Snapshot mode_13h_screen(uint8_t colour) {
    host::Snapshot g;
    g.graphics = true;
    g.width = 320;
    g.height = 200;
    // 320 * 200 = 64000 pixels, one index each.
    g.pixels.assign(64000, colour);
    return g;
}

TEST_F(Screenshots, EachUnderTheNextFreeNameNeverOverAnEarlierOne) {
    const host::Snapshot g = mode_13h_screen(7);
    host::Snapshot t;
    t.width = host::kTextPixelWidth;
    t.height = host::kTextPixelHeight;
    t.pixels.assign(size_t(t.width) * t.height * 3, 9);
    // Taking number 2 beforehand makes the second screenshot skip from 1 to 3.
    touch("zorvex-0002.png", "an earlier one");
    host::Screenshots shots(dir_);
    std::ostringstream err;
    EXPECT_EQ(shots.save(g, err), host::ShotResult::Written);
    EXPECT_EQ(shots.save(t, err), host::ShotResult::Written);
    EXPECT_EQ(err.str(), "zorvex: screenshot " + path("zorvex-0001.png") + " (320x200, mode 13h)\n" +
                             "zorvex: screenshot " + path("zorvex-0003.png") + " (720x400, text mode)\n");
    EXPECT_EQ(contents("zorvex-0002.png"), "an earlier one");
    const std::vector<uint8_t> png_g = host::snapshot_png(g), png_t = host::snapshot_png(t);
    EXPECT_EQ(contents("zorvex-0001.png"), std::string(png_g.begin(), png_g.end()));
    EXPECT_EQ(contents("zorvex-0003.png"), std::string(png_t.begin(), png_t.end()));
    // A name taken after the start is skipped as well.
    touch("zorvex-0004.png");
    // Number 4 appeared after shots was made, so the free name has to be looked for at each save,
    // not just once at the start.
    EXPECT_EQ(shots.save(g, err), host::ShotResult::Written);
    EXPECT_EQ(testing_support::list_names(dir_),
              (std::vector<std::string>{"zorvex-0001.png", "zorvex-0002.png", "zorvex-0003.png", "zorvex-0004.png",
                                        "zorvex-0005.png"}));
}

TEST_F(Screenshots, AFolderThatCannotTakeOneSaysSoInOneLine) {
    // This folder is never created, and the last check shows that a failed save does not create it
    // either.
    host::Screenshots shots(path("gone"));
    std::ostringstream err;
    EXPECT_EQ(shots.save(mode_13h_screen(1), err), host::ShotResult::WriteFailed);
    EXPECT_EQ(err.str(), "zorvex: cannot write a screenshot here: No such file or directory\n");
    EXPECT_TRUE(testing_support::list_names(dir_).empty());
}

// ---------------------------------------------------------------------------
// The signal guard and the monotonic clock.

volatile std::sig_atomic_t g_outer = 0;
// sig_atomic_t is the type a signal handler may write while the interrupted code reads it.
extern "C" void outer_handler(int) { g_outer = g_outer + 1; }

TEST(SignalGuard, CountsItsSignalsIgnoresOthersAndRestoresWhatWasThere) {
    struct sigaction outer {}, saved_int {}, saved_pipe {};
    outer.sa_handler = outer_handler;
    sigemptyset(&outer.sa_mask);
    // Puts a known handler in place first, so that the end of the test can tell a true restore
    // from a reset to the default. The handlers found here are saved and put back at the end,
    // since they belong to the whole process.
    ASSERT_EQ(sigaction(SIGINT, &outer, &saved_int), 0);
    ASSERT_EQ(sigaction(SIGPIPE, &outer, &saved_pipe), 0);
    g_outer = 0;
    for (int round = 0; round < 2; ++round) {  // a later guard counts from zero again
        // The guard lives for one round; its destructor must bring outer_handler back before the
        // next round or the checks after the loop.
        host::SignalGuard guard({SIGINT, SIGTERM}, {SIGPIPE});
        EXPECT_EQ(host::signals_caught(), 0);
        EXPECT_EQ(host::first_signal_ns(), 0);
        const int64_t before = host::monotonic_ns();
        // raise returns only after the handler has run, so the count and the time can be read at
        // once, and the time must lie between the two clock readings.
        std::raise(SIGINT);
        const int64_t first = host::first_signal_ns();
        EXPECT_EQ(host::signals_caught(), 1);
        EXPECT_GE(first, before);
        EXPECT_LE(first, host::monotonic_ns());
        std::raise(SIGTERM);
        std::raise(SIGPIPE);  // ignored: neither counted nor fatal
        EXPECT_EQ(host::signals_caught(), 2);
        EXPECT_EQ(host::first_signal_ns(), first) << "the time is the first signal's";
        // The count stood at 2 and stops at 100 although 200 more signals arrive.
        for (int i = 0; i < 200; ++i) std::raise(SIGINT);
        EXPECT_EQ(host::signals_caught(), 100);
        // SIGHUP is not among the first guard's signals, so it is the second guard itself that is
        // refused while the first one lives.
        EXPECT_THROW(host::SignalGuard({SIGHUP}), std::logic_error);
    }
    // The outer handler must not have run while a guard was in place, for the counted signals or
    // the ignored one.
    EXPECT_EQ(g_outer, 0);
    std::raise(SIGINT);
    std::raise(SIGPIPE);
    EXPECT_EQ(g_outer, 2) << "the handlers from before the guard are back";
    sigaction(SIGINT, &saved_int, nullptr);
    sigaction(SIGPIPE, &saved_pipe, nullptr);
}

TEST(SignalGuard, ARunIsStoppedByEachStopSignalAndNotByAClosedPipe) {
    // Each would otherwise end the process, which is the fault it shows.
    host::SignalGuard guard = host::SignalGuard::stopping_run();
    int counted = 0;
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2}) {
        SCOPED_TRACE(strsignal(s));
        std::raise(s);
        // The count must go up by one for each signal, so a signal that is merely ignored fails
        // here too.
        EXPECT_EQ(host::signals_caught(), ++counted);
    }
    std::raise(SIGPIPE);
    EXPECT_EQ(host::signals_caught(), counted);
}

TEST(MonotonicClock, SleepsUntilItsTimeOrUntilASignalComes) {
    const int64_t start = host::monotonic_ns();
    // The result tells why the sleep ended: true when the time was reached, false when a signal
    // came first.
    EXPECT_TRUE(host::sleep_until_ns(start - 1000000)) << "a time gone by returns at once";
    EXPECT_TRUE(host::sleep_until_ns(start + 2000000));
    EXPECT_GE(host::monotonic_ns(), start + 2000000);

    // A signal 20 ms in ends a sleep of 30 s.
    host::SignalGuard guard({SIGALRM});
    itimerval timer{};
    // The braces leave the interval at zero, so the timer fires once. The guard has to be in place
    // before it is set, because SIGALRM by default ends the process.
    timer.it_value.tv_usec = 20000;
    ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);
    const int64_t asleep = host::monotonic_ns();
    EXPECT_FALSE(host::sleep_until_ns(asleep + 30'000'000'000));
    EXPECT_EQ(host::signals_caught(), 1);
    // Ten seconds is far above the 20 ms expected and far below the 30 s asked for, so a slow
    // machine passes and a sleep that ran its full time does not.
    EXPECT_LT(host::monotonic_ns() - asleep, 10'000'000'000);
}

// ---------------------------------------------------------------------------
// Geometry.

struct FitCase {
    int w, h, aw, ah;
    host::ContentRect want;
};

TEST(WindowGeometry, ContentIsTheLargestCentredRectangleOfItsShape) {
    // The size is rounded to the nearest pixel: 1000 wide at 720:400 gives 555.6, so 556 high,
    // with (1000 - 556) / 2 = 222 above. For 641 the spare pixel halves to 0, so the left bar gets
    // none. An empty window must give an empty rectangle.
    const FitCase cases[] = {
        {960, 720, 4, 3, {0, 0, 960, 720}},
        {1200, 720, 4, 3, {120, 0, 960, 720}},   // wider: bars left and right
        {960, 800, 4, 3, {0, 40, 960, 720}},     // taller: bars above and below
        {1920, 1080, 4, 3, {240, 0, 1440, 1080}},
        {641, 480, 4, 3, {0, 0, 640, 480}},      // an odd pixel goes to the right bar
        {640, 400, 320, 200, {0, 0, 640, 400}},  // square pixels
        {1000, 1000, 720, 400, {0, 222, 1000, 556}},
        {0, 0, 4, 3, {0, 0, 0, 0}},
    };
    for (const FitCase& c : cases) {
        const host::ContentRect r = host::fit_content(c.w, c.h, c.aw, c.ah);
        EXPECT_EQ(r.x, c.want.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.want.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.want.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.want.h) << c.w << "x" << c.h;
    }
}

TEST(WindowGeometry, DefaultScaleFitsTheDesktopWithRoomToSpare) {
    struct Case {
        int uw, uh, bw, bh, want;
    };
    // The largest scale that fits is not always taken: 1366x768 could hold 960x720, scale 3, but 2
    // is wanted, and 3840x2160 would hold scale 9 exactly, but 8 is wanted.
    const Case cases[] = {
        {1280, 1024, 320, 240, 3}, {1920, 1080, 320, 240, 4}, {1920, 1040, 320, 240, 4},
        {1366, 768, 320, 240, 2},  {3840, 2160, 320, 240, 8}, {1920, 1080, 320, 200, 5},
        {300, 200, 320, 240, 1},  // smaller than one: still 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::default_window_scale(c.uw, c.uh, c.bw, c.bh), c.want) << c.uw << "x" << c.uh;
}

}  // namespace
