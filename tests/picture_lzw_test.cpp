// The LZW decoder, proven against giflib's decoding of the same files, and
// its handling of hand-built and damaged streams, keys and memory.
#include <gtest/gtest.h>

#include <cstring>

#include "gifgen.h"
#include "picture_fixture.h"
#include "platform/bios.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/vga.h"

namespace {

using picture_test::Load;
using picture_test::Page;
using picture_test::PowerOn;
using picture_test::Serve;
using picture_test::Work;

// Shows the picture in `gif` on a fresh machine and checks page, palette
// and DAC against giflib's decoding placed by the same rules.
void ExpectShownAsGiflib(const std::vector<uint8_t>& gif) {
    std::string why;
    const auto decoded = gifgen::decode(gif, &why);
    ASSERT_TRUE(decoded) << "giflib: " << why;
    PowerOn();
    ShowPicture(Serve(gif), 0);
    EXPECT_EQ(PictureShown.ScreenStatus, 0);
    EXPECT_EQ(PictureShown.ImageStatus, 0);
    EXPECT_EQ(PictureShown.Decoding, PictureDecoding::Done);
    EXPECT_EQ(Page(), gifgen::placed_page(*decoded));
    EXPECT_EQ(Work(), gifgen::shown_palette(*decoded));
    EXPECT_EQ(std::vector<uint8_t>(pc::dac(), pc::dac() + 768), gifgen::shown_palette(*decoded));
}

struct GiflibCase {
    std::string what;
    gifgen::Picture picture;
};
void PrintTo(const GiflibCase& c, std::ostream* os) { *os << c.what; }

std::vector<GiflibCase> GiflibCases() {
    std::vector<GiflibCase> cases;
    for (int bits = 1; bits <= 8; ++bits) {
        for (bool interlaced : {false, true}) {
            for (auto content : {gifgen::Content::Noise, gifgen::Content::Smooth}) {
                gifgen::Picture p;
                p.bits = bits;
                p.interlaced = interlaced;
                p.content = content;
                p.seed = uint32_t(bits * 10 + interlaced);
                cases.push_back({std::to_string(bits) + " bits" + (interlaced ? " interlaced " : " ") +
                                     (content == gifgen::Content::Noise ? "noise" : "smooth"),
                                 p});
            }
        }
    }
    const auto add = [&](std::string what, int left, int top, int width, int height, bool interlaced, int bits,
                         gifgen::Content content) {
        gifgen::Picture p;
        p.left = left, p.top = top, p.width = width, p.height = height;
        p.interlaced = interlaced, p.bits = bits, p.content = content;
        p.seed = uint32_t(cases.size());
        cases.push_back({std::move(what), p});
    };
    add("one pixel", 0, 0, 1, 1, false, 8, gifgen::Content::Noise);
    add("3x2 interlaced", 5, 7, 3, 2, true, 4, gifgen::Content::Noise);
    add("4 rows interlaced", 0, 0, 9, 4, true, 8, gifgen::Content::Stripes);
    add("100x50 at 10,20", 10, 20, 100, 50, false, 8, gifgen::Content::Smooth);
    add("100x50 at 10,20 interlaced", 10, 20, 100, 50, true, 8, gifgen::Content::Noise);
    add("17x9 at 300,195: cut at both edges", 300, 195, 17, 9, false, 5, gifgen::Content::Noise);
    add("larger than the page", 0, 0, 400, 300, false, 8, gifgen::Content::Noise);
    add("larger than the page, interlaced", 0, 0, 333, 222, true, 7, gifgen::Content::Smooth);
    add("wholly off the page", 320, 200, 10, 10, false, 8, gifgen::Content::Noise);
    add("stripes", 0, 0, 320, 200, false, 8, gifgen::Content::Stripes);
    return cases;
}

class GiflibTest : public ::testing::TestWithParam<GiflibCase> {};

TEST_P(GiflibTest, ThePageIsGiflibsDecodingPlaced) {
    const gifgen::Picture& p = GetParam().picture;
    const std::vector<uint8_t> pixels = gifgen::make_pixels(p);
    const std::vector<uint8_t> gif = gifgen::encode(p, pixels, gifgen::make_colors(p.bits, p.seed));
    ASSERT_FALSE(gif.empty());
    // The reference itself: giflib gives back what was encoded.
    const auto decoded = gifgen::decode(gif);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->raster, pixels);
    ExpectShownAsGiflib(gif);
}

