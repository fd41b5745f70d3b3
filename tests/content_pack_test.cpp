// zorvex-pack from the command line: round trips whose show runs, --info,
// and the one-line errors that leave no output behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "content_images.h"
#include "platform/vga.h"
#include "content/container.h"
#include "content/show_gif.h"

namespace {

namespace fs = std::filesystem;
using content_test::ReadBytes;
using content_test::WriteBytes;

// Both macros must be defined by the build as paths. The programs under test come from the build
// folder; our own picture, the tunes and the README come from the source folder.
const fs::path kBuild = ZORVEX_BINARY_DIR;
const fs::path kSource = ZORVEX_SOURCE_DIR;

// What one command did. The code stays -1 unless the shell that ran it ended normally; out and err
// hold the complete captured streams, so tests can check that nothing was printed as well as what
// was.
struct Result {
    int code = -1;
    std::string out, err;
};

// Reads in binary, so a carriage return or a control character in the packer's output reaches the
// comparison unchanged. A file that cannot be opened gives an empty string rather than a test
// failure.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test a folder of its own, with a photo and a text to pack and an empty folder "out"
// for results. Commands run inside it, and since "out" starts empty, whatever is found there
// afterwards was put there by the test itself or by the packer.
class Pack : public testing::Test {
protected:
    // The current folder of the commands run. Tests can therefore pass plain names such as
    // photo.png and expect messages like "cannot open none.png" word for word, though this path
    // differs from run to run.
    fs::path dir;

    void SetUp() override {
        // A parameterised test's name holds a '/': made a plain name, so that
        // the folder TearDown removes is the whole of what SetUp made.
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        // The process number keeps test programs running at the same time apart, and the test's
        // name keeps the tests of one program apart.
        dir = fs::temp_directory_path() / ("zorvex-pack-" + std::to_string(::getpid()) + "-" + name);
        // A run that was killed never reached TearDown, and process numbers come round again, so a
        // folder of this name may still hold old files. Left there, they would show up as output
        // of the packer.
        fs::remove_all(dir);
        fs::create_directories(dir / "out");
        // At 640x480 the photo is larger than the 320x200 screen, so it has to be converted and
        // cannot go into the intro as it is.
        WriteBytes(dir / "photo.png", content_test::EncodePng(content_test::Photo(640, 480), 640, 480));
        // 33 characters without the line end, three of them outside ASCII, so that packing has to
        // go from UTF-8 to code page 437 and --info back again. The literal is split after \x9F
        // because a hex escape would swallow the "e" that follows as another digit.
        WriteText("text.txt", "Greetings from a test ... Gr\xC3\xBC\xC3\x9F" "e \xE2\x98\xBA\n");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes the bytes as they are given, line ends included, and replaces a file of that name.
    // Despite the parameter's name the bytes need not be UTF-8: the rejection tests pass Latin-1
    // and random bytes too.
    void WriteText(const std::string& name, const std::string& utf8) {
        std::ofstream(dir / name, std::ios::binary) << utf8;
    }

    // Runs a command in the test's folder.
    Result Shell(const std::string& command) {
        Result r;
        // The redirections stand behind the command, so in a chain of commands they belong to its
        // last part, and a relative name there is resolved in whatever folder the chain is in by
        // then.
        int status = std::system(("cd '" + dir.string() + "' && " + command + " >stdout.txt 2>stderr.txt").c_str());
        // A program killed by a signal shows up as -1 or as the shell's 128 plus the signal
        // number. Either way it differs from 0, 1 and 2, the codes the packer's tests expect, so a
        // crash is not taken for a refusal.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = Slurp(dir / "stdout.txt");
        r.err = Slurp(dir / "stderr.txt");
        // The captures are removed once read, so that a later command that fails before opening
        // them yields empty strings and not the output of the command before it.
        fs::remove(dir / "stdout.txt");
        fs::remove(dir / "stderr.txt");
        return r;
    }

    // The arguments go to the shell as they stand. Tests must quote names with blanks themselves,
    // and can use the shell to make arguments that are awkward to write here, as with "$(printf
    // ...)".
    Result PackWith(const std::string& args) {
        // Built up in place: gcc 12 takes "'" + a temporary for an overlapping copy.
        std::string command(1, '\'');
        command += (kBuild / "zorvex-pack").string();
        command += "' ";
        command += args;
        return Shell(command);
    }

    // Starts with a blank so that it can be appended to any argument list. Naming the built
    // program outright keeps a test independent of the packer's own search for a zorvex.exe.
    std::string From() const { return " --from '" + (kBuild / "zorvex.exe").string() + "'"; }

    // What --info says after "text" on its last line.
    std::string InfoText(const std::string& file) {
        Result r = PackWith("--info " + file);
        EXPECT_EQ(r.code, 0) << r.err;
        // The line end and the run of blanks are part of the search, because "text offset" and
        // "text length" begin with the same word. Labels are padded to 16 columns; with the line
        // end in front that makes the 17 characters skipped below.
        size_t at = r.out.find("\ntext            ");
        if (at == std::string::npos) return "(no text line)";
        std::string line = r.out.substr(at + 17);
        return line.substr(0, line.find('\n'));
    }

    // Runs the show in the output folder and returns the frame that shows
    // the whole picture, as RGB.
    std::vector<uint8_t> ShowFrame174() {
        // Needs a packed out/zorvex.exe. The frame is taken before the scroller draws its first
        // copy, so it holds the picture alone and can be compared byte for byte with the packed
        // one.
        Result r = Shell("cd out && ./zorvex.exe --headless --keys 400:space --dump-frames d --frames 174");
        EXPECT_EQ(r.code, 0) << r.err;
        std::vector<uint8_t> png = ReadBytes(dir / "out/d/frame-000174.png");
        int w = 0, h = 0;
        std::vector<uint8_t> rgb = content_test::DecodePngRgb(png, w, h);
        // Only the width is checked here, and a failure does not stop the caller. Callers compare
        // the size of the result before they index into it.
        EXPECT_EQ(w, 320);
        return rgb;
    }

    // The packed picture as the show's screen shows it: entry 0 black, the
    // others at 6 bits.
    std::vector<uint8_t> PackedPictureOnScreen() {
        std::vector<uint8_t> exe = ReadBytes(dir / "out/zorvex.exe");
        std::string error;
        auto layout = container::ReadLayout(exe, error);
        EXPECT_TRUE(layout) << error;
        // The ASSERT macros return without a value and so cannot be used in a function that
        // returns one. The expectation above records the failure, and this return keeps the
        // missing layout from being read.
        if (!layout) return {};
        content_test::Decoded d;
        EXPECT_TRUE(content_test::DecodeWithGiflib(
            std::vector<uint8_t>(exe.begin() + long(layout->picture_offset), exe.end()), d));
        // Dropping the low two bits repeats what a 6-bit colour register keeps: 200 and 203 both
        // become 50 and look the same on the screen. Index 0 comes out black whatever colour the
        // GIF's table gives it.
        std::vector<uint8_t> rgb;
        for (uint8_t index : d.indices)
            for (int k = 0; k < 3; ++k) rgb.push_back(index == 0 ? 0 : pc::dac_to_8bit(d.table[index * 3 + k] >> 2));
        return rgb;
    }

    // Tests compare this with the exact set they expect, so a temporary or half-written file left
    // beside the output fails them as well. Folders count by their own name; what is in them is
    // not listed.
    std::set<std::string> OutFolder() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / "out")) names.insert(e.path().filename().string());
        return names;
    }
};

