// The built zorvex.exe carries our own text and picture, and the show reads
// them; without its zorvex.exe in the folder the show is black but ends well.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "content_images.h"
#include "platform/vga.h"
#include "tools/container.h"
#include "tools/pack.h"

namespace {

namespace fs = std::filesystem;
using content_test::ReadBytes;

const fs::path kBuild = ZORVEX_BINARY_DIR;
const fs::path kSource = ZORVEX_SOURCE_DIR;

TEST(BuiltContainer, HoldsOurTextAtTheTextOffsetAndOurPictureDirectlyBehindIt) {
    std::vector<uint8_t> exe = ReadBytes(kBuild / "zorvex.exe");
    std::string error;
    auto layout = container::read_layout(exe, error);
    ASSERT_TRUE(layout) << error;
    EXPECT_EQ(layout->text_length, 546u);
    EXPECT_EQ(layout->picture_offset, layout->text_offset + layout->text_length) << "nothing between the blocks";

    std::vector<uint8_t> text_file = ReadBytes(kSource / "assets/scroll.txt");
    std::string want;
    ASSERT_TRUE(tools::TextToCp437(std::string(text_file.begin(), text_file.end()), 545, want, error)) << error;
    const container::Bytes all(exe);
    EXPECT_EQ(container::read_text(all.subspan(layout->text_offset, layout->text_length), layout->slot), want);
    // Each stored byte is the character lowered by the shift; the unused
    // last byte is a stored blank.
    EXPECT_EQ(exe[layout->text_offset], uint8_t(want[0] - layout->slot.scramble_shift));
    EXPECT_EQ(exe[layout->picture_offset - 1], uint8_t(' ' - layout->slot.scramble_shift));

    const std::vector<uint8_t> picture = ReadBytes(kSource / "assets/picture.gif");
    ASSERT_EQ(std::string(exe.begin() + long(layout->picture_offset), exe.begin() + long(layout->picture_offset) + 6),
              "GIF87a");
    EXPECT_EQ(layout->picture_length, picture.size());
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), exe.begin() + long(layout->picture_offset)))
        << "the picture behind the text block is not assets/picture.gif";
}

// Runs a command; its exit code.
int Shell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Png {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

Png ReadPng(const fs::path& path) {
    Png png;
    std::vector<uint8_t> bytes = ReadBytes(path);
    png.rgb = content_test::DecodePngRgb(bytes, png.width, png.height);
    return png;
}

class ShowInAFolder : public testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("zorvex-content-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
};

// Frame 174 shows the whole picture, before the scroller's first copy.
TEST_F(ShowInAFolder, ShowsOurPictureAfterTheReveal) {
    fs::copy_file(kBuild / "zorvex.exe", dir / "zorvex.exe");
    ASSERT_EQ(Shell("cd '" + dir.string() + "' && ./zorvex.exe --headless --keys 2000:space --dump-frames d --frames 174"),
              0);
    Png frame = ReadPng(dir / "d/frame-000174.png");
    ASSERT_EQ(frame.width, 320);
    content_test::Decoded picture;
    ASSERT_TRUE(content_test::DecodeWithGiflib(ReadBytes(kSource / "assets/picture.gif"), picture));
    int wrong = 0;
    for (size_t i = 0; i < picture.indices.size(); ++i) {
        int index = picture.indices[i];
        for (int k = 0; k < 3; ++k) {
            uint8_t want = index == 0 ? 0 : pc::dac_to_8bit(picture.table[index * 3 + k] >> 2);
            if (frame.rgb[i * 3 + k] != want) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(ShowInAFolder, WithoutItsFileTheShowIsBlackAndEndsWithExitCode0) {
    ASSERT_EQ(Shell("cd '" + dir.string() + "' && '" + (kBuild / "zorvex.exe").string() +
                  "' --headless --keys 2000:space --dump-frames d --frames 300 2>/dev/null"),
              0);
    Png frame = ReadPng(dir / "d/frame-000300.png");
    ASSERT_EQ(frame.width, 320);
    EXPECT_EQ(std::count(frame.rgb.begin(), frame.rgb.end(), 0), long(frame.rgb.size()));
}

}  // namespace