INSTANTIATE_TEST_SUITE_P(Generated, GiflibTest, ::testing::ValuesIn(GiflibCases()));

TEST(DecodeGifImage, ImageDataOver64000BytesReadInBulkRefills) {
    gifgen::Picture p;
    p.content = gifgen::Content::Noise;
    p.width = 400;
    p.height = 300;
    const std::vector<uint8_t> gif = gifgen::encode(p);
    const size_t data_bytes = gif.size() - (13 + 768 + 10);
    ASSERT_GT(data_bytes, 128000u) << "the picture should need three bulk reads";
    ExpectShownAsGiflib(gif);
    PowerOn();
    const std::string name = Serve(gif);
    pc::DosFile file;
    GifScreen screen;
    GifImage image;
    GifPalette colors;
    OpenResource(file, name, 0);
    ReadGifScreen(file, screen, colors);
    ReadGifImage(file, image);
    ResetPixelCursor(image);
    const uint64_t before = pc::files_read_calls();
    EXPECT_TRUE(DecodeGifImage(file, screen, image));
    EXPECT_EQ(pc::files_read_calls() - before, (data_bytes + 1 + 63999) / 64000);
}

TEST(DecodeGifImage, ShortImageDataAreReadInOneBulkRead) {
    gifgen::Picture p;
    const std::vector<uint8_t> gif = gifgen::encode(p);
    ASSERT_LT(gif.size(), 64000u);
    PowerOn();
    const std::string name = Serve(gif);
    pc::DosFile file;
    GifScreen screen;
    GifImage image;
    GifPalette colors;
    OpenResource(file, name, 0);
    ReadGifScreen(file, screen, colors);
    ReadGifImage(file, image);
    ResetPixelCursor(image);
    const uint64_t before = pc::files_read_calls();
    EXPECT_TRUE(DecodeGifImage(file, screen, image));
    EXPECT_EQ(pc::files_read_calls() - before, 1u);
}

// Table periods of millions of pixels: long runs of three colours in a
// picture 320 wide and 10000 rows high. Its first period (about 7800 rows)
// holds more pixels than the decoder keeps of a period, which decodes the
// rest of it another way, until the next clear code. Three placements show
// the start, the part where the way changes and the part behind that clear.
TEST(DecodeGifImage, TablePeriodsOfMillionsOfPixels) {
    constexpr int kWidth = 320, kHeight = 10000;
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i / 7919 + i / 100003) % 3);
    gifgen::Parts parts;
    parts.screen_flags = 0x81;
    parts.colors = gifgen::make_colors(2, 5);
    parts.width = kWidth;
    parts.height = kHeight;
    parts.image_flags = 0;
    parts.image_data = gifgen::lzw_encode(pixels, 2);
    const auto decoded = gifgen::decode(gifgen::assemble(parts));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->raster, pixels);
    for (int top : {0, -3200, -7700}) {
        parts.top = top;  // the descriptor's 16 bits, read back as a signed row
        PowerOn();
        const auto r = Load(Serve(gifgen::assemble(parts)));
        ASSERT_TRUE(r.ran);
        EXPECT_TRUE(r.decoded);
        std::vector<uint8_t> expected(PageBytes);
        std::memcpy(expected.data(), pixels.data() + size_t(-top) * kWidth, PageBytes);
        EXPECT_EQ(Page(), expected) << "image rows from " << -top;
        EXPECT_EQ(CursorX, 0);
        EXPECT_EQ(CursorY, top + kHeight);
    }
}