TEST_F(Pack, APngPhotoBecomesAnIntroWhoseShowRuns) {
    Result r = PackWith("--picture photo.png --text text.txt --out out/zorvex.exe" + From());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The summary gives the size of the file that was read, not the 320x200 of the picture that
    // was packed.
    EXPECT_NE(r.out.find("converted from 640x480"), std::string::npos) << r.out;
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out/zorvex.exe").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR) << "the new zorvex.exe can be started";

    // The text comes back without its line end and without the blanks that pad it to the block's
    // length.
    EXPECT_EQ(InfoText("out/zorvex.exe"), "Greetings from a test ... Gr\xC3\xBC\xC3\x9F" "e \xE2\x98\xBA");
    std::vector<uint8_t> shown = ShowFrame174();
    std::vector<uint8_t> packed = PackedPictureOnScreen();
    ASSERT_EQ(shown.size(), packed.size());
    EXPECT_TRUE(shown == packed) << "the show does not show the packed picture";
}

// The GIF's image is smaller than its screen, interlaced, and has a local table and a transparent
// colour, so it has to be rebuilt. The text ends in a carriage return and a line feed, and --info
// must show neither.
TEST_F(Pack, AGifWithExtensionsBecomesAnIntroWhoseShowRuns) {
    WriteBytes(dir / "ext.gif", content_test::GifWithExtensions());
    WriteText("other.txt", "Another text\r\n");
    Result r = PackWith("--picture ext.gif --text other.txt --out out/zorvex.exe" + From());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(InfoText("out/zorvex.exe"), "Another text");
    std::vector<uint8_t> shown = ShowFrame174();
    ASSERT_EQ(shown.size(), 320u * 200 * 3);
    EXPECT_TRUE(shown == PackedPictureOnScreen());
    // The middle third of the image is green on the screen.
    const uint8_t* middle = shown.data() + (100 * 320 + 160) * 3;
    // The middle of the 120x90 GIF screen is (60,45). The image starts at (10,15), so that is its
    // own pixel (50,30), inside the green third between columns 33 and 66. Bounds are used in
    // place of exact values because conversion and the 6-bit palette may shift a colour a little.
    EXPECT_GT(middle[1], 200);
    EXPECT_LT(middle[0], 60);
}

// One file of each format read: packed, its show shows the packed picture.
struct RoundTrip {
    // Becomes the last part of the test's name, where GoogleTest accepts letters, digits and
    // underscores only.
    const char* name;
    const char* file;
    // A plain function pointer, so a lambda put here must capture nothing. It is called in the
    // test's body, which means a picture is made only when its case runs and not while the cases
    // are registered.
    std::vector<uint8_t> (*make)();
    const char* said;  // part of the line zorvex-pack prints
};

// Pack is a testing::Test already, so only the parameter interface is added. TestWithParam would
// bring in a second testing::Test base.
class PackEachFormat : public Pack, public testing::WithParamInterface<RoundTrip> {};

