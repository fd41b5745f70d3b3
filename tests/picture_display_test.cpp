// ShowPicture: mode, palette, the decoding onto the DrawPage, and what a
// failed open, header or descriptor leaves out.
#include <gtest/gtest.h>

#include <cstring>

#include "gifgen.h"
#include "picture_fixture.h"
#include "platform/bios.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/vga.h"

namespace {

using picture_test::Page;
using picture_test::PowerOn;
using picture_test::Serve;
using picture_test::Work;

// Copies all 256 entries of 3 bytes, so that a test compares the whole palette at once.
std::vector<uint8_t> Dac() { return std::vector<uint8_t>(pc::dac(), pc::dac() + 768); }

// One row of four pixels with the colours 0, 1, 2, 3. The table must hold 3 bytes for each of the
// 2^bits colours that the screen flags announce: 2 bits give the flags 0x81 and 4 entries, 8 bits
// give 0x87 and 256.
gifgen::Parts SmallPicture(int bits, std::vector<uint8_t> colors) {
    gifgen::Parts parts;
    parts.screen_flags = uint8_t(0x80 | (bits - 1));
    parts.colors = std::move(colors);
    parts.width = 4;
    parts.height = 1;
    parts.image_flags = 0;
    // GIF codes start at 2 bits even for fewer colours. The clear code is the first value above
    // the colours and the end code the next one: 4 and 5 for 2 bits, 256 and 257 for 8.
    const int clear = 1 << std::max(2, bits);
    parts.image_data = gifgen::pack_codes({clear, 0, 1, 2, 3, clear + 1}, std::max(2, bits));
    return parts;
}

// Each value loses its two low bits: 255 becomes 63, 4 becomes 1, 3 becomes 0. Colour 0 is black
// whatever the file says, so its 200, 100, 50 don't turn into 50, 25, 12.
TEST(ShowPicture, ColoursBecomeSixBitValuesWithColourZeroBlack) {
    std::vector<uint8_t> colors = {200, 100, 50, 255, 4, 3, 0, 1, 2, 7, 8, 252};
    PowerOn();
    ShowPicture(Serve(gifgen::assemble(SmallPicture(2, colors))), 0);
    std::vector<uint8_t> expected(768, 0);
    const uint8_t shown[] = {0, 0, 0, 63, 1, 0, 0, 0, 0, 1, 2, 63};
    std::memcpy(expected.data(), shown, sizeof shown);
    EXPECT_EQ(Work(), expected) << "entries 4 to 255, which the table lacks, are black";
    EXPECT_EQ(Dac(), expected);
    const std::vector<uint8_t> row = {0, 1, 2, 3};
    EXPECT_EQ(std::vector<uint8_t>(BackPage, BackPage + 4), row);
}

TEST(ShowPicture, SetsTheModeAgainSoTheScreenIsBlack) {
    PowerOn();
    SetGraphicsMode();
    // The mode is already set, so only setting it once more can clear these bytes.
    std::memset(pc::vga_memory(), 0x5A, PageBytes);
    ShowPicture(Serve(gifgen::assemble(SmallPicture(8, gifgen::make_colors(8, 4)))), 0);
    EXPECT_EQ(pc::video_mode(), pc::kModeVga);
    EXPECT_EQ(std::vector<uint8_t>(pc::vga_memory(), pc::vga_memory() + PageBytes), std::vector<uint8_t>(PageBytes, 0));
    EXPECT_EQ(BackPage[3], 3) << "the picture went to the BackPage";
    EXPECT_LT(PictureFile.slot, 0) << "the file is closed";
}

// With an offset the name is opened with .exe added, so the file is served as offset-show.exe and
// asked for as offset-show. The filler in front makes sure that the picture is found by its offset
// and not at the start of the file.
TEST(ShowPicture, ReadsThePictureBehindTheCodeAtAnOffset) {
    gifgen::Picture p;
    p.content = gifgen::Content::Noise;
    const std::vector<uint8_t> gif = gifgen::encode(p);
    std::vector<uint8_t> container(10527 + gif.size(), 0x90);
    std::copy(gif.begin(), gif.end(), container.begin() + 10527);
    PowerOn();
    pc::files_serve("offset-show.exe", container);
    ShowPicture("offset-show", 10527);
    EXPECT_EQ(PictureShown.OpenStatus, 0);
    EXPECT_EQ(PictureShown.Decoding, PictureDecoding::Done);
    EXPECT_EQ(Page(), gifgen::placed_page(*gifgen::decode(gif)));
}

// The outcome of a picture 4 pixels wide and 8 rows high whose data hold
// `pixels` pixels: whether they end before its last row, and where the
// cursor stands then. Interlaced, its rows come as 0, 4, 2, 6, 1, 3, 5, 7.
struct OutcomeCase {
    const char* what;
    bool interlaced;
    int pixels;
    bool escape;
    PictureDecoding decoding;
    bool ended_early;
    // Where the next pixel would go, not where the last one went; the pass stays 0 without
    // interlacing.
    int16_t column, row;
    uint8_t pass;
};
// GoogleTest finds this by the argument's type and prints the name of the case instead of its
// bytes.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.what; }

class OutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(OutcomeTest, SaysWhetherTheDataEndedBeforeTheLastRowAndWhere) {
    const OutcomeCase& c = GetParam();
    gifgen::Parts parts;
    parts.screen_flags = 0x81;
    parts.colors = gifgen::make_colors(2, 6);
    parts.width = 4;
    parts.height = 8;
    parts.image_flags = c.interlaced ? 0x40 : 0;
    // With 4 colours the clear code is 4 and the end code 5. The pixels run through 1, 2, 3 and
    // leave out 0.
    std::vector<int> codes = {4};
    for (int i = 0; i < c.pixels; ++i) codes.push_back(1 + i % 3);
    codes.push_back(5);
    parts.image_data = gifgen::pack_codes(codes, 2);
    PowerOn();
    // The key waits before the decoding starts, so the decoder meets it at its first look at the
    // keyboard.
    if (c.escape) pc::key_push(27, 0x01);
    ShowPicture(Serve(gifgen::assemble(parts)), 0);
    EXPECT_EQ(PictureShown.OpenStatus, 0);
    EXPECT_EQ(PictureShown.ScreenStatus, 0);
    EXPECT_EQ(PictureShown.ImageStatus, 0);
    EXPECT_EQ(PictureShown.Decoding, c.decoding);
    EXPECT_EQ(PictureShown.EndedEarly, c.ended_early);
    EXPECT_EQ(PictureShown.EndColumn, c.column);
    EXPECT_EQ(PictureShown.EndRow, c.row);
    EXPECT_EQ(PictureShown.EndPass, c.pass);
}

// A row holds 4 pixels, so 13 pixels end at column 1 of row 3, and 32 end at row 8, just below the
// picture. Interlaced, 12 pixels fill rows 0, 4 and 2, which leaves row 6 of pass 2; after the
// whole picture the cursor has gone from row 7 by the last pass's step of 2 to row 9. With the end
// code alone one pixel is still counted. Escape stops after the first pixel, and that is not
// counted as ended early.
INSTANTIATE_TEST_SUITE_P(
    Pictures, OutcomeTest,
    ::testing::Values(OutcomeCase{"whole", false, 32, false, PictureDecoding::Done, false, 0, 8, 0},
                      OutcomeCase{"surplus pixels", false, 35, false, PictureDecoding::Done, false, 3, 8, 0},
                      OutcomeCase{"three rows and a pixel", false, 13, false, PictureDecoding::Done, true, 1, 3, 0},
                      OutcomeCase{"only the end code, one pixel", false, 0, false, PictureDecoding::Done, true, 1, 0, 0},
                      OutcomeCase{"interlaced, whole", true, 32, false, PictureDecoding::Done, false, 0, 9, 3},
                      OutcomeCase{"interlaced, three rows", true, 12, false, PictureDecoding::Done, true, 0, 6, 2},
                      OutcomeCase{"interlaced, in the last pass", true, 28, false, PictureDecoding::Done, true, 0, 7,
                                  3},
                      OutcomeCase{"stopped by Escape", false, 13, true, PictureDecoding::Stopped, false, 1, 0, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The flag speaks only of data that were decoded. A missing file leaves the decoding skipped and
// the flag off.
TEST(ShowPicture, AnOutcomeWithoutDecodingEndsNothingEarly) {
    PowerOn();
    ShowPicture("no-such-picture", 0);
    EXPECT_EQ(PictureShown.OpenStatus, pc::kIoFileNotFound);
    EXPECT_EQ(PictureShown.Decoding, PictureDecoding::Skipped);
    EXPECT_FALSE(PictureShown.EndedEarly);
}

// When a step before the decoding fails, only the decoding is left out.
struct FailCase {
    const char* what;
    std::vector<uint8_t> file;  // empty: no file at all
    int32_t offset;
    // Each step reports its own status, and a failure doesn't keep the later ones from reporting
    // theirs: a missing file also gives a screen and an image status.
    int16_t open, screen, image;
    // True where the header and colour table can be read and the failure comes only after them;
    // otherwise the whole palette is expected black.
    bool palette_from_file;
};
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.what; }

// A valid GIF with a graphic control extension in front of the image descriptor. ShowPicture wants
// the descriptor right behind the colour table and reports GifNoImage, but the palette has been
// read by then.
std::vector<uint8_t> WithExtensionFirst() {
    gifgen::Parts parts = SmallPicture(8, gifgen::make_colors(8, 5));
    parts.version = "89a";
    parts.before_image = {'!', 0xF9, 4, 0, 0, 0, 0, 0};
    return gifgen::assemble(parts);
}

// Only the first three bytes change, so the signature alone is the reason for the refusal.
std::vector<uint8_t> WithSignature(const char* s) {
    std::vector<uint8_t> f = gifgen::assemble(SmallPicture(8, gifgen::make_colors(8, 5)));
    std::memcpy(f.data(), s, 3);
    return f;
}

class FailTest : public ::testing::TestWithParam<FailCase> {};

TEST_P(FailTest, OnlyTheDecodingIsLeftOut) {
    const FailCase& c = GetParam();
    PowerOn();
    // A new name for each case, so that none can find the file served for another.
    static int n = 0;
    const std::string name = "fail-" + std::to_string(++n);
    // The file gets .exe only where ShowPicture will add it, which is with an offset of 2 or more.
    // An empty vector serves nothing, and that makes the missing file.
    if (!c.file.empty()) pc::files_serve(c.offset >= 2 ? name + ".exe" : name, c.file);
    // Filled with something other than 0, so that the black screen checked below must come from
    // setting the mode.
    std::memset(pc::vga_memory(), 0x33, PageBytes);
    ShowPicture(name, c.offset);
    EXPECT_EQ(PictureShown.OpenStatus, c.open);
    EXPECT_EQ(PictureShown.ScreenStatus, c.screen);
    EXPECT_EQ(PictureShown.ImageStatus, c.image);
    EXPECT_EQ(PictureShown.Decoding, PictureDecoding::Skipped);
    EXPECT_EQ(pc::video_mode(), pc::kModeVga);
    EXPECT_EQ(pc::vga_memory()[100], 0) << "the mode was set";
    std::vector<uint8_t> expected(768, 0);
    if (c.palette_from_file) {
        const std::vector<uint8_t> colors = gifgen::make_colors(8, 5);
        // Starts at 3 because colour 0 stays black; the shift by 2 brings 8-bit values down to the
        // 6 bits of the palette.
        for (int i = 3; i < 768; ++i) expected[size_t(i)] = uint8_t(colors[size_t(i)] >> 2);
    }
    EXPECT_EQ(Work(), expected);
    EXPECT_EQ(Dac(), expected);
    EXPECT_EQ(Page(), std::vector<uint8_t>(PageBytes, 0)) << "nothing decoded";
    EXPECT_LT(PictureFile.slot, 0) << "the handle is closed";
}

// A missing file gives a different open status with an offset: kIoFileNotOpen instead of
// kIoFileNotFound. The file of 3 bytes does open but ends long before 10527, so the open status is
// kIoReadPastEnd and the header comes out too short.
INSTANTIATE_TEST_SUITE_P(
    Steps, FailTest,
    ::testing::Values(FailCase{"missing, offset 0", {}, 0, pc::kIoFileNotFound, pc::kIoFileNotOpen, GifNoImage, false},
                      FailCase{"missing, offset 10527", {}, 10527, pc::kIoFileNotOpen, pc::kIoFileNotOpen, GifNoImage,
                               false},
                      FailCase{"shorter than the offset", {1, 2, 3}, 10527, pc::kIoReadPastEnd, GifTooShort, GifNoImage,
                               false},
                      FailCase{"not a GIF signature", WithSignature("BMP"), 0, 0, GifNotGif, GifNoImage, false},
                      FailCase{"an extension before the descriptor", WithExtensionFirst(), 0, 0, 0, GifNoImage, true}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
