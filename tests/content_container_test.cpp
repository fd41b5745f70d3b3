// The built zorvex.exe carries our own text and picture, and the show reads
// them from wherever they are started; without its blocks the show is black,
// ends well and says what it could not read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "content/container.h"
#include "content/text.h"
#include "content_images.h"
#include "platform/vga.h"

namespace {

namespace fs = std::filesystem;
using content_test::ReadBytes;

const fs::path kBuild = ZORVEX_BINARY_DIR;
const fs::path kSource = ZORVEX_SOURCE_DIR;

TEST(BuiltContainer, HoldsOurTextAtTheTextOffsetAndOurPictureDirectlyBehindIt) {
    std::vector<uint8_t> exe = ReadBytes(kBuild / "zorvex.exe");
    std::string error;
    auto layout = container::ReadLayout(exe, error);
    ASSERT_TRUE(layout) << error;
    EXPECT_EQ(layout->text_length, 546u);
    EXPECT_EQ(layout->picture_offset, layout->text_offset + layout->text_length) << "nothing between the blocks";

    std::vector<uint8_t> text_file = ReadBytes(kSource / "assets/scroll.txt");
    std::string want;
    ASSERT_TRUE(content::TextToCp437(std::string(text_file.begin(), text_file.end()), 545, want, error)) << error;
    const container::Bytes all(exe);
    EXPECT_EQ(container::ReadText(all.subspan(layout->text_offset, layout->text_length), layout->slot), want);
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
void ExpectOurPicture(const fs::path& png_path) {
    Png frame = ReadPng(png_path);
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

void ExpectBlack(const fs::path& png_path) {
    Png frame = ReadPng(png_path);
    ASSERT_EQ(frame.width, 320);
    EXPECT_EQ(std::count(frame.rgb.begin(), frame.rgb.end(), 0), long(frame.rgb.size()));
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of the host's that say what the show could not read.
std::vector<std::string> MissingDataLines(const std::string& err) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < err.size()) {
        size_t end = err.find('\n', at);
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(at, end - at);
        if (line.rfind("zorvex: the show has", 0) == 0) out.push_back(line);
        at = end + 1;
    }
    return out;
}

TEST_F(ShowInAFolder, ShowsOurPictureAfterTheReveal) {
    fs::copy_file(kBuild / "zorvex.exe", dir / "zorvex.exe");
    ASSERT_EQ(Shell("cd '" + dir.string() + "' && ./zorvex.exe --headless --keys 2000:space --dump-frames d --frames 174"),
              0);
    ExpectOurPicture(dir / "d/frame-000174.png");
}

// The stand-in PC's current folder is the program's own, not the folder
// it was started from.
TEST_F(ShowInAFolder, StartedFromAnotherFolderTheShowReadsItsOwnFile) {
    ASSERT_EQ(Shell("cd '" + dir.string() + "' && '" + (kBuild / "zorvex.exe").string() +
                    "' --headless --keys 2000:space --dump-frames d --frames 174 2>err.txt"),
              0);
    ExpectOurPicture(dir / "d/frame-000174.png");
    EXPECT_TRUE(MissingDataLines(read_text(dir / "err.txt")).empty()) << read_text(dir / "err.txt");
}

// A copy of the program without the blocks behind it, and a program whose
// zorvex.exe is a pipe: black, exit code 0, and one line naming what is
// missing and where (the pipe is never waited on).
TEST_F(ShowInAFolder, WithoutItsBlocksTheShowIsBlackEndsWithExitCode0AndSaysWhatIsMissing) {
    std::vector<uint8_t> exe = ReadBytes(kBuild / "zorvex.exe");
    std::string error;
    auto layout = container::ReadLayout(exe, error);
    ASSERT_TRUE(layout) << error;
    struct Case {
        const char* what;
        const char* program;  // the copy that runs, in the folder
        std::string said;
    } cases[] = {
        {"no blocks", "zorvex.exe",
         (dir / "zorvex.exe").string() + " ends at byte " + std::to_string(layout->text_offset)},
        {"a pipe", "intro.exe", "zorvex.exe in " + dir.string() + " is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (std::string(c.program) == "zorvex.exe") {
            std::ofstream(dir / "zorvex.exe", std::ios::binary)
                .write(reinterpret_cast<const char*>(exe.data()), std::streamsize(layout->text_offset));
            fs::permissions(dir / "zorvex.exe", fs::perms::owner_all);
        } else {
            fs::copy_file(kBuild / "zorvex.exe", dir / c.program);
            ASSERT_EQ(::mkfifo((dir / "zorvex.exe").c_str(), 0644), 0);
        }
        ASSERT_EQ(Shell("cd / && timeout 60 '" + (dir / c.program).string() +
                        "' --headless --keys 2000:space --dump-frames '" + (dir / "d").string() +
                        "' --frames 300 2>'" + (dir / "err.txt").string() + "'"),
                  0);
        ExpectBlack(dir / "d/frame-000300.png");
        const std::vector<std::string> said = MissingDataLines(read_text(dir / "err.txt"));
        ASSERT_EQ(said.size(), 1u) << read_text(dir / "err.txt");
        EXPECT_NE(said[0].find("neither its picture nor its text"), std::string::npos) << said[0];
        EXPECT_NE(said[0].find(c.said), std::string::npos) << said[0];
    }
}

}  // namespace