TEST_P(PackEachFormat, IntoAnIntroWhoseShowShowsIt) {
    const RoundTrip& c = GetParam();
    WriteBytes(dir / c.file, c.make());
    Result r = PackWith(std::string("--picture ") + c.file + " --text text.txt --out out/zorvex.exe" + From());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    std::vector<uint8_t> shown = ShowFrame174();
    ASSERT_EQ(shown.size(), 320u * 200 * 3);
    EXPECT_TRUE(shown == PackedPictureOnScreen()) << "the show does not show the packed picture";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PackEachFormat,
    testing::Values(
        RoundTrip{"Png", "photo2.png", [] { return content_test::EncodePng(content_test::Photo(500, 300), 500, 300); },
                  "converted from 500x300 PNG"},
        // A phone's photo, stored on its side with EXIF orientation 6.
        RoundTrip{"JpegFromAPhone", "phone.jpg",
                  [] {
                      // Turns the photo a quarter to the left, as a camera held upright stores it:
                      // pixel (x,y) goes to row 399-x, column y of an image 300 wide. The top left
                      // pixel (0,0) lands at row 399, column 0, the bottom left corner; the
                      // clockwise turn that orientation 6 asks for brings it back to the top.
                      std::vector<uint8_t> upright = content_test::Photo(400, 300), stored(upright.size());
                      for (int y = 0; y < 300; ++y)
                          for (int x = 0; x < 400; ++x)
                              std::copy_n(&upright[(size_t(y) * 400 + x) * 4], 4,
                                          &stored[(size_t(399 - x) * 300 + y) * 4]);
                      // Width and height change places for the stored image, yet the summary has
                      // to say 400x300, the size after turning.
                      return content_test::EncodeJpeg(stored, 300, 400, {.exif_orientation = 6});
                  },
                  "converted from 400x300 JPEG, turned upright (orientation 6)"},
        RoundTrip{"Gif", "anim.gif",
                  [] {
                      // Four upright stripes of 40 columns, one for each colour of the table:
                      // column 95 gets 95 / 40 = 2, the third colour. The small second frame makes
                      // the file an animation.
                      std::vector<uint8_t> indices(size_t(160) * 100);
                      for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t(i % 160 / 40);
                      return content_test::WriteGif(160, 100, {200, 0, 0, 0, 200, 0, 0, 0, 200, 250, 250, 250},
                                                    {{0, 0, 160, 100, indices}, {0, 0, 10, 10, std::vector<uint8_t>(100)}});
                  },
                  "converted from 160x100 GIF"},
        RoundTrip{"Webp", "photo.webp",
                  [] { return content_test::EncodeWebp(content_test::Photo(320, 240), 320, 240, false); },
                  "converted from 320x240 WebP"},
        RoundTrip{"Tiff", "scan.tif",
                  [] { return content_test::WriteTiff(content_test::Photo(300, 200), 300, 200, {.compression = 5}); },
                  "converted from 300x200 TIFF"}),
    [](const testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

TEST_F(Pack, AReaderLayoutGifIsUsedAsItIsAndTheProgramComesFromAContainer) {
    // Pack once, then again from the packed file with our own picture.
    ASSERT_EQ(PackWith("--picture photo.png --text text.txt --out first.exe" + From()).code, 0);
    // The program is now taken from an intro that carries blocks already. The packer has to keep
    // the program image and drop the first photo and text, not append the new blocks behind them.
    Result r = PackWith("--picture '" + (kSource / "assets/picture.gif").string() +
                        "' --text text.txt --out out/zorvex.exe --from first.exe");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("used as it is"), std::string::npos) << r.out;
    std::vector<uint8_t> exe = ReadBytes(dir / "out/zorvex.exe");
    std::vector<uint8_t> gif = ReadBytes(kSource / "assets/picture.gif");
    std::vector<uint8_t> built = ReadBytes(kBuild / "zorvex.exe");
    std::string error;
    auto layout = container::ReadLayout(exe, error);
    ASSERT_TRUE(layout) << error;
    EXPECT_TRUE(std::equal(gif.begin(), gif.end(), exe.begin() + long(layout->picture_offset)));
    // The file must end with the picture's last byte. Anything more would be a remainder of the
    // first intro's blocks.
    EXPECT_EQ(exe.size(), layout->picture_offset + gif.size());
    // The program image is the built one, byte for byte.
    auto built_layout = container::ReadLayout(built, error);
    ASSERT_TRUE(built_layout) << error;
    EXPECT_TRUE(std::equal(built.begin(), built.begin() + long(built_layout->image_length), exe.begin()));
}

TEST_F(Pack, ByDefaultTheProgramComesFromZorvexExeInTheCurrentFolder) {
    // No --from is given in this test. The copy lies in the folder Shell changes to before it
    // starts the packer.
    fs::copy_file(kBuild / "zorvex.exe", dir / "zorvex.exe");
    Result r = PackWith("--picture photo.png --text text.txt --out out/zorvex.exe");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "out/zorvex.exe"));
}

TEST_F(Pack, WithoutOneInTheCurrentFolderTheProgramComesFromBesideThePacker) {
    // The test's folder holds no zorvex.exe at this point, while the packer is started by its full
    // path in the build folder, where the built one lies next to it.
    Result r = PackWith("--picture photo.png --text text.txt --out out/zorvex.exe");
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<uint8_t> packed = ReadBytes(dir / "out/zorvex.exe");
    std::vector<uint8_t> built = ReadBytes(kBuild / "zorvex.exe");
    std::string error;
    auto layout = container::ReadLayout(built, error);
    ASSERT_TRUE(layout) << error;
    // The comparison below reads image_length bytes from the packed file without a bound of its
    // own, so a shorter file has to stop the test here.
    ASSERT_GE(packed.size(), layout->image_length);
    EXPECT_TRUE(std::equal(built.begin(), built.begin() + long(layout->image_length), packed.begin()));
    // The current folder's file, when there is one, goes first.
    WriteBytes(dir / "zorvex.exe", {'o', 'l', 'd'});
    // Three bytes are no program, so this run must fail and name the file. Success would mean that
    // the packer had passed over the current folder's file and quietly taken the one beside
    // itself.
    r = PackWith("--picture photo.png --text text.txt --out out/zorvex.exe");
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("zorvex.exe"), std::string::npos) << r.err;
}

TEST_F(Pack, InfoTellsWhereTheBlocksLie) {
    Result r = PackWith("--info '" + (kBuild / "zorvex.exe").string() + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<uint8_t> built = ReadBytes(kBuild / "zorvex.exe");
    std::string error;
    auto layout = container::ReadLayout(built, error);
    ASSERT_TRUE(layout) << error;
    const std::string image = std::to_string(layout->image_length);
    const std::string picture = std::to_string(layout->picture_offset);
    // The text block begins where the program image ends, which is why one number serves for both
    // lines. The block has 546 bytes for 545 characters because its last byte is not shown. The
    // picture's line is matched only up to its colours, so what follows there is left open.
    for (const std::string& line :
         {"image length    " + image + " bytes\n", "text offset     " + image + "\n",
          "text length     546 bytes (545 characters shown, lead 39 blanks, scramble shift " +
              std::to_string(layout->slot.scramble_shift) + ")\n",
          "picture offset  " + picture + "\n",
          "picture         " + std::to_string(layout->picture_length) + " bytes, 320x200, 256 colours, "})
        EXPECT_NE(r.out.find(line), std::string::npos) << "missing: " << line << "in:\n" << r.out;
    // 27 is the length of the expected opening, from the Z of the first word to the exclamation
    // mark.
    EXPECT_EQ(InfoText("'" + (kBuild / "zorvex.exe").string() + "'").substr(0, 27), "ZORVEX PRESENTS ... ZORVEX!");
}

// The tune goes into the intro, --info names it, and the packed show plays
// it as --tune plays the module file; the show itself is frame for frame
// the show without it.
TEST_F(Pack, ATuneGoesIntoTheIntroWhoseShowIsUnchangedAndPlaysIt) {
    // The title, channels, length and size expected below belong to this very module, so
    // exchanging the file means changing those numbers too.
    const std::string tune = "'" + (kSource / "assets/tunes/band-bounce.s3m").string() + "'";
    Result r = PackWith("--picture photo.png --text text.txt --tune " + tune + " --out out/zorvex.exe" + From());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(", tune S3M 'zorvex: band bounce', 4 channels, 19.2 s, 3568 bytes\n"), std::string::npos)
        << r.out;
    r = PackWith("--info out/zorvex.exe");
    EXPECT_NE(r.out.find("\ntune            S3M 'zorvex: band bounce', 4 channels, 19.2 s, 3568 bytes\n"),
              std::string::npos)
        << r.out;
    // The parentheses confine the change of folder to a subshell. Shell appends its redirections
    // behind the closing one, so the captures are opened in the test's folder, where they are
    // read. The trace files, named inside, land in "out".
    const std::string show = "(cd out && ./zorvex.exe --headless --keys 900:space --audio-hash";
    Result with = Shell(show + " --trace with.txt)");
    // The same intro is run again with the module handed over as a file. Equal audio lines show
    // that the tune stored in the container plays as the file does.
    Result given = Shell(show + " --tune " + tune + ")");
    ASSERT_EQ(with.code, 0) << with.err;
    EXPECT_EQ(with.err, "");
    EXPECT_NE(with.out.find("audio "), std::string::npos);
    EXPECT_EQ(with.out, given.out);
    fs::rename(dir / "out/zorvex.exe", dir / "with.exe");
    ASSERT_EQ(PackWith("--picture photo.png --text text.txt --out out/zorvex.exe" + From()).code, 0);
    Result without = Shell(show + " --trace without.txt)");
    // The audio line of a show without a tune. It gives the comparison above its meaning: two
    // silent runs would agree with each other as well.
    EXPECT_EQ(without.out, "audio 0 00000000\n");
    // The traces of the intro with the tune and the one without must be the same, so the music
    // changes nothing in the course of the show.
    EXPECT_EQ(Slurp(dir / "out/with.txt"), Slurp(dir / "out/without.txt"));
    r = PackWith("--info out/zorvex.exe");
    EXPECT_NE(r.out.find("\ntune            none\n"), std::string::npos) << r.out;
}

