// The picture in the whole show, run in this process on the stand-in PC
// from the build folder, where zorvex.exe lies: the memory message, the
// palette wait, Escape, other keys and Ctrl-Break during the decoding.
#include <gtest/gtest.h>

#include "built_container.h"

#include <cstdio>
#include <sstream>
#include <zlib.h>

#include "content/container.h"
#include "gifgen.h"
#include "host/headless/headless.h"
#include "host/script_text.h"
#include "intro/container.h"
#include "platform/bios.h"
#include "platform/memory.h"

namespace {

// Gives the checksum as eight zero-padded lower-case hex digits, the form in which the trace's
// checksum fields are compared, so a result can be matched with a field as plain text.
std::string Crc(const std::vector<uint8_t>& bytes) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08lx", crc32(0, bytes.data(), uInt(bytes.size())));
    return hex;
}

// A run cut off by max_frames has result.stopped set. A run the program ends itself closes the
// trace with an "exit" line, so lines then holds one entry more than there were frames.
struct ShowRun {
    host::HeadlessResult result;
    std::vector<std::string> lines;  // the trace
    std::string err;
};

// The expected checksums are worked out once for the suite by decoding the built file's picture
// with gifgen. Each test then runs the show from its start and looks at the trace, the error text
// or the machine's state afterwards.
class PictureShow : public ::testing::Test {
protected:
    // This test program is not the container: it reads the blocks of the
    // built zorvex.exe at that file's offsets.
    static void SetUpTestSuite() {
        auto built = testing_support::UseBuiltContainer();
        ASSERT_TRUE(built);
        // The slice runs from the picture's offset to the end of the file, so the picture's length
        // is not needed here.
        auto decoded = gifgen::decode(
            std::vector<uint8_t>(built->file.begin() + long(built->layout.picture_offset), built->file.end()));
        ASSERT_TRUE(decoded);
        page_crc_ = Crc(gifgen::placed_page(*decoded));
        palette_crc_ = Crc(gifgen::shown_palette(*decoded));
    }
    static void TearDownTestSuite() { ClearContainerOffsets(); }

    // Keys are written as frame:key and separated by commas. Tests that pass 0 for max_frames let
    // the show run to its own end.
    static ShowRun Run(const std::string& keys, uint32_t max_frames, uint32_t heap = pc::kDefaultHeapBytes) {
        host::HeadlessOptions options;
        std::string error;
        auto script = host::parse_key_script(keys, error);
        EXPECT_TRUE(script) << error;
        // A script that does not parse fails the test, yet the run still takes place without keys:
        // ASSERT_TRUE cannot be used in a function that returns a value.
        if (script) options.keys = *script;
        options.max_frames = max_frames;
        options.heap_bytes = heap;
        std::ostringstream trace, err;
        ShowRun r;
        r.result = host::run_headless(options, &trace, err);
        std::istringstream in(trace.str());
        for (std::string line; std::getline(in, line);) r.lines.push_back(line);
        r.err = err.str();
        return r;
    }

    // The fields of frame `n`'s trace line ("N vga SCREEN PAGE DAC").
    static std::vector<std::string> Frame(const ShowRun& r, size_t n) {
        std::vector<std::string> fields;
        // Frames count from 1, so frame 15 is lines[14]. A frame the trace does not hold gives an
        // empty vector, which is why tests check for five fields before they index them.
        if (n == 0 || n > r.lines.size()) return fields;
        std::istringstream in(r.lines[n - 1]);
        for (std::string f; in >> f;) fields.push_back(f);
        return fields;
    }

    static std::string page_crc_, palette_crc_;
};
std::string PictureShow::page_crc_, PictureShow::palette_crc_;

