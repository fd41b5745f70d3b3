// zorvex-gif: its page and palette against giflib's decoding placed by the
// show's rules, and its status line on files that are not in the reader's
// layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gifgen.h"

namespace {

// The program under test, from the build folder. The tests link none of its code: a test writes a
// GIF, RunTool starts this path through a shell, and what can be checked afterwards is the exit
// code, the printed text and the page file left behind.
const std::string kTool = std::string(ZORVEX_BINARY_DIR) + "/zorvex-gif";

struct ToolRun {
    // Stays -1 when the shell cannot be started or ends by a signal. A real exit code lies in 0 to
    // 255, so -1 can match no expected value.
    int exit_code = -1;
    std::string out;
};

// Standard output only, or with `with_errors` standard error too. A tool
// that blocks is ended after ten seconds.
ToolRun RunTool(const std::string& args, bool with_errors = false) {
    ToolRun r;
    // popen hands the whole string to a shell, so callers put quotes around each path in args. If
    // timeout has to end the tool it exits with 124, which no test expects, so a hang shows up as
    // a wrong exit code.
    FILE* p = ::popen(("timeout 10 " + kTool + " " + args + (with_errors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
    if (!p) return r;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) r.out += buffer;
    // The loop above reads to the end of the output before this call; closing the pipe early could
    // end the tool by SIGPIPE while it still writes.
    const int status = ::pclose(p);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "zorvex-gif-XXXXXX";
        // mkdtemp replaces the X's in the buffer itself, so it needs the writable data() of a
        // local string; the finished name is copied to dir_ only after it succeeded.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir_ + "/" + name;
        // EXPECT rather than ASSERT, because a function that returns a value cannot use gtest's
        // fatal checks.
        EXPECT_TRUE(gifgen::write_file(path, bytes));
        return path;
    }
    std::string dir_;
};

// The expected OUT.page for a GIF: giflib's page and the palette the show loads.
std::vector<uint8_t> ExpectedPage(const std::vector<uint8_t>& gif) {
    const auto decoded = gifgen::decode(gif);
    // A GIF that giflib refuses gives an empty vector, which cannot equal a page the tool has
    // written.
    if (!decoded) return {};
    std::vector<uint8_t> page = gifgen::placed_page(*decoded);
    const std::vector<uint8_t> palette = gifgen::shown_palette(*decoded);
    // The palette follows the pixels directly: 64000 bytes of page, then 768 of palette, together
    // the 64768 bytes that DamageTest checks.
    page.insert(page.end(), palette.begin(), palette.end());
    return page;
}

TEST_F(ToolTest, WritesGiflibsPageAndTheShownPalette) {
    std::vector<gifgen::Picture> pictures;
    // Five depths, each plain and interlaced, make ten pictures. Depths 1 and 7 are odd and get
    // noise; 2, 4 and 8 get smooth content. The seed differs for each, for example 8 and 108 for
    // the two of depth 8.
    for (int bits : {1, 2, 4, 7, 8}) {
        for (bool interlaced : {false, true}) {
            gifgen::Picture p;
            p.bits = bits;
            p.interlaced = interlaced;
            p.content = bits % 2 ? gifgen::Content::Noise : gifgen::Content::Smooth;
            p.seed = uint32_t(bits + 100 * interlaced);
            pictures.push_back(p);
        }
    }
    gifgen::Picture offset;
    // Ends at column 370 and row 240, so 50 columns and 40 rows hang over the edge of a 320 x 200
    // page and have to be clipped.
    offset.left = 250, offset.top = 150, offset.width = 120, offset.height = 90;
    pictures.push_back(offset);
    gifgen::Picture large;
    // Larger than the page in both directions, so clipping is needed at the right and at the
    // bottom even from the corner.
    large.width = 480, large.height = 260, large.content = gifgen::Content::Noise;
    pictures.push_back(large);

    for (size_t i = 0; i < pictures.size(); ++i) {
        const std::vector<uint8_t> gif = gifgen::encode(pictures[i]);
        const std::string in = Write("p" + std::to_string(i) + ".gif", gif);
        // Each picture has an output name of its own, so a page left by an earlier run cannot pass
        // for the result of a later one.
        const std::string out = dir_ + "/p" + std::to_string(i) + ".page";
        const ToolRun r = RunTool("'" + in + "' '" + out + "'");
        EXPECT_EQ(r.exit_code, 0) << "picture " << i;
        EXPECT_EQ(r.out, "screen=0 image=0 decoded=yes\n") << "picture " << i;
        const auto page = gifgen::read_file(out);
        ASSERT_TRUE(page) << "picture " << i;
        EXPECT_EQ(*page, ExpectedPage(gif)) << "picture " << i;
    }
}

// One 320 x 200 picture of 256 colours cut at each boundary of its
// structure, and other files that are not in the reader's layout.
struct DamageCase {
    const char* what;
    long keep;  // bytes kept of the picture; negative: counted from its end
    const char* line;
};
// gtest finds this by argument lookup and prints the label in failure messages instead of the raw
// bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.what; }

class DamageTest : public ToolTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamageTest, ReportsTheStatusesAndPlacesOnlyWhatTheDataHold) {
    const DamageCase& c = GetParam();
    gifgen::Picture p;
    p.content = gifgen::Content::Noise;
    const std::vector<uint8_t> gif = gifgen::encode(p);
    // With keep at -2 the last two bytes go, the block terminator and the trailer.
    const size_t keep = c.keep >= 0 ? size_t(c.keep) : gif.size() - size_t(-c.keep);
    // keep must not exceed the size of the encoded file, or the end iterator would lie outside it.
    // The longest fixed cut is 64000 bytes, which needs a picture that LZW can hardly shrink,
    // hence the noise.
    const std::string in = Write("cut.gif", std::vector<uint8_t>(gif.begin(), gif.begin() + long(keep)));
    const ToolRun r = RunTool("'" + in + "' '" + dir_ + "/cut.page'");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, std::string(c.line) + "\n");
    const auto page = gifgen::read_file(dir_ + "/cut.page");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), 64768u);
    // What is placed is the start of the whole picture, in its row order;
    // behind the first pixel that differs the page is untouched.
    const std::vector<uint8_t> whole = gifgen::placed_page(*gifgen::decode(gif));
    size_t first_difference = 0;
    while (first_difference < 64000 && (*page)[first_difference] == whole[first_difference]) ++first_difference;
    // Starts at the differing pixel itself, so a wrong value that is not 0 fails at once, as does
    // anything placed after a gap. A page that equals the whole picture leaves nothing to check
    // here.
    for (size_t i = first_difference; i < 64000; ++i) ASSERT_EQ((*page)[i], 0) << "pixel " << i;
}