// One refused command. The message is only a part of the error, which lets a case leave out an
// ending that depends on the file, as TruncatedPng does with the full length.
struct BadInput {
    const char* name;
    std::string args;     // {from} stands for the built zorvex.exe
    std::string message;  // a part of the one line on standard error
};

class PackRejects : public Pack, public testing::WithParamInterface<BadInput> {};

// Makes all the faulty files for each case, used or not, so that a case is nothing more than a
// command line and a message. Adding a case with a new kind of file means creating that file here.
TEST_P(PackRejects, WithOneLineAndNoOutput) {
    const BadInput& c = GetParam();
    // 55 characters more than the 545 that fit, the number the message has to name.
    WriteText("long.txt", std::string(600, 'x') + "\n");
    // "Price: 5 " takes nine columns, so the euro sign stands in column 10. It is valid UTF-8 but
    // has no place in code page 437, unlike the next file, which is not UTF-8 at all from its
    // fourth byte on.
    WriteText("euro.txt", "Price: 5 \xE2\x82\xAC\n");
    WriteText("latin1.txt", "caf\xE9\n");
    WriteText("notes.txt", "just some words");
    std::vector<uint8_t> built = ReadBytes(kBuild / "zorvex.exe");
    // Without its last 100 bytes the picture is incomplete, while the program in front is
    // untouched. The file must be refused as a container all the same, both by --info and as
    // --from.
    WriteBytes(dir / "cut.exe", std::vector<uint8_t>(built.begin(), built.end() - 100));
    // The old output: a program, the only kind --out replaces.
    WriteBytes(dir / "out/zorvex.exe", built);
    // Static, so the cases run in one process share it: 16384 x 16384 are 268,435,456 pixels to
    // compress, too slow to repeat for each case. The packer should refuse the file by the size it
    // claims.
    static const std::vector<uint8_t> bomb = content_test::PngBomb(16384);
    WriteBytes(dir / "bomb.png", bomb);
    std::vector<uint8_t> png = ReadBytes(dir / "photo.png");
    WriteBytes(dir / "cut.png", std::vector<uint8_t>(png.begin(), png.begin() + 5000));
    std::vector<uint8_t> bmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    bmp.resize(58, 0);
    // The name says PNG and the content BMP, and the expected message names BMP: the packer must
    // go by the content.
    WriteBytes(dir / "bmp.png", bmp);
    // Files of 100 MiB that take no room on the disk.
    for (const char* name : {"huge.png", "huge.txt"}) {
        // 100 MiB is above each limit the messages name: 64 MiB for a picture or a program, 256
        // KiB for a tune and 16 KiB for a text.
        std::ofstream(dir / name).close();
        fs::resize_file(dir / name, 100u << 20);
    }
    // Nobody ever writes to this pipe. A packer that opened it and waited for data would hang the
    // test, so it has to look at the kind of file first.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::vector<uint8_t> xm = ReadBytes(kSource / "assets/tunes/star-drift.xm");
    // 400 bytes are enough for the file to be recognised as an XM module, as the message shows,
    // but not for it to be played. notes.txt covers the file that is no module in the first place.
    WriteBytes(dir / "cut.xm", std::vector<uint8_t>(xm.begin(), xm.begin() + 400));

    std::string args = c.args;
    if (size_t at = args.find("{from}"); at != std::string::npos)
        args.replace(at, 6, "'" + (kBuild / "zorvex.exe").string() + "'");
    // Nothing is appended here, as some cases name a --from of their own and --info takes no other
    // options.
    Result r = PackWith(args);
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(r.out, "");
    // Has to come before the next check. For an empty string size() - 1 wraps round to npos, which
    // is also what find returns, so the test for one line would pass with no message at all.
    ASSERT_FALSE(r.err.empty());
    // The first line end must also be the last character, which holds for exactly one finished
    // line. A message without a line end fails too, since find then returns npos.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(r.err.rfind("zorvex-pack: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The old output stays as it was, and nothing else is left behind.
    EXPECT_EQ(ReadBytes(dir / "out/zorvex.exe"), built);
    EXPECT_EQ(OutFolder(), std::set<std::string>{"zorvex.exe"});
}