// A table that fills within a period of millions of pixels and is never
// cleared: codes of one colour, each the next slot and one pixel longer,
// run the table up to its last entry (4095, a string of 4091 pixels) long
// after the pixels have outgrown the History; then roots and that last
// entry take turns. Each use of the last entry gives its 4091 pixels, not
// the previous root twice (what it would give had it never been added).
TEST(DecodeGifImage, AFullTableNotClearedAfterMillionsOfPixels) {
    constexpr int kWidth = 320;
    std::vector<int> codes = {4, 0};
    std::vector<uint8_t> pixels = {0};
    for (int c = 6; c < 4096; ++c) {
        codes.push_back(c);
        pixels.insert(pixels.end(), size_t(c - 4), 0);
    }
    const size_t tail = pixels.size();
    for (int root : {1, 2, 3, 1}) {
        codes.insert(codes.end(), {root, 4095});
        pixels.push_back(uint8_t(root));
        pixels.insert(pixels.end(), 4091, 0);
    }
    codes.push_back(5);
    const int height = int((pixels.size() + kWidth - 1) / kWidth);
    pixels.resize(size_t(height) * kWidth, 0);
    gifgen::Parts parts;
    parts.screen_flags = 0x81;
    parts.colors = gifgen::make_colors(2, 5);
    parts.width = kWidth;
    parts.height = height;
    parts.top = -int(tail / kWidth);  // the tail's rows on the page
    parts.image_flags = 0;
    parts.image_data = gifgen::pack_codes(codes, 2);
    const std::vector<uint8_t> gif = gifgen::assemble(parts);
    PowerOn();
    const auto r = Load(Serve(gif));
    ASSERT_TRUE(r.ran);
    EXPECT_TRUE(r.decoded);
    std::vector<uint8_t> expected(PageBytes, 0);
    const size_t first = (tail / kWidth) * kWidth;
    std::copy(pixels.begin() + std::ptrdiff_t(first), pixels.begin() + std::ptrdiff_t(first + PageBytes),
              expected.begin());
    EXPECT_EQ(Page(), expected);
}

// A host that takes input at the key tests sees the page as far as the data
// have come: every pixel before the cursor as decoded, none behind it. At
// one of the tests it presses Escape, and the page stays as it was then.
class PeekingHost final : public pc::Host {
public:
    std::vector<uint8_t> full;  // the page of the whole decoding
    int escape_at = 0;
    int polls = 0;
    std::vector<int> cursors;  // the cursor's offset at each look
    bool as_far_as_decoded = true;
    bool polls_input() const override { return true; }
    void poll_input() override {
        ++polls;
        if (polls % 97 == 1 || polls == escape_at) {
            const int at = CursorY * PageWidth + CursorX;
            cursors.push_back(at);
            for (int i = 0; i < PageBytes; ++i)
                as_far_as_decoded = as_far_as_decoded && BackPage[i] == (i < at ? full[size_t(i)] : 0);
        }
        if (polls == escape_at) pc::key_push(27, 0x01);
    }
    void retrace_start(uint32_t) override {}
    void wait_for_key() override { throw pc::HostStop{3}; }
};

TEST(DecodeGifImage, AHostThatPollsSeesThePageAsFarAsDecoded) {
    gifgen::Picture p;
    p.seed = 4;
    const std::vector<uint8_t> gif = gifgen::encode(p);
    PeekingHost host;
    host.full = gifgen::placed_page(*gifgen::decode(gif));
    host.escape_at = 1500;
    PowerOn();
    pc::set_host(&host);
    const auto r = Load(Serve(gif));
    pc::set_host(nullptr);
    EXPECT_FALSE(r.decoded);
    EXPECT_EQ(host.polls, host.escape_at + 1) << "the key test, then the key read";
    EXPECT_TRUE(host.as_far_as_decoded);
    ASSERT_GT(host.cursors.size(), 10u);
    for (size_t i = 1; i < host.cursors.size(); ++i) EXPECT_LT(host.cursors[i - 1], host.cursors[i]);
    const int at = host.cursors.back();
    EXPECT_GT(at, 1500) << "the picture's strings are longer than one pixel";
    EXPECT_LT(at, PageBytes);
    for (int i = 0; i < PageBytes; ++i) ASSERT_EQ(BackPage[i], i < at ? host.full[size_t(i)] : 0) << "offset " << i;
}

// Streams our own encoder writes, which giflib's encoder never does.
struct StreamCase {
    const char* what;
    int bits;
    gifgen::Content content;
    gifgen::LzwOptions options;
};
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.what; }

class StreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamTest, DecodesAsGiflibDoes) {
    const StreamCase& c = GetParam();
    gifgen::Picture p;
    p.bits = c.bits;
    p.content = c.content;
    gifgen::Parts parts;
    parts.screen_flags = uint8_t(0x90 | (c.bits - 1));
    parts.colors = gifgen::make_colors(c.bits, 3);
    parts.image_flags = 0;
    parts.image_data = gifgen::lzw_encode(gifgen::make_pixels(p), c.bits < 2 ? 2 : c.bits, c.options);
    const std::vector<uint8_t> gif = gifgen::assemble(parts);
    const auto decoded = gifgen::decode(gif);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->raster, gifgen::make_pixels(p)) << "our encoder's stream is not what giflib reads";
    ExpectShownAsGiflib(gif);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, StreamTest,
    ::testing::Values(StreamCase{"no leading clear code", 8, gifgen::Content::Smooth, {false, true, 255}},
                      StreamCase{"no leading clear code, 1 bit", 1, gifgen::Content::Noise, {false, true, 255}},
                      StreamCase{"a full table not cleared", 8, gifgen::Content::Noise, {true, false, 255}},
                      StreamCase{"a full table not cleared, 4 bits", 4, gifgen::Content::Noise, {true, false, 255}},
                      StreamCase{"sub-blocks of one byte", 8, gifgen::Content::Noise, {true, true, 1}},
                      StreamCase{"sub-blocks of 7 bytes", 3, gifgen::Content::Smooth, {true, true, 7}},
                      StreamCase{"sub-blocks of 254 bytes", 8, gifgen::Content::Noise, {true, true, 254}}));

// Hand-picked codes: the pixels they give, in the order plotted.
struct CodeCase {
    const char* what;
    int min_code_size;
    int bits;
    std::vector<int> codes;
    std::vector<int> pixels;
    bool terminator = true;
};
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.what; }

class CodeTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CodeTest, PlotsThePixelsOfTheCodes) {
    const CodeCase& c = GetParam();
    gifgen::Parts parts;
    parts.screen_flags = uint8_t(0x80 | (c.bits - 1));
    parts.colors = gifgen::make_colors(c.bits, 1);
    parts.width = 64;
    parts.height = 4;
    parts.image_flags = 0;
    parts.image_data = gifgen::pack_codes(c.codes, c.min_code_size);
    if (!c.terminator) parts.image_data.pop_back();
    PowerOn();
    const auto r = Load(Serve(gifgen::assemble(parts)));
    ASSERT_TRUE(r.ran);
    EXPECT_TRUE(r.decoded);
    std::vector<uint8_t> expected(PageBytes, 0);
    for (size_t i = 0; i < c.pixels.size(); ++i) expected[(i / 64) * 320 + i % 64] = uint8_t(c.pixels[i]);
    EXPECT_EQ(Page(), expected);
    EXPECT_EQ(CursorX + 64 * CursorY, int(c.pixels.size())) << "pixels plotted";
}