// The offsets add up the parts of a GIF: 13 bytes of header and screen descriptor, 256 x 3 = 768
// of colour table, 10 of image descriptor. Image data therefore begin at byte 791, and from that
// length on the expected line says decoded=yes, even with no data at all.
INSTANTIATE_TEST_SUITE_P(
    Cuts, DamageTest,
    ::testing::Values(DamageCase{"the signature only", 3, "screen=100 image=-1 decoded=skipped"},
                      DamageCase{"12 bytes", 12, "screen=100 image=-1 decoded=skipped"},
                      DamageCase{"the header without its table", 13, "screen=0 image=-1 decoded=skipped"},
                      DamageCase{"half the colour table", 13 + 384, "screen=0 image=-1 decoded=skipped"},
                      DamageCase{"no image descriptor", 13 + 768, "screen=0 image=-1 decoded=skipped"},
                      DamageCase{"half the image descriptor", 13 + 768 + 5, "screen=0 image=-1 decoded=skipped"},
                      DamageCase{"no image data", 13 + 768 + 10, "screen=0 image=0 decoded=yes"},
                      DamageCase{"the minimum code size only", 13 + 768 + 11, "screen=0 image=0 decoded=yes"},
                      DamageCase{"the first sub-block cut", 13 + 768 + 100, "screen=0 image=0 decoded=yes"},
                      DamageCase{"cut at 40000 bytes", 40000, "screen=0 image=0 decoded=yes"},
                      DamageCase{"cut at 64000 bytes", 64000, "screen=0 image=0 decoded=yes"},
                      DamageCase{"no block terminator and trailer", -2, "screen=0 image=0 decoded=yes"},
                      DamageCase{"no trailer", -1, "screen=0 image=0 decoded=yes"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(ToolTest, FilesOutsideTheReadersLayoutGiveTheirStatuses) {
    gifgen::Parts extension;
    extension.version = "89a";
    extension.colors = gifgen::make_colors(8, 1);
    // A graphic control extension: introducer, label, block size 4, four bytes of content and the
    // terminator. It stands where the reader looks for the image descriptor, hence image=-1
    // although the file is a valid GIF.
    extension.before_image = {'!', 0xF9, 4, 1, 0, 0, 0, 0};
    // For 8-bit data 256 is the clear code and 257 the end code, so this is a picture of one pixel
    // with colour 1.
    extension.image_data = gifgen::pack_codes({256, 1, 257}, 8);
    std::vector<uint8_t> not_gif = gifgen::assemble(extension);
    // Spoils the first letter of the signature. The third case cuts this same file to 12 bytes and
    // expects 100, not 10001: a file that is too short is reported as such before its signature
    // counts.
    not_gif[0] = 'g';
    const struct {
        std::string name;
        std::vector<uint8_t> bytes;
        const char* line;
    } cases[] = {
        {"extension.gif", gifgen::assemble(extension), "screen=0 image=-1 decoded=skipped\n"},
        {"lower.gif", not_gif, "screen=10001 image=-1 decoded=skipped\n"},
        {"twelve.gif", std::vector<uint8_t>(not_gif.begin(), not_gif.begin() + 12), "screen=100 image=-1 decoded=skipped\n"},
    };
    for (const auto& c : cases) {
        const ToolRun r = RunTool("'" + Write(c.name, c.bytes) + "' '" + dir_ + "/x.page'");
        EXPECT_EQ(r.out, c.line) << c.name;
    }
}

// A picture it cannot open or that is no regular file is an error at once
// (a FIFO never blocks it), no status line, no page; nor is the picture
// ever its own output.
TEST_F(ToolTest, PicturesItCannotReadAreErrors) {
    const std::string fifo = dir_ + "/pipe.gif";
    // Opening a FIFO for reading normally waits for a writer, and there is none here. A tool that
    // waited would be ended by the timeout and fail the check for exit code 1.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string in;
        std::string says;
    } cases[] = {
        {dir_ + "/missing.gif", "cannot open " + dir_ + "/missing.gif: No such file or directory"},
        {fifo, "it is not a regular file"},
        {dir_, "it is not a regular file"},
    };
    for (const auto& c : cases) {
        const ToolRun r = RunTool("'" + c.in + "' '" + dir_ + "/x.page'", true);
        EXPECT_EQ(r.exit_code, 1) << c.in;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("screen="), std::string::npos) << r.out;
        // The cases share one output name, and it must not exist after any of them.
        EXPECT_NE(::access((dir_ + "/x.page").c_str(), F_OK), 0);
    }
    gifgen::Picture p;
    const std::vector<uint8_t> gif = gifgen::encode(p);
    const std::string in = Write("same.gif", gif);
    const ToolRun same = RunTool("'" + in + "' '" + in + "'", true);
    EXPECT_EQ(same.exit_code, 1);
    EXPECT_NE(same.out.find("it is the picture this run reads"), std::string::npos) << same.out;
    // Opening the output for writing would have emptied the picture, so its bytes are compared
    // again to show that the refusal came first.
    EXPECT_EQ(*gifgen::read_file(in), gif);
}

TEST_F(ToolTest, RepeatDecodesFromMemoryAndGivesTheMedianTime) {
    gifgen::Picture p;
    const std::vector<uint8_t> gif = gifgen::encode(p);
    const std::string in = Write("r.gif", gif);
    const ToolRun r = RunTool("--repeat 5 '" + in + "' '" + dir_ + "/r.page'");
    EXPECT_EQ(r.exit_code, 0);
    double ns = -1;
    // sscanf returns 1 only if the text before the number matched as well, so this checks the
    // status line and the timing line together.
    ASSERT_EQ(std::sscanf(r.out.c_str(), "screen=0 image=0 decoded=yes\nns-per-pixel %lf", &ns), 1) << r.out;
    EXPECT_GT(ns, 0);
    EXPECT_EQ(*gifgen::read_file(dir_ + "/r.page"), ExpectedPage(gif));
}

TEST_F(ToolTest, BadArgumentsGiveTheUsage) {
    // Each entry is shell text, so '' reaches the tool as an empty argument. Mistakes in the
    // arguments give 2, while a picture that cannot be read gives 1.
    for (const char* args : {"", "one-only", "--repeat 0 a b", "--repeat x a b", "--repeat 3 a", "a b c",
                             "--repeat 2 --repeat 3 a b", "--repeat '' a b", "--repeat= a b", "--repeat=-3 a b",
                             "--bogus a b", "--help=me", "'' b", "a ''"})
        EXPECT_EQ(RunTool(args).exit_code, 2) << args;
}

// The command line as the other programs read it: --help is no mistake,
// --name=value is --name value, and a message stays one line whatever
// the file's name holds.
TEST_F(ToolTest, TakesTheCommandLineAsTheOtherProgramsDo) {
    // RunTool drops standard error here, so the usage has to come on standard output to be seen.
    const ToolRun help = RunTool("--help");
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind("usage: zorvex-gif FILE.gif OUT.page\n", 0), 0u) << help.out;
    const std::string in = Write("r.gif", gifgen::encode(gifgen::Picture{}));
    const ToolRun r = RunTool("--repeat=2 '" + in + "' '" + dir_ + "/r.page'");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.rfind("screen=0 image=0 decoded=yes\nns-per-pixel ", 0), 0u) << r.out;
    const ToolRun odd = RunTool("\"$(printf 'no\\nsuch\\342\\200\\256.gif')\" '" + dir_ + "/o.page'", true);
    EXPECT_EQ(odd.exit_code, 1);
    EXPECT_EQ(odd.out, "zorvex-gif: cannot open no\\x0Asuch\\u202E.gif: No such file or directory\n");
}

}  // namespace