// Names in the messages are the ones given on the command line, not full paths. Several numbers
// follow from files made in the test or kept in the source folder, such as 5000 for cut.png and
// 26514 for the tune, and have to change along with them.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackRejects,
    testing::Values(
        BadInput{"MissingPicture", "--picture none.png --text text.txt --out out/zorvex.exe --from {from}",
                 "cannot open none.png: No such file or directory"},
        BadInput{"MissingText", "--picture photo.png --text none.txt --out out/zorvex.exe --from {from}",
                 "cannot open none.txt"},
        BadInput{"MissingProgram", "--picture photo.png --text text.txt --out out/zorvex.exe --from none.exe",
                 "cannot open none.exe"},
        BadInput{"UnreadablePicture", "--picture notes.txt --text text.txt --out out/zorvex.exe --from {from}",
                 "notes.txt: not a picture in a format that is read (PNG, JPEG, GIF, WebP and TIFF)"},
        BadInput{"PngBomb", "--picture bomb.png --text text.txt --out out/zorvex.exe --from {from}",
                 "bomb.png: the PNG claims 16384x16384 pixels (268.4 million), more than the 50 million"},
        BadInput{"TruncatedPng", "--picture cut.png --text text.txt --out out/zorvex.exe --from {from}",
                 "cut.png: the PNG is truncated after 5000 bytes of the "},
        BadInput{"BmpNamedPng", "--picture bmp.png --text text.txt --out out/zorvex.exe --from {from}",
                 "bmp.png: the file is a picture in the BMP format, which is not read"},
        BadInput{"PictureOf100MB", "--picture huge.png --text text.txt --out out/zorvex.exe --from {from}",
                 "cannot read huge.png: the file has 100 MiB, more than the 64 MiB a picture may have"},
        BadInput{"PictureFromAFifo", "--picture fifo --text text.txt --out out/zorvex.exe --from {from}",
                 "cannot read fifo: not a regular file (a FIFO)"},
        BadInput{"PictureFromAFolder", "--picture out --text text.txt --out out/zorvex.exe --from {from}",
                 "cannot read out: not a regular file (a folder)"},
        BadInput{"TextFromADevice", "--picture photo.png --text /dev/zero --out out/zorvex.exe --from {from}",
                 "cannot read /dev/zero: not a regular file (a character device)"},
        BadInput{"TextOf100MB", "--picture photo.png --text huge.txt --out out/zorvex.exe --from {from}",
                 "cannot read huge.txt: the file has 100 MiB, more than the 16 KiB a text may have"},
        BadInput{"TextFromAFifo", "--picture photo.png --text fifo --out out/zorvex.exe --from {from}",
                 "cannot read fifo: not a regular file (a FIFO)"},
        BadInput{"ProgramOf100MB", "--picture photo.png --text text.txt --out out/zorvex.exe --from huge.png",
                 "cannot read huge.png: the file has 100 MiB, more than the 64 MiB a program may have"},
        BadInput{"InfoOnAFifo", "--info fifo", "cannot read fifo: not a regular file (a FIFO)"},
        BadInput{"ProgramThatIsNotOurs", "--picture photo.png --text text.txt --out out/zorvex.exe --from photo.png",
                 "photo.png: not a zorvex program"},
        BadInput{"DamagedContainer", "--picture photo.png --text text.txt --out out/zorvex.exe --from cut.exe",
                 "cut.exe: not a zorvex container"},
        BadInput{"TooLongText", "--picture photo.png --text long.txt --out out/zorvex.exe --from {from}",
                 "long.txt: the text has 600 characters, 55 more than the 545"},
        BadInput{"CharacterWithoutCodePage437Form",
                 "--picture photo.png --text euro.txt --out out/zorvex.exe --from {from}",
                 "euro.txt: the text's character \"\xE2\x82\xAC\" (U+20AC) at line 1, column 10"},
        BadInput{"TextNotUtf8", "--picture photo.png --text latin1.txt --out out/zorvex.exe --from {from}",
                 "latin1.txt: the text is not UTF-8 at byte 4"},
        BadInput{"InfoOnAPicture", "--info photo.png", "photo.png: not a zorvex container"},
        BadInput{"InfoOnADamagedContainer", "--info cut.exe", "cut.exe: not a zorvex container"},
        BadInput{"InfoOnAMissingFile", "--info none.exe", "cannot open none.exe"},
        BadInput{"TuneThatIsNoModule",
                 "--picture photo.png --text text.txt --tune notes.txt --out out/zorvex.exe --from {from}",
                 "notes.txt: the tune is not a MOD, S3M, XM or IT module"},
        BadInput{"TuneCutShort", "--picture photo.png --text text.txt --tune cut.xm --out out/zorvex.exe --from {from}",
                 "cut.xm: the tune cannot be played as an XM module: it is damaged or cut short"},
        BadInput{"TuneOf100MB", "--picture photo.png --text text.txt --tune huge.txt --out out/zorvex.exe --from {from}",
                 "cannot read huge.txt: the file has 100 MiB, more than the 256 KiB a tune may have"},
        BadInput{"TuneAtTempo0",
                 "--picture photo.png --text text.txt --tune '" + (kSource / "tests/tunes/tempo-zero.xm").string() +
                     "' --out out/zorvex.exe --from {from}",
                 "tempo-zero.xm: the tune is damaged: it starts at a tempo of 0 and a speed of 0"},
        BadInput{"TuneFromAFifo", "--picture photo.png --text text.txt --tune fifo --out out/zorvex.exe --from {from}",
                 "cannot read fifo: not a regular file (a FIFO)"},
        BadInput{"LinkWithATune",
                 "--picture photo.png --text text.txt --tune '" + (kSource / "assets/tunes/star-drift.xm").string() +
                     "' --link https://example.org/zorvex.html --from {from}",
                 "a link cannot carry the tune of the new container (26514 bytes): --web makes a page with it, --share a short link"}),
    [](const testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

// An output that cannot be written is refused before any input is read:
// the picture here is not one, and the template no page template, yet the
// line is about the output.
TEST_F(Pack, AnOutputThatCannotBeWrittenIsRefusedBeforeTheInputsAreRead) {
    WriteText("notes.txt", "just some words");
    WriteText("plain.html", "<p>no places</p>");
    WriteText("file", "a file, not a folder");
    // In each case something else is wrong as well, so the message shows which check came first.
    // The last one has no picture or text and makes its page from the blocks of the program given
    // by --from.
    const struct {
        std::string args;
        std::string says;
    } cases[] = {
        {"--picture notes.txt --text text.txt --out missing/zorvex.exe",
         "cannot write missing/zorvex.exe: No such file or directory"},
        {"--picture notes.txt --text text.txt --out out", "cannot write out: it is a folder"},
        {"--picture notes.txt --text text.txt --out file/zorvex.exe", "cannot write file/zorvex.exe: Not a directory"},
        {"--picture notes.txt --text text.txt --web missing/z.html --template plain.html",
         "cannot write missing/z.html: No such file or directory"},
        {"--web out --template plain.html", "cannot write out: it is a folder"},
    };
    for (const auto& c : cases) {
        Result r = PackWith(c.args + From());
        EXPECT_EQ(r.code, 1) << c.args;
        EXPECT_EQ(r.err.rfind("zorvex-pack: " + c.says, 0), 0u) << c.args << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        // The packer must not create the folder its output would need.
        EXPECT_FALSE(fs::exists(dir / "missing"));
    }
}

// What the line of a packed intro says of its picture and its text.
TEST_F(Pack, TheSummaryCountsColoursAndCharactersAsGiven) {
    WriteBytes(dir / "flat.png", content_test::EncodePng(content_test::Solid(320, 200, 200, 40, 40), 320, 200));
    WriteBytes(dir / "flag.png", content_test::EncodePng(content_test::Quadrants(320, 200), 320, 200));
    WriteText("one.txt", "A\n");
    // Exactly the 545 characters that fit, so the summary says nothing of padding. One character
    // fewer, in the next file, has to bring the padding note back.
    WriteText("full.txt", std::string(545, 'z'));
    WriteText("almost.txt", std::string(544, 'z'));
    WriteText("empty.txt", "");
    // The lines also cover the wording for one: "1 colour" and "1 character", but "0 characters".
    // A line end at the end of the file is not counted, so "A" with its line end is one character.
    const struct {
        const char* picture;
        const char* text;
        std::string says;  // the summary after "wrote out/zorvex.exe: picture converted from 320x200 PNG "
    } cases[] = {
        {"flat.png", "text.txt", "(1 colour), text of 33 characters, padded with blanks to 545"},
        {"flag.png", "one.txt", "(4 colours), text of 1 character, padded with blanks to 545"},
        {"flat.png", "full.txt", "(1 colour), text of 545 characters"},
        {"flat.png", "almost.txt", "(1 colour), text of 544 characters, padded with blanks to 545"},
        {"flat.png", "empty.txt", "(1 colour), text of 0 characters, padded with blanks to 545"},
    };
    for (const auto& c : cases) {
        Result r = PackWith(std::string("--picture ") + c.picture + " --text " + c.text + " --out out/zorvex.exe" +
                            From());
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "wrote out/zorvex.exe: picture converted from 320x200 PNG " + c.says + "\n") << c.text;
    }
}