// With m = 2: clear 4, end 5, first entry 6.
INSTANTIATE_TEST_SUITE_P(
    Streams, CodeTest,
    ::testing::Values(
        CodeCase{"a clear code and the end code: one pixel, EndCode and PixelMask", 2, 2, {4, 5}, {1}},
        CodeCase{"clear and end with 6 colour bits: pixel mask 63", 6, 6, {64, 65}, {1}},
        CodeCase{"clear and end with 8 colour bits", 8, 8, {256, 257}, {1}},
        CodeCase{"a code equal to the next slot", 2, 2, {4, 1, 6, 5}, {1, 1, 1}},
        CodeCase{"the highest root with 6 colour bits", 6, 6, {64, 63, 1, 66, 65}, {63, 1, 63, 1}},
        CodeCase{"a clear code after a clear code is a clear code", 2, 2, {4, 4, 2, 5}, {2}},
        CodeCase{"no clear code at the start", 2, 2, {1, 2, 6, 5}, {1, 2, 1, 2}},
        CodeCase{"a clear code in the middle starts the table over", 2, 2, {4, 1, 2, 6, 4, 3, 6, 5},
                 {1, 2, 1, 2, 3, 3, 3}},
        CodeCase{"nothing behind the end code is decoded", 2, 2, {4, 1, 5, 2, 3}, {1}},
        // Five codes of 3, 3, 3, 3 and 4 bits: two whole bytes, no bits to spare.
        CodeCase{"data that end without an end code", 2, 2, {4, 1, 2, 3, 1}, {1, 2, 3, 1}},
        CodeCase{"data that end without end code or terminator", 2, 2, {4, 3, 2, 1, 3}, {3, 2, 1, 3}, false},
        CodeCase{"a code beyond the next slot stops the decoding", 2, 2, {4, 1, 7, 2, 5}, {1}},
        CodeCase{"an undefined entry behind a clear code stops it", 2, 2, {4, 6, 1, 5}, {}},
        CodeCase{"a root above one colour bit stops it", 2, 1, {4, 1, 3, 1, 5}, {1}},
        CodeCase{"one colour bit with the minimum code size 2", 2, 1, {4, 1, 0, 6, 5}, {1, 0, 1, 0}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Minimum code sizes the decoder does not read: nothing is plotted and it
// comes to an end.
struct CodeSizeCase {
    int min_code_size;
    int bits;
};
class CodeSizeTest : public ::testing::TestWithParam<CodeSizeCase> {};

TEST_P(CodeSizeTest, AMinimumCodeSizeThatDoesNotFitPlotsNothing) {
    const CodeSizeCase& c = GetParam();
    gifgen::Parts parts;
    parts.screen_flags = uint8_t(0x80 | (c.bits - 1));
    parts.colors = gifgen::make_colors(c.bits, 1);
    parts.image_data = {uint8_t(c.min_code_size), 6, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0};
    PowerOn();
    const uint32_t free_before = pc::max_avail();
    const auto r = Load(Serve(gifgen::assemble(parts)));
    ASSERT_TRUE(r.ran);
    EXPECT_TRUE(r.decoded);
    EXPECT_EQ(Page(), std::vector<uint8_t>(PageBytes, 0));
    EXPECT_EQ(pc::max_avail(), free_before) << "both buffers released";
}

INSTANTIATE_TEST_SUITE_P(Sizes, CodeSizeTest,
                         ::testing::Values(CodeSizeCase{0, 1}, CodeSizeCase{1, 1}, CodeSizeCase{9, 8},
                                           CodeSizeCase{12, 8}, CodeSizeCase{255, 8}, CodeSizeCase{8, 4},
                                           CodeSizeCase{3, 8}, CodeSizeCase{2, 8}, CodeSizeCase{3, 2}));

TEST(DecodeGifImage, NothingIsTakenFromBehindTheDataHeld) {
    // A long picture first leaves its bytes in both buffers.
    gifgen::Picture big;
    big.content = gifgen::Content::Noise;
    const std::vector<uint8_t> first = gifgen::encode(big);
    gifgen::Picture p;
    p.seed = 99;
    std::vector<uint8_t> cut = gifgen::encode(p);
    cut.resize(cut.size() / 2);  // ends inside a sub-block, no end code, no terminator

    PowerOn();
    const auto fresh = Load(Serve(cut));
    ASSERT_TRUE(fresh.ran);
    const std::vector<uint8_t> fresh_page = Page();
    EXPECT_NE(fresh_page, std::vector<uint8_t>(PageBytes, 0));

    PowerOn();
    ASSERT_TRUE(Load(Serve(first)).decoded);
    std::memset(BackPage, 0, PageBytes);
    const auto after = Load(Serve(cut));
    EXPECT_TRUE(after.decoded);
    EXPECT_EQ(Page(), fresh_page);
}

TEST(DecodeGifImage, NoSubBlockBehindTheTerminatorIsTaken) {
    gifgen::Parts parts;
    parts.screen_flags = 0x81;
    parts.colors = gifgen::make_colors(2, 1);
    parts.image_data = gifgen::pack_codes({4, 1, 2}, 2);  // no end code
    parts.image_data.insert(parts.image_data.end(), {2, 0xDB, 0xB6, 0});
    PowerOn();
    EXPECT_TRUE(Load(Serve(gifgen::assemble(parts))).decoded);
    std::vector<uint8_t> expected(PageBytes, 0);
    expected[0] = 1;
    expected[1] = 2;
    EXPECT_EQ(Page(), expected);
}

// A stream in which every code after the clear code is one pixel: the
// keyboard is polled once per code, so the pixels tell when a key was read.
std::vector<uint8_t> OnePixelPerCode(int codes) {
    gifgen::Parts parts;
    parts.colors = gifgen::make_colors(8, 2);
    std::vector<int> list = {256};
    for (int i = 0; i < codes; ++i) list.push_back(7);
    list.push_back(257);
    parts.image_data = gifgen::pack_codes(list, 8);
    return gifgen::assemble(parts);
}

TEST(DecodeGifImage, EscapeStopsAtTheCodeItIsReadAfter) {
    for (int others : {0, 1, 3, 9}) {
        PowerOn();
        const std::string name = Serve(OnePixelPerCode(100));
        for (int i = 0; i < others; ++i) pc::key_push('a', 0x1E);
        pc::key_push(27, 0x01);
        SetGraphicsMode();
        const uint32_t free_before = pc::max_avail();
        const auto r = Load(name);
        EXPECT_FALSE(r.decoded);
        EXPECT_EQ(pc::video_mode(), pc::kModeText);
        EXPECT_EQ(pc::max_avail(), free_before) << "both buffers released";
        EXPECT_EQ(pc::keys_waiting(), 0);
        int plotted = 0;
        while (plotted < PageBytes && BackPage[plotted] == 7) ++plotted;
        EXPECT_EQ(plotted, others + 1) << "one key read per code";
    }
}

TEST(DecodeGifImage, OtherKeysAreReadAndDropped) {
    gifgen::Picture p;
    p.content = gifgen::Content::Noise;
    const std::vector<uint8_t> gif = gifgen::encode(p);
    PowerOn();
    for (uint8_t k : {'a', ' ', '\r', 'z', '0'}) pc::key_push(k, 0x10);
    const auto r = Load(Serve(gif));
    EXPECT_TRUE(r.decoded);
    EXPECT_EQ(pc::keys_waiting(), 0);
    EXPECT_EQ(Page(), gifgen::placed_page(*gifgen::decode(gif)));
}

TEST(DecodeGifImage, CtrlBreakEndsTheProgramAtTheKeyRead) {
    PowerOn();
    const std::string name = Serve(OnePixelPerCode(50));
    pc::key_ctrl_break();
    SetGraphicsMode();
    try {
        Load(name);
        FAIL() << "the program should have ended";
    } catch (const pc::ProgramEnd& end) {
        EXPECT_EQ(end.code, 255);
    }
    EXPECT_EQ(pc::video_mode(), pc::kModeVga);
    EXPECT_EQ(BackPage[0], 7) << "the first code was decoded before the key read";
    EXPECT_EQ(BackPage[1], 0);
}

// Memory: a message and exit code 0 when either buffer does not fit.
struct MemoryCase {
    const char* what;
    uint32_t spare;             // heap bytes beyond the BackPage
    uint32_t free_after;        // largest free block when the program ended
};
void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.what; }

class MemoryTest : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryTest, TooLittleForABufferShowsTheMessageAndEnds) {
    const MemoryCase& c = GetParam();
    PowerOn(PageBytes + c.spare);
    const std::string name = Serve(OnePixelPerCode(5));
    SetGraphicsMode();
    try {
        Load(name);
        FAIL() << "the program should have ended";
    } catch (const pc::ProgramEnd& end) {
        EXPECT_EQ(end.code, 0);
    }
    EXPECT_EQ(pc::video_mode(), pc::kModeText);
    const std::string line = "Zu  wenig Speicher verf\x81gbar !";
    for (size_t i = 0; i < line.size(); ++i) EXPECT_EQ(pc::text_memory()[2 * i], uint8_t(line[i])) << "column " << i;
    EXPECT_EQ(pc::cursor().row, 1) << "a line end follows";
    EXPECT_EQ(pc::max_avail(), c.free_after);
    EXPECT_EQ(BackPage[0], 0) << "nothing decoded";
}

INSTANTIATE_TEST_SUITE_P(Heaps, MemoryTest,
                         ::testing::Values(MemoryCase{"room for neither buffer", 63992, 63992},
                                           MemoryCase{"room for the first buffer only", 64000 + 63992, 63992}));

}  // namespace
