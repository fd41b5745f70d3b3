// The container: the library the build and the tools share, and the built
// zorvex.exe itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>

#include "content/container.h"
#include "files/input.h"
#include "gifgen.h"
#include "intro/container.h"

namespace {

using container::Bytes;

// The build directory comes in as a macro. Both the finished zorvex.exe and the unpatched
// zorvex-image are read from it, so the BuiltContainer tests need a completed build.
const std::string kBuild = ZORVEX_BINARY_DIR;

// Appends the value low byte first, whatever the byte order of the host. The cast to unsigned
// comes before the shift so that a negative value gives its two's complement bytes; 546 (0x222)
// becomes 22 02 00 00.
void PutLe32(std::vector<uint8_t>& b, int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

// A stand-in program image: code bytes around a slot as the program holds it.
std::vector<uint8_t> Image(int32_t text = 0, int32_t picture = 0, int32_t length = 546, int32_t shift = 61,
                           int markers = 1) {
    // The slot starts at byte 1000, behind the filler. It is the marker followed by five 32-bit
    // numbers in the order text offset, picture offset, text length, text lead, shift. The tests
    // below count on that 1000, on the lead of 39 and on both offsets being 0 by default, which is
    // how an unpatched slot looks.
    std::vector<uint8_t> image;
    image.reserve(1000 + 36 * size_t(markers) + 500);
    image.resize(1000, 0xC3);
    const char marker[] = ZORVEX_CONTAINER_MARKER;
    for (int m = 0; m < markers; ++m) {
        // sizeof takes in the terminating zero of the marker, so that byte belongs to the slot and
        // the numbers start right behind it.
        image.insert(image.end(), marker, marker + sizeof marker);
        PutLe32(image, text);
        PutLe32(image, picture);
        PutLe32(image, length);
        PutLe32(image, 39);
        PutLe32(image, shift);
    }
    image.resize(image.size() + 500, 0x90);
    return image;
}

// A whole GIF of 20 by 10 pixels with 16 colours, small enough to append, cut or lengthen in each
// test.
std::vector<uint8_t> SmallGif() {
    gifgen::Picture p;
    p.width = 20, p.height = 10, p.bits = 4;
    return gifgen::encode(p);
}

// The position is that of the marker's first byte, not of the numbers behind it. With both offsets
// 0 the slot counts as unpatched.
TEST(ContainerSlot, IsFoundWithTheNumbersItHolds) {
    std::string error;
    const auto slot = container::FindSlot(Image(), error);
    ASSERT_TRUE(slot) << error;
    EXPECT_EQ(slot->position, 1000u);
    EXPECT_FALSE(slot->patched());
    EXPECT_EQ(slot->text_length, 546);
    EXPECT_EQ(slot->text_lead, 39);
    EXPECT_EQ(slot->scramble_shift, 61);
}

TEST(ContainerSlot, BadImagesAreRefusedWithAReason) {
    std::vector<uint8_t> cut = Image();
    // Leaves 20 bytes from the start of the slot. The five numbers alone take 20, so with the
    // marker in front of them they can't all be there.
    cut.resize(1000 + 20);
    // Each case spoils one thing and names a part of the expected message, so that an image
    // refused for some other reason fails the test. The offsets 2000 and 2001 are 1 apart where
    // the text length asks for 546. The offsets 1010 and 1556 are 546 apart, so there only the
    // place is wrong: 1010 lies inside the slot that starts at 1000.
    const struct {
        const char* what;
        std::vector<uint8_t> image;
        const char* reason;
    } cases[] = {
        {"no slot", std::vector<uint8_t>(3000, 0x11), "no offset slot"},
        {"two slots", Image(0, 0, 546, 61, 2), "more than once"},
        {"a slot cut off", cut, "cut off"},
        {"a shift beyond a byte", Image(0, 0, 546, 300), "no sensible"},
        {"a text length of 0", Image(0, 0, 0, 61), "no sensible"},
        {"offsets that do not fit each other", Image(2000, 2001), "do not fit"},
        {"a text offset inside the slot", Image(1010, 1556), "do not fit"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(container::FindSlot(c.image, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

// Storing subtracts the shift modulo 256 and reading adds it back, so bytes below 61 wrap around
// and still come back unchanged. A text shorter than the block is filled up with blanks before the
// shift is applied.
TEST(ContainerText, IsStoredLoweredByTheShiftAndPaddedWithBlanks) {
    std::string error;
    const auto slot = container::FindSlot(Image(), error);
    ASSERT_TRUE(slot);
    // 'A' - 61 = 4; 0x10 - 61 wraps to 0xD3; 0xF0 - 61 = 0xB3.
    const std::string text = std::string("A\x10\xF0", 3);
    const auto block = container::StoreText(text, *slot, error);
    ASSERT_TRUE(block) << error;
    ASSERT_EQ(block->size(), 546u);
    EXPECT_EQ((*block)[0], 4);
    EXPECT_EQ((*block)[1], 0xD3);
    EXPECT_EQ((*block)[2], 0xB3);
    // A blank is 32, and 32 - 61 = -29 wraps to 0xE3. The loop runs to the last byte of the block,
    // so the one that reading skips is filled as well.
    for (size_t i = 3; i < 546; ++i) ASSERT_EQ((*block)[i], uint8_t(' ' - 61)) << i;
    // 3 characters and 542 blanks make 545, one less than the block holds.
    EXPECT_EQ(container::ReadText(*block, *slot), text + std::string(542, ' '));
    EXPECT_EQ(container::ReadText(*block, *slot).size(), 545u) << "the last byte is never read";
}

// The limit is 545, the block length less the byte that is not read. A text of exactly 545 passes,
// and 548 is reported as 548 - 545 = 3 too many.
TEST(ContainerText, ATextTooLongIsRefusedWithTheExcess) {
    std::string error;
    const auto slot = container::FindSlot(Image(), error);
    ASSERT_TRUE(slot);
    EXPECT_TRUE(container::StoreText(std::string(545, 'x'), *slot, error));
    EXPECT_FALSE(container::StoreText(std::string(548, 'x'), *slot, error));
    EXPECT_NE(error.find("3 characters too many"), std::string::npos) << error;
}

// The file is the image, then 546 bytes of text, then the picture, with no gap. The default image
// is 1000 filler bytes, the slot and 500 more, and its size is the text offset; the picture offset
// is that size plus 546. Both are written into the slot without changing the image's length.
TEST(ContainerBuild, PutsTheBlocksBehindThePatchedImage) {
    std::string error;
    const std::vector<uint8_t> image = Image();
    const std::vector<uint8_t> gif = SmallGif();
    const auto slot = container::FindSlot(image, error);
    const auto block = container::StoreText("Hello", *slot, error);
    const auto packed = container::build(image, *block, gif, error);
    ASSERT_TRUE(packed) << error;
    ASSERT_EQ(packed->size(), image.size() + 546 + gif.size());
    const auto layout = container::ReadLayout(*packed, error);
    ASSERT_TRUE(layout) << error;
    EXPECT_EQ(layout->image_length, image.size());
    EXPECT_EQ(layout->text_offset, image.size());
    EXPECT_EQ(layout->picture_offset, image.size() + 546);
    EXPECT_EQ(layout->picture_length, gif.size());
    EXPECT_EQ(layout->slot.text_offset, int32_t(image.size()));
    EXPECT_EQ(layout->slot.picture_offset, int32_t(image.size() + 546));
    // Only the slot's two offsets differ from the image; the blocks follow as given.
    std::vector<uint8_t> unpatched(packed->begin(), packed->begin() + long(image.size()));
    // Setting both offsets back to 0 must give the image byte for byte, which shows that patching
    // touched nothing else.
    container::PatchSlot(unpatched, layout->slot, 0, 0);
    EXPECT_EQ(unpatched, image);
    EXPECT_TRUE(std::equal(block->begin(), block->end(), packed->begin() + long(image.size())));
    EXPECT_TRUE(std::equal(gif.begin(), gif.end(), packed->begin() + long(image.size() + 546)));
    EXPECT_EQ(container::ReadText(Bytes(*packed).subspan(layout->text_offset, 546), layout->slot).substr(0, 6),
              "Hello ");

    // A container given as the image: its image part is used.
    const auto again = container::build(*packed, *block, gif, error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(*again, *packed);
}

// One spoiled input per call: a text block one byte short of the slot's length, a picture with a
// byte behind its trailer, a picture that lost its last 3 bytes, and an image without a slot.
TEST(ContainerBuild, RefusesBlocksThatDoNotFit) {
    std::string error;
    const std::vector<uint8_t> image = Image();
    const std::vector<uint8_t> gif = SmallGif();
    std::vector<uint8_t> behind = gif;
    behind.push_back(0);
    std::vector<uint8_t> cut = gif;
    cut.resize(cut.size() - 3);
    const std::vector<uint8_t> block(546, 0);
    EXPECT_FALSE(container::build(image, std::vector<uint8_t>(545, 0), gif, error));
    EXPECT_FALSE(container::build(image, block, behind, error));
    EXPECT_FALSE(container::build(image, block, cut, error));
    EXPECT_FALSE(container::build(std::vector<uint8_t>(5000, 1), block, gif, error));
}

TEST(ContainerLayout, RefusesWhatIsNotAWholeContainer) {
    std::string error;
    const std::vector<uint8_t> gif = SmallGif();
    const auto packed = *container::build(Image(), std::vector<uint8_t>(546, 0), gif, error);
    std::vector<uint8_t> trailing = packed;
    trailing.insert(trailing.end(), {1, 2, 3});
    std::vector<uint8_t> short_gif = packed;
    short_gif.resize(short_gif.size() - 10);
    std::vector<uint8_t> shifted = packed;  // one byte more between the blocks
    // The inserted byte lands exactly at the picture offset, so the offset in the slot now points
    // at a 0 instead of the G of the signature.
    shifted.insert(shifted.begin() + long(Image().size() + 546), 0);
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        const char* reason;
    } cases[] = {
        {"a plain image", Image(), "never patched"},
        {"bytes behind the trailer", trailing, "3 bytes behind"},
        {"a picture cut short", short_gif, "no whole GIF"},
        {"a gap between the blocks", shifted, "no whole GIF"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(container::ReadLayout(c.file, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

// The picture has each kind of part that the walk has to step over: a global colour table, a
// comment extension with sub-blocks of 3 and 2 bytes, a local colour table and the image data.
TEST(GifLength, WalksTheBlocksToTheTrailer) {
    gifgen::Parts parts;
    parts.colors = gifgen::make_colors(8, 1);
    parts.before_image = {'!', 0xFE, 3, 'a', 'b', 'c', 2, 'd', 'e', 0};
    parts.image_flags = 0x81;  // a local table of 4 entries
    std::vector<uint8_t> local = gifgen::make_colors(2, 1);
    // The local table follows the image descriptor directly, so it goes in front of the packed
    // codes: 4 colours of 3 bytes, as the flags 0x81 announce.
    parts.image_data = local;
    const std::vector<uint8_t> data = gifgen::pack_codes({256, 1, 257}, 8);
    parts.image_data.insert(parts.image_data.end(), data.begin(), data.end());
    const std::vector<uint8_t> gif = gifgen::assemble(parts);
    EXPECT_EQ(container::GifLength(gif), gif.size());
    std::vector<uint8_t> more = gif;
    // Bytes behind the trailer don't count, which is how a caller can tell that something follows
    // the picture.
    more.insert(more.end(), 7, 0x55);
    EXPECT_EQ(container::GifLength(more), gif.size());
    // The cuts are an empty file, one inside the 13 bytes of header and screen descriptor, one
    // inside the global table (256 colours of 3 bytes, so it ends at 781), and one that lacks only
    // the trailer.
    for (size_t cut : {size_t(0), size_t(12), size_t(400), gif.size() - 1})
        EXPECT_FALSE(container::GifLength(Bytes(gif).first(cut))) << "cut at " << cut;
}

// The bytes must come back unchanged, zeros and line ends included, hence the binary mode for
// writing. A file that can't be opened gives no value and a message.
TEST(ContainerFiles, ReadsWholeFilesAndSaysWhenOneIsMissing) {
    std::string error;
    const std::string dir = ::testing::TempDir();
    const std::string path = dir + "/zorvex-container-read";
    const std::vector<uint8_t> gif = SmallGif();
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(gif.data(), 1, gif.size(), f);
    std::fclose(f);
    EXPECT_EQ(files::read_file(path, error), gif);
    std::remove(path.c_str());
    EXPECT_FALSE(files::read_file(dir + "/no/such/file", error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

// The built program file.
class BuiltContainer : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can use file_ without
    // checking that it was read.
    void SetUp() override {
        std::string error;
        auto file = files::read_file(kBuild + "/zorvex.exe", error);
        ASSERT_TRUE(file) << error;
        file_ = std::move(*file);
    }
    std::vector<uint8_t> file_;
};

TEST_F(BuiltContainer, HoldsTheTextBlockAndThePictureAtTheOffsetsTheShowReads) {
    std::string error;
    const auto layout = container::ReadLayout(file_, error);
    ASSERT_TRUE(layout) << error;
    // The show has these numbers as constants of its own, while the tools take them from the slot.
    // They must agree, or the show would read the text differently from the way it was stored.
    EXPECT_EQ(layout->text_length, size_t(TextLength));
    EXPECT_EQ(layout->slot.text_lead, TextLead);
    EXPECT_EQ(layout->slot.scramble_shift, ScrambleShift);
    // The text block directly behind the image, the picture directly behind it
    // (its signature at the picture offset), nothing behind the trailer.
    EXPECT_EQ(layout->picture_offset, layout->text_offset + 546);
    EXPECT_EQ(0, std::memcmp(file_.data() + layout->picture_offset, "GIF", 3));
    // The walk over the GIF has to end exactly at the end of the file, so neither a cut picture
    // nor surplus bytes get through.
    EXPECT_EQ(container::GifLength(Bytes(file_).subspan(layout->picture_offset)), file_.size() - layout->picture_offset);
    EXPECT_EQ(file_.back(), ';');
    const std::string text = container::ReadText(Bytes(file_).subspan(layout->text_offset, 546), layout->slot);
    EXPECT_EQ(text.size(), 545u);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    // The picture is the one the build was given.
    const auto picture = files::read_file(ZORVEX_PICTURE_FILE, error);
    ASSERT_TRUE(picture) << error;
    EXPECT_TRUE(std::equal(picture->begin(), picture->end(), file_.begin() + long(layout->picture_offset)));
}

// The linker's output is kept beside the finished program. Its slot must still be unpatched, and
// the front part of the program must equal it once both offsets are set back to 0.
TEST_F(BuiltContainer, IsTheLinkedImageWithItsSlotPatched) {
    std::string error;
    const auto layout = container::ReadLayout(file_, error);
    ASSERT_TRUE(layout) << error;
    const auto image = files::read_file(kBuild + "/zorvex-image", error);
    ASSERT_TRUE(image) << error;
    ASSERT_EQ(image->size(), layout->image_length);
    const auto slot = container::FindSlot(*image, error);
    ASSERT_TRUE(slot) << error;
    EXPECT_FALSE(slot->patched());
    std::vector<uint8_t> part(file_.begin(), file_.begin() + long(layout->image_length));
    container::PatchSlot(part, layout->slot, 0, 0);
    EXPECT_EQ(part, *image);
}

// Gives the first line that starts with the frame number, without its line end, or an empty string
// if there is none. The blank is part of the search, so 15 doesn't match a line for frame 150. A
// last line without a line end is found too.
std::string TraceLine(const std::string& trace, int frame) {
    const std::string start = std::to_string(frame) + " ";
    size_t at = 0;
    while (at < trace.size()) {
        const size_t end = trace.find('\n', at);
        const std::string line = trace.substr(at, end - at);
        if (line.rfind(start, 0) == 0) return line;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return "";
}

// Eight lower-case hex digits with leading zeros, the form in which the trace gives its checksums,
// so they can be compared as text.
std::string Crc(const std::vector<uint8_t>& bytes) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08lx", crc32(0, bytes.data(), uInt(bytes.size())));
    return hex;
}

TEST_F(BuiltContainer, TheShowDecodesItsPicture) {
    std::string error;
    const auto layout = container::ReadLayout(file_, error);
    ASSERT_TRUE(layout) << error;
    // The picture runs to the end of the file, so everything from its offset on goes to the test's
    // own decoder. Its result is what the show's screen is measured against.
    const auto decoded = gifgen::decode(std::vector<uint8_t>(file_.begin() + long(layout->picture_offset), file_.end()));
    ASSERT_TRUE(decoded);
    const std::string trace_path = ::testing::TempDir() + "/zorvex-container-trace.txt";
    // The quotes keep paths with blanks whole. The limit of 174 frames ends the run at the last
    // frame looked at below.
    const std::string command = "cd '" + kBuild + "' && ./zorvex.exe --headless --max-frames 174 --trace '" + trace_path +
                                "' 2>/dev/null";
    const int status = std::system(command.c_str());
    // Checked first because the exit code means something only if the command ended by itself and
    // not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "stopped by the frame limit";
    const auto trace_bytes = files::read_file(trace_path, error);
    ASSERT_TRUE(trace_bytes) << error;
    const std::string trace(trace_bytes->begin(), trace_bytes->end());
    std::remove(trace_path.c_str());
    // The palette is expected to be the same in both frames, so its checksum is worked out once.
    const std::string dac = Crc(gifgen::shown_palette(*decoded));
    // Frame 15: black, with the picture's palette loaded.
    EXPECT_EQ(TraceLine(trace, 15), "15 vga " + Crc(std::vector<uint8_t>(192000, 0)) + " " +
                                         Crc(std::vector<uint8_t>(64000, 0)) + " " + dac);
    // Frame 174: the reveal is done, the screen shows the whole picture.
    char mode[8] = {}, screen[16] = {}, shown[16] = {}, palette[16] = {};
    int frame = 0;
    // Five fields must be read. If the trace has no line for frame 174, TraceLine gives an empty
    // string and the test stops here. The checksum in screen is read only to get to the fields
    // behind it.
    ASSERT_EQ(std::sscanf(TraceLine(trace, 174).c_str(), "%d %7s %15s %15s %15s", &frame, mode, screen, shown, palette), 5);
    EXPECT_STREQ(mode, "vga");
    EXPECT_EQ(shown, Crc(gifgen::placed_page(*decoded)));
    EXPECT_EQ(palette, dac);
}

}  // namespace