// --fit, --zoom and --focus place a portrait photo in the show's frame:
// whole between black bars, filling the frame, smaller, or cut around a
// point near its top or its bottom (its red grows from top to bottom).
TEST_F(Pack, TheFramingOptionsPlaceThePictureInTheShow) {
    WriteBytes(dir / "portrait.png", content_test::EncodePng(content_test::Photo(300, 600), 300, 600));
    // With square pixels, 300x600 fitted whole is 100x200, leaving bars at both sides. Covering
    // gives 320x640, of which 200 rows show. Zoom 0.5 halves these: 50x100 has bars all round,
    // while 160x320 has them at the sides only. A focus of 0% shows the top rows, with little red,
    // and 100% the bottom ones, with much.
    const struct {
        const char* args;
        const char* said;  // in the summary, after "converted from 300x600 PNG"
        bool side_bar, top_bar;  // black at (10,100), at (160,20)
        int top_red_below, top_red_above;  // the red at (20,2) lies between
    } cases[] = {
        {"", " (", true, false, 0, 256},
        {"--fit cover", ", framed: cover (", false, false, 0, 256},
        {"--zoom 0.5", ", framed: zoom 0.5 (", true, true, 0, 256},
        {"--fit=cover --zoom 0.5", ", framed: cover, zoom 0.5 (", true, false, 0, 256},
        {"--fit cover --focus 50,0", ", framed: cover, focus 50%,0% (", false, false, 0, 80},
        {"--fit cover --focus 50%,100%", ", framed: cover, focus 50%,100% (", false, false, 130, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = PackWith(std::string("--picture portrait.png --text text.txt --out out/zorvex.exe ") + c.args +
                            From());
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find(std::string("converted from 300x600 PNG") + c.said), std::string::npos) << r.out;
        const std::vector<uint8_t> shown = ShowFrame174();
        ASSERT_EQ(shown.size(), 320u * 200 * 3);
        EXPECT_TRUE(shown == PackedPictureOnScreen()) << "the show does not show the packed picture";
        // Reads one pixel of the frame, three bytes each: (10,100) starts at byte (100 * 320 + 10)
        // * 3 = 96030.
        const auto black = [&](int x, int y) {
            const uint8_t* p = shown.data() + (y * 320 + x) * 3;
            return p[0] == 0 && p[1] == 0 && p[2] == 0;
        };
        EXPECT_EQ(black(10, 100), c.side_bar);
        EXPECT_EQ(black(160, 20), c.top_bar);
        EXPECT_FALSE(black(160, 100));
        const int red = shown[(2 * 320 + 20) * 3];
        // With bars at the sides, column 20 lies inside one and its red says nothing about the
        // part of the photo shown. The limits 0 and 256 let any byte through, for cases in which
        // the red does not matter.
        if (!c.side_bar) {
            EXPECT_GE(red, c.top_red_below);
            EXPECT_LT(red, c.top_red_above);
        }
    }
}