TEST_F(PictureShow, WithEnoughMemoryFrame15IsBlackWithThePicturesPalette) {
    const ShowRun r = Run("", 174);
    EXPECT_TRUE(r.result.stopped);
    const auto f14 = Frame(r, 14);
    ASSERT_EQ(f14.size(), 5u);
    EXPECT_EQ(f14[1], "vga");
    EXPECT_EQ(f14[3], Crc(std::vector<uint8_t>(64000, 0)));
    EXPECT_NE(f14[4], palette_crc_) << "frame 14 is the wait before the palette is loaded";
    const auto f15 = Frame(r, 15);
    ASSERT_EQ(f15.size(), 5u);
    // The screen is 320 x 200 pixels of three bytes, 192000 in all; the page checked next has one
    // byte a pixel, 64000.
    EXPECT_EQ(f15[2], Crc(std::vector<uint8_t>(192000, 0))) << "black";
    EXPECT_EQ(f15[3], Crc(std::vector<uint8_t>(64000, 0)));
    EXPECT_EQ(f15[4], palette_crc_);
    const auto f174 = Frame(r, 174);
    ASSERT_EQ(f174.size(), 5u);
    EXPECT_EQ(f174[3], page_crc_) << "after the reveal the screen shows the decoded picture";
}

TEST_F(PictureShow, MemoryForOneDecoderBufferOnlyShowsTheMessageAndEndsWithZero) {
    // The BackPage and the scroller's two blocks, one decoder buffer and
    // half of another.
    const uint32_t heap = 64000 + 9608 + 608 + 64000 + 32000;
    // The heap is 170216 bytes. The first three blocks take 74216 and one buffer 64000, which
    // leaves 32000, too little for a second buffer of 64000.
    const ShowRun r = Run("", 0, heap);
    EXPECT_FALSE(r.result.stopped);
    EXPECT_EQ(r.result.exit_code, 0);
    // The same letter is expected in two encodings: as UTF-8 (C3 BC) in the error text, and as the
    // PC character 81h in text memory below.
    EXPECT_NE(r.err.find("Zu  wenig Speicher verf\xC3\xBCgbar !\n"), std::string::npos) << r.err;
    EXPECT_EQ(pc::video_mode(), pc::kModeText);
    const std::string line = "Zu  wenig Speicher verf\x81gbar !";
    std::string shown;
    // A text cell is a character byte followed by an attribute byte, so the characters of the top
    // row lie at the even offsets.
    for (size_t i = 0; i < line.size(); ++i) shown.push_back(char(pc::text_memory()[2 * i]));
    EXPECT_EQ(shown, line) << "on the text screen";
    ASSERT_EQ(r.lines.size(), 15u) << "14 frames, then the exit line";
    EXPECT_EQ(r.lines.back(), "exit 0 keys-waiting 0");
}

TEST_F(PictureShow, EscapeDuringTheDecodingLeavesTextModeAndTheShowGoesOn) {
    const ShowRun r = Run("14:esc,400:space", 0);
    EXPECT_EQ(r.result.exit_code, 0);
    EXPECT_EQ(r.lines.back(), "exit 0 keys-waiting 1") << "the space key ended the unseen scroller";
    ASSERT_GT(r.lines.size(), 400u);
    EXPECT_EQ(Frame(r, 14)[1], "vga");
    // Frame n is line n counted from 1, so stopping below size() leaves out the last line, which
    // is the exit line and has no mode field.
    for (size_t n = 15; n < r.lines.size(); ++n) ASSERT_EQ(Frame(r, n)[1], "text") << "frame " << n;
}

TEST_F(PictureShow, OtherKeysBeforeTheDecodingAreReadAndDropped) {
    const ShowRun r = Run("13:a,13:b,14:space,14:1", 200);
    EXPECT_TRUE(r.result.stopped) << "no key reached the scroller";
    EXPECT_EQ(r.result.keys_waiting, 0);
    const auto f174 = Frame(r, 174);
    ASSERT_EQ(f174.size(), 5u);
    EXPECT_EQ(f174[3], page_crc_) << "the whole picture was decoded";
}

TEST_F(PictureShow, CtrlBreakBeforeTheDecodingEndsTheProgramInMode13h) {
    const ShowRun r = Run("14:ctrl-break", 0);
    EXPECT_EQ(r.result.exit_code, 255);
    EXPECT_EQ(pc::video_mode(), pc::kModeVga) << "the screen is left in mode 13h";
    EXPECT_NE(r.err.find("^C"), std::string::npos);
    ASSERT_EQ(r.lines.size(), 15u);
    EXPECT_EQ(r.lines.back(), "exit 255 keys-waiting 0");
}

}  // namespace