// A page template is an HTML document with each place once where it
// belongs: random bytes around the places, or the places alone, are not.
TEST_F(Pack, APageTemplateThatIsNoHtmlDocumentIsRefused) {
    std::string noise;
    // A fixed seed gives the same bytes on every run, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition, and the top eight bits are taken because the low bits of
    // such a generator repeat after a few steps.
    uint32_t seed = 12345;
    for (int i = 0; i < 4000; ++i) noise += char((seed = seed * 1103515245 + 12345) >> 24);
    WriteText("noise.html", noise.substr(0, 2000) + "<!--zorvex-head--><!--zorvex-blocks-->" + noise.substr(2000));
    // The reverse of the noise: both places are there, once each and in order, but with no HTML
    // around them.
    WriteText("places.html", "<!--zorvex-head-->\n<!--zorvex-blocks-->\n");
    for (const char* page : {"noise.html", "places.html"}) {
        Result r = PackWith(std::string("--web out/z.html --template ") + page + From());
        EXPECT_EQ(r.code, 1) << page;
        EXPECT_EQ(r.err.rfind(std::string("zorvex-pack: ") + page + ": not a zorvex page template (", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(OutFolder(), std::set<std::string>{});
    }
}

// Under a limit on its address space the packer makes the intro or says
// in one line that memory ran out; it never aborts or crashes, in a
// reader's library or in the quantiser.
TEST_F(Pack, UnderAMemoryLimitItPacksOrSaysSoInOneLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any of these limits";
#endif
    const std::vector<uint8_t> photo = content_test::Photo(1024, 768);
    WriteBytes(dir / "photo.tif", content_test::WriteTiff(photo, 1024, 768, {.compression = 5}));
    WriteBytes(dir / "photo.jpg", content_test::EncodeJpeg(photo, 1024, 768));
    WriteBytes(dir / "photo.webp", content_test::EncodeWebp(photo, 1024, 768, false));
    WriteBytes(dir / "big.png", content_test::EncodePng(photo, 1024, 768));
    // 50 million pixels of one colour: a file of a few kB, 200 MB as RGBA.
    WriteBytes(dir / "huge.png", content_test::PngBomb(7064));
    // huge.png has 7064 x 7064 = 49,900,096 pixels, just under the 50 million the packer accepts.
    // It therefore gets past the check of its claimed size and has to run into the memory limit
    // itself.
    for (const char* picture : {"big.png", "photo.tif", "photo.jpg", "photo.webp", "huge.png"}) {
        // In KiB, as ulimit -v takes it. The largest is 204,800,000 bytes; huge.png needs
        // 199,600,384 of them as RGBA, which leaves about 5 MB for the program and its libraries.
        // That is why this picture alone may fail there.
        for (const int kib : {16000, 64000, 200000}) {
            SCOPED_TRACE(std::string(picture) + " under ulimit -v " + std::to_string(kib));
            // Each run is judged by its own output. A program left by the run before would make a
            // refusal look as if it had written something.
            fs::remove(dir / "out/zorvex.exe");
            // The limit is set in an inner shell, which then becomes the packer through exec, so
            // neither the test nor the later runs are bound by it. The packer's path arrives as $0
            // and its arguments as "$@", which avoids quoting them a second time inside the single
            // quotes.
            Result r = Shell("sh -c 'ulimit -v " + std::to_string(kib) + " && exec \"$0\" \"$@\"' '" +
                             (kBuild / "zorvex-pack").string() + "' --picture " + picture +
                             " --text text.txt --out out/zorvex.exe" + From());
            // Both outcomes are accepted, since how much memory a picture takes depends on the
            // libraries. An intro made must come with no error output, and a refusal must leave
            // nothing in "out".
            if (r.code == 0) {
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(r.out.rfind("wrote out/zorvex.exe: picture converted from ", 0), 0u) << r.out;
                continue;
            }
            EXPECT_EQ(r.code, 1) << r.err;
            EXPECT_EQ(r.err.rfind("zorvex-pack: not enough memory to ", 0), 0u) << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
            EXPECT_EQ(OutFolder(), std::set<std::string>{});
            // A picture of a million pixels fits in 200 MB.
            EXPECT_TRUE(kib < 200000 || std::string(picture) == "huge.png") << r.err;
        }
    }
}

// The help and the README name exactly the formats that are read.
TEST_F(Pack, HelpAndReadmeListTheFormatsRead) {
    Result r = PackWith("--help");
    ASSERT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("a PNG, JPEG, GIF, WebP or TIFF picture"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("BMP, HEIF and others are not read"), std::string::npos) << r.out;
    const std::string readme = Slurp(kSource / "README.md");
    // The line break and the two blanks are part of the phrase searched for, so wrapping this
    // paragraph of the README differently fails the test though its words stay the same.
    EXPECT_NE(readme.find("a PNG, JPEG, GIF, WebP or TIFF file; these five are\n  read"), std::string::npos);
    EXPECT_NE(readme.find("BMP, HEIF/AVIF and other formats are refused by name"), std::string::npos);
}

// What a user's mistake or a hostile value does to the packer: refused in
// one line (2 for the command line, 1 for a file), nothing written over.
TEST_F(Pack, RefusesWhatWouldMakeABrokenLinkPageOrProgram) {
    WriteBytes(dir / "photo.jpg", content_test::EncodeJpeg(content_test::Photo(64, 48), 64, 48));
    WriteText("zorvex-page.html", "<!doctype html><title>a page template</title>");
    WriteText("notes.txt", "some notes");
    // U+202E turns the direction of the text behind it. The message must show it as an escape, or
    // it would reorder the error line on the terminal. The literal is split because "d", "e" and
    // "f" would be read on as hex digits.
    WriteText("rlo.txt", "abc\xE2\x80\xAE" "def\n");
    const struct {
        const char* what;
        std::string args;
        int code;
        std::string line;
    } cases[] = {
        {"a title that is not UTF-8", "--web out/z.html --title \"$(printf 'bad\\377utf8')\"", 2,
         "--title wants UTF-8 text; it is not UTF-8 at byte 4"},
        {"a title of blanks alone", "--web out/z.html --title '   '", 2, "--title wants some text, not blanks alone"},
        {"an empty link base", "--link ''", 2, "--link needs an address, not an empty one"},
        {"a link base with a blank", "--link 'https://x.org/my page.html'", 2,
         "the link's base address has a blank in it"},
        {"a link base with a line end", "--link \"$(printf 'https://x.org/z.html\\nx')\"", 2,
         "the link's base address has a line end or a control character in it"},
        {"a script for a link base", "--link 'javascript:alert(1)//'", 2,
         "the link's base address is no http://, https:// or file: address"},
        {"a photo as --out", "--picture photo.png --text text.txt --out photo.jpg", 1,
         "cannot write photo.jpg: it is no zorvex program with its picture and text"},
        {"the page template as --out", "--picture photo.png --text text.txt --out zorvex-page.html", 1,
         "cannot write zorvex-page.html: it is no zorvex program with its picture and text"},
        {"a text as --out", "--picture photo.png --text text.txt --out notes.txt", 1,
         "cannot write notes.txt: it is no zorvex program"},
        {"an empty file name", "--picture photo.png --text '' --out out/zorvex.exe", 2,
         "--text needs a file, not an empty one"},
        {"an empty name after =", "--picture=photo.png --text=text.txt --out=", 2,
         "--out needs a file, not an empty one"},
        {"a value for a switch", "--help=me", 2, "--help takes no value"},
        {"a text that would turn the line around", "--picture photo.png --text rlo.txt --out out/zorvex.exe", 1,
         "rlo.txt: the text's character \"\\u202E\" (U+202E) at line 1, column 4"},
        {"an option given twice, once with =", "--link=https://x.org/ --link https://y.org/", 2,
         "--link given twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Read anew before each command, so that any change to the two files is charged to the
        // case that made it.
        const std::string jpeg = Slurp(dir / "photo.jpg"), page = Slurp(dir / "zorvex-page.html");
        Result r = PackWith(c.args + From());
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("zorvex-pack: " + c.line, 0), 0u) << r.err;
        // An error of the command line is followed by a hint that begins with "Try", an error in a
        // file is not. In both cases the first line end has to be where the message stops, so the
        // message itself is a single line.
        EXPECT_EQ(r.err.find('\n'), r.err.find("\nTry") == std::string::npos ? r.err.size() - 1 : r.err.find("\nTry"))
            << r.err;
        EXPECT_EQ(Slurp(dir / "photo.jpg"), jpeg);
        EXPECT_EQ(Slurp(dir / "zorvex-page.html"), page);
        EXPECT_EQ(OutFolder(), std::set<std::string>{});
    }
}

// A link whose base carries an intro already: the new one replaces it (in
// any case), and the other settings stay, as the page reads them.
TEST_F(Pack, ALinkReplacesAnIntroItsBaseCarries) {
    // No picture or text is given: the blocks for the link come from the program named by --from.
    const struct {
        std::string base;
        std::string starts;
    } cases[] = {
        {"https://x.org/z.html#intro=old.one", "https://x.org/z.html#intro="},
        {"https://x.org/z.html#look=vga&INTRO=old.one&keys=9:q", "https://x.org/z.html#look=vga&keys=9:q&intro="},
        {"file:///srv/z.html#Intro=old.one&intro=old.two", "file:///srv/z.html#intro="},
        {"HTTP://x.org/z.html", "HTTP://x.org/z.html#intro="},
    };
    for (const auto& c : cases) {
        Result r = PackWith("--link '" + c.base + "'" + From());
        ASSERT_EQ(r.code, 0) << c.base << ": " << r.err;
        // The base must come back with its letters as they were, "HTTP" included; only the name of
        // the setting is compared without regard to case.
        EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << r.out.substr(0, 80);
        std::string lower = r.out;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
        // The first and the last place found are the same only if there is a single one. Searching
        // a lower-case copy finds INTRO= and Intro= as well.
        EXPECT_EQ(lower.find("intro="), lower.rfind("intro=")) << "one intro= in " << r.out.substr(0, 80);
        EXPECT_EQ(r.out.find("old."), std::string::npos) << "no character of base64url is a full stop";
    }
}

// --out over a program that was not executable: the new one runs.
TEST_F(Pack, TheProgramWrittenRunsWhateverTheOldFilesMode) {
    fs::copy_file(kBuild / "zorvex.exe", dir / "out/zorvex.exe");
    ASSERT_EQ(::chmod((dir / "out/zorvex.exe").c_str(), 0644), 0);
    // Also tries the form with "=" for options that take a file, where most tests use a blank.
    Result r = PackWith("--picture=photo.png --text=text.txt --out=out/zorvex.exe" + From());
    ASSERT_EQ(r.code, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out/zorvex.exe").c_str(), &st), 0);
    // The mask drops the bits for the kind of file. The old 0644 must not be carried over to the
    // new program, and starting it below shows that the result really runs.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(Shell("out/zorvex.exe --version").code, 0);
}

TEST_F(Pack, AWrongCommandLineExitsWith2) {
    // Nothing given: the usage. Anything wrong: one line and the hint.
    Result bare = PackWith("");
    // Calling the packer with nothing counts as a mistake too, hence 2 and the usage on standard
    // error; asking for --help gives 0 and prints to standard output.
    EXPECT_EQ(bare.code, 2);
    EXPECT_EQ(bare.err.rfind("usage: zorvex-pack", 0), 0u) << bare.err;
    const struct {
        const char* args;
        const char* line;
    } cases[] = {
        {"--picture photo.png --text text.txt", "missing --out"},
        {"--out x.exe --text text.txt", "missing --picture"},
        {"--picture photo.png --picture photo.png --text text.txt --out x.exe", "--picture given twice"},
        {"--bogus", "unknown argument '--bogus'"},
        // Made by the shell (dash's printf): "--", ^A, ESC "[2J".
        {"\"$(printf '\\055\\055\\001\\033[2J')\"", "unknown argument '--\\x01\\x1B[2J'"},
        {"--info", "--info needs a file"},
        {"--info a.exe --out b.exe", "--info takes no other options"},
        // The framing: its words and ranges, and only with a picture.
        {"--picture photo.png --text text.txt --out x.exe --fit fill", "--fit takes contain or cover, not 'fill'"},
        {"--picture photo.png --text text.txt --out x.exe --zoom 11", "--zoom takes a factor from 0.1 to 10, not '11'"},
        {"--picture photo.png --text text.txt --out x.exe --zoom 1,5", "--zoom takes a factor from 0.1 to 10, not '1,5'"},
        {"--picture photo.png --text text.txt --out x.exe --focus 50",
         "--focus takes X,Y in percent from 0 to 100 (50,50 is the middle), not '50'"},
        {"--picture photo.png --text text.txt --out x.exe --focus 50,-1",
         "--focus takes X,Y in percent from 0 to 100 (50,50 is the middle), not '50,-1'"},
        {"--text text.txt --out x.exe --zoom 2", "--zoom goes with --picture"},
        {"--web x.exe --focus 10,10", "--focus goes with --picture"},
    };
    // From() is left out, as a wrong command line has to be noticed without any program to pack.
    // a.exe does not even exist, yet the complaint is about the options.
    for (const auto& c : cases) {
        Result r = PackWith(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        // Compares the whole of standard error, so no further line can slip in. The control
        // characters in the unknown argument must appear as \x01 and \x1B, since printed raw the
        // terminal would obey them.
        EXPECT_EQ(r.err, std::string("zorvex-pack: ") + c.line + "\nTry 'zorvex-pack --help'.\n") << c.args;
        EXPECT_FALSE(fs::exists(dir / "x.exe"));
    }
}

}  // namespace
