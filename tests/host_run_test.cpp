// The show's frame as the headless host sees it: the trace of a whole run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include <zlib.h>

#include "built_container.h"
#include "file_tree.h"
#include "show_folder.h"
#include "host/headless/headless.h"
#include "host/run.h"
#include "intro/intro.h"
#include "platform/bios.h"
#include "platform/dos_file.h"
#include "platform/host.h"
#include "platform/memory.h"

namespace {

// Splits on newlines. A newline at the very end adds no empty line ("a\nb\n" gives two entries),
// so the size of a trace is its count of lines, which the tests below rely on.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Splits on runs of white space, so the tests depend on the order of a line's columns but not on
// their widths.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string w; in >> w;) f.push_back(w);
    return f;
}

// Eight lower-case digits with leading zeros, the form in which the trace prints its checksums;
// the ninth byte of the buffer is for the terminating zero.
std::string hex(uLong v) {
    char b[9];
    std::snprintf(b, sizeof b, "%08lx", v);
    return b;
}

struct ShowRun {
    host::HeadlessResult result;
    std::vector<std::string> trace;
    std::string err;
};

// Runs the host to its end before anything is read back: the trace is split into lines and the
// error output kept as one string, so a test can check each on its own.
ShowRun run(host::HeadlessOptions o) {
    std::ostringstream trace, err;
    ShowRun r;
    r.result = host::run_headless(o, &trace, err);
    r.trace = lines_of(trace.str());
    r.err = err.str();
    return r;
}

// Scripts a single key, a space at the given frame, replacing whatever the options held. No frame
// limit is set here, so the run goes on until the program itself ends.
host::HeadlessOptions with_key_at(uint32_t frame) {
    host::HeadlessOptions o;
    o.keys = {{frame, ' ', 0x39, false}};
    return o;
}

TEST(HeadlessRun, FramesOneToThirteenShowTheWipeStepByStep) {
    // The screens the wipe should show, step by step, from the DOS prompt.
    pc::reset();
    pc::show_dos_prompt();
    std::vector<std::string> expected;
    // Each screen is hashed before the next step is taken, so expected[s] is the screen after s
    // steps: expected[0] is the untouched prompt and expected[13] the screen after the thirteenth
    // step.
    for (int step = 0; step <= 13; ++step) {
        expected.push_back(hex(crc32(0, pc::text_memory(), pc::kTextBytes)));
        CloseTextScreen();
    }
    ShowRun r = run(with_key_at(300));
    // Thirteen text frames, at least one graphics frame and the closing line make 15; the indexing
    // below needs the first 14 of them.
    ASSERT_GE(r.trace.size(), 15u);
    for (int k = 1; k <= 13; ++k) {
        // Frame k is on line k - 1 and shows the screen after k - 1 steps, so frame 1 still has
        // the whole prompt and frame 13 the result of step 12.
        auto f = fields(r.trace[size_t(k - 1)]);
        ASSERT_EQ(f.size(), 5u);
        EXPECT_EQ(f[0], std::to_string(k));
        EXPECT_EQ(f[1], "text");
        EXPECT_EQ(f[2], expected[size_t(k - 1)]) << "frame " << k;
        // The fourth column belongs to the graphics frames, where the fade test compares the
        // display bytes; a text frame has a dash there.
        EXPECT_EQ(f[3], "-");
    }
    // frame 14 is in mode 13h; the blank screen after step 13 is never a frame
    EXPECT_EQ(fields(r.trace[13])[1], "vga");
    // Searches whole lines, not one column, so the checksum of the blank screen may not turn up
    // anywhere in the trace.
    for (const std::string& line : r.trace)
        EXPECT_EQ(line.find(expected[13]), std::string::npos) << line;
}

TEST(CloseTextScreen, ThirteenStepsBlankEverythingAndTheLastOnlyTheUpperHalf) {
    pc::reset();
    pc::show_dos_prompt();
    // Gives each row its own letter, 'A' for row 0 to 'Y' for row 24, so that a row can be
    // recognised after it has moved. Only the character bytes, at even offsets, are written; the
    // attributes stay those of the prompt.
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) pc::text_memory()[(r * 80 + c) * 2] = uint8_t('A' + r);
    for (int i = 0; i < 12; ++i) CloseTextScreen();
    // A copy of the screen after step 12, needed because the last step changes the same memory in
    // place.
    std::vector<uint8_t> before(pc::text_memory(), pc::text_memory() + pc::kTextBytes);
    // A row takes 160 bytes, 80 pairs of character and attribute, so this starts at row 13 and
    // goes on pair by pair.
    for (size_t i = 13 * 160; i < pc::kTextBytes; i += 2) {  // the lower half is black already
        EXPECT_EQ(before[i], ' ');
        EXPECT_EQ(before[i + 1], 0);
    }
    // Row 12 is the middle of the 25 rows: twelve steps have brought row 0 down twelve rows.
    EXPECT_EQ(before[12 * 160], 'A');  // row 0 has reached the middle
    CloseTextScreen();
    for (size_t i = 0; i < pc::kTextBytes; i += 2) {
        EXPECT_EQ(pc::text_memory()[i], ' ') << i;
        EXPECT_EQ(pc::text_memory()[i + 1], 0) << i;
    }
    // Rows 13 to 24, twelve rows of 160 bytes, must be the same before and after the step, so the
    // last step changes nothing below row 12.
    EXPECT_EQ(0, std::memcmp(before.data() + 13 * 160, pc::text_memory() + 13 * 160, 12 * 160));
}

using ShowFromContainer = testing_support::FromBuiltContainer;

TEST_F(ShowFromContainer, EndsWithTheSixtyFourFrameFadeAndExitCodeZero) {
    ShowRun r = run(with_key_at(300));
    EXPECT_EQ(r.result.exit_code, 0);
    // Thirteen text frames, 64 fade frames and the exit line: the least a full run can have. It
    // also keeps the indexes counted back from the end within the trace.
    ASSERT_GE(r.trace.size(), 13u + 64u + 1u);
    auto last = fields(r.trace.back());
    ASSERT_EQ(last.size(), 4u);
    EXPECT_EQ(last[0], "exit");
    EXPECT_EQ(last[1], "0");
    EXPECT_EQ(last[2], "keys-waiting");
    // The fade: 64 frames, the first shows no darkening (the DAC of the frame
    // before), each further one a step more until the 6-bit values reach
    // their floor; the display bytes stay put.
    const size_t n = r.trace.size() - 1;
    // The last line is the exit line, so n counts the frames and the fade is the last 64 of them.
    // With n = 500, fade(0) is entry 436, fade(63) is entry 499, and the frame before the fade is
    // entry 435.
    auto fade = [&](int i) { return fields(r.trace[n - 64 + size_t(i)]); };
    auto before = fields(r.trace[n - 65]);
    ASSERT_EQ(before[1], "vga");
    EXPECT_EQ(fade(0)[4], before[4]);
    int changes = 0;
    // Starts at 1 because each frame is compared with the one before it. Column 3 must stay equal
    // to that of the first fade frame, while a change in column 4, the DAC, adds one to the count.
    for (int i = 1; i < 64; ++i) {
        EXPECT_EQ(fade(i)[1], "vga");
        EXPECT_EQ(fade(i)[3], fade(0)[3]) << "fade frame " << i;
        changes += fade(i)[4] != fade(i - 1)[4];
    }
    EXPECT_GE(changes, 40);  // each step that still has a byte above 1 changes the DAC
    EXPECT_EQ(fade(63)[4], fade(62)[4]);  // 6-bit values: the 64th step changes nothing
    // The host's own count must agree with the trace, which has one line for each frame and one
    // closing line.
    EXPECT_EQ(r.result.frames, n);
}

// The limit gives 20 frame lines and a closing line, 21 in all, with frame 20 at index 19. The key
// scripted for frame 3 is still unread at the stop, hence the 1 at the end of the closing line.
TEST(HeadlessRun, MaxFramesStopsTheRunAfterThatFramesLine) {
    host::HeadlessOptions o;
    o.max_frames = 20;
    o.keys = {{3, 'a', 0x1E, false}};
    ShowRun r = run(o);
    EXPECT_EQ(r.result.exit_code, 3);
    ASSERT_EQ(r.trace.size(), 21u);
    EXPECT_EQ(fields(r.trace[19])[0], "20");
    EXPECT_EQ(r.trace.back(), "stopped max-frames keys-waiting 1");
    EXPECT_NE(r.result.stopped_line.find("stopped after frame 20"), std::string::npos) << r.result.stopped_line;
    EXPECT_EQ(r.err.find("stopped after"), std::string::npos) << "left to the front end, after its outputs: " << r.err;
}

// The BIOS keyboard buffer is a ring of 16 entries that keeps one free to tell full from empty, so
// it holds 15 keys. Of the 20 scripted for one frame, five are lost.
TEST(HeadlessRun, ScriptedKeysBeyondTheBufferAreDropped) {
    host::HeadlessOptions o;
    o.max_frames = 5;
    for (int i = 0; i < 20; ++i) o.keys.push_back({2, 'a', 0x1E, false});
    ShowRun r = run(o);
    EXPECT_EQ(r.trace.back(), "stopped max-frames keys-waiting 15");
}

// 40 KB is 40960 bytes, less than the 64000 a 320 by 200 page of one byte per pixel takes. The
// exit code repeats the number of the runtime error; the address after "at" is left unchecked.
TEST(HeadlessRun, TooLittleMemoryForTheBackPageIsRuntimeError203) {
    host::HeadlessOptions o;
    o.heap_bytes = 40 * 1024;
    ShowRun r = run(o);
    EXPECT_EQ(r.result.exit_code, 203);
    EXPECT_NE(r.err.find("Runtime error 203 at "), std::string::npos) << r.err;
    EXPECT_EQ(r.trace.back(), "exit 203 keys-waiting 0");
    EXPECT_EQ(r.trace.size(), 1u);  // it stops before the first frame
}

// The line that says what the show could not read, word for word, for each
// way its files can fail it: one file or two (offsets below 2), each
// missing, cut short or damaged at a place that leads to another wording.
class MissingDataLine : public testing_support::ShowFolder {
protected:
    // Stops the show at frame 40, long after it has opened both files.
    class Stopper final : public pc::Host {
    public:
        // The exception ends the program from inside the host call, and its 3 comes back as the
        // exit code that lines_said() checks.
        void retrace_start(uint32_t frame) override {
            if (frame >= 40) throw pc::HostStop{3};
        }
        // No key will ever come here, so a wait ends the run as well, with the same code.
        void wait_for_key() override { throw pc::HostStop{3}; }
    };

    // The built file up to `n` bytes, with `patch` laid in at `at`.
    std::vector<uint8_t> built_file(size_t n, size_t at = 0, std::vector<uint8_t> patch = {}) const {
        std::vector<uint8_t> bytes = first(n);
        // Overwrites bytes in place and does not lengthen the vector, so `at` plus the patch's
        // size must not exceed `n`. An empty patch leaves the bytes as they are.
        std::copy(patch.begin(), patch.end(), bytes.begin() + std::ptrdiff_t(at));
        return bytes;
    }
    // The picture is the last thing in the built file, so it runs to the end of it, GIF trailer
    // included.
    std::vector<uint8_t> picture() const {
        return std::vector<uint8_t>(built.file.begin() + std::ptrdiff_t(built.layout.picture_offset), built.file.end());
    }
    // The text has a fixed length and is followed by more of the container, so it is cut by
    // TextLength, not by the file's end.
    std::vector<uint8_t> text() const {
        const auto from = built.file.begin() + std::ptrdiff_t(built.layout.text_offset);
        return std::vector<uint8_t>(from, from + TextLength);
    }
    // Runs the show once against the files now in the folder and collects each line it reports.
    // The callback captures nothing, so the vector reaches it through the untyped pointer and must
    // outlive the call. The code is checked with EXPECT because gtest's ASSERT macros need a
    // function returning void.
    std::vector<std::string> lines_said() {
        std::vector<std::string> said;
        Stopper stopper;
        const int code = host::run_program_telling(
            stopper, pc::kDefaultHeapBytes,
            [](void* to, const std::string& line) { static_cast<std::vector<std::string>*>(to)->push_back(line); },
            &said);
        EXPECT_EQ(code, 3) << "the show went on to frame 40";
        return said;
    }
};

TEST_F(MissingDataLine, SaysInItsOwnWordsWhatTheShowCouldNotRead) {
    const size_t text_at = built.layout.text_offset;
    const size_t picture_at = built.layout.picture_offset;
    // A GIF begins with 13 bytes of header and screen descriptor, here followed by a colour table
    // of 256 entries of three bytes, 768 in all. The image descriptor comes next: '!' laid over
    // its first byte hides it, and its flags are 9 bytes further on, where 0x47 sets the interlace
    // bit, 0x40.
    const size_t descriptor_at = picture_at + 13 + 768;
    const std::string t = std::to_string(text_at), p = std::to_string(picture_at);
    const std::string exe = dir + "/zorvex.exe";
    const std::string show = "zorvex: the show has ";
    // Where an image never packed sends the user for its two files.
    const std::string unpacked =
        " (this program was built without its picture and text, so the show looks for them in those two files; "
        "zorvex.exe holds them, as does any program zorvex-pack --out makes)";
    // One way for the files to fail: `make` lays them out in the emptied folder and `line` is the
    // exact sentence expected. Cuts and patches are placed relative to the built layout, so they
    // follow it when the program's size changes.
    struct Case {
        const char* what;
        bool separate;  // the picture in zorvex, the text in zorvex.dat
        std::function<void()> make;
        std::string line;  // empty: nothing is said
    } cases[] = {
        {"the whole file", false, [&] { write("zorvex.exe", built.file); }, ""},
        {"no file", false, [] {}, show + "neither its picture nor its text: no zorvex.exe in " + dir},
        {"a folder", false, [&] { ASSERT_EQ(::mkdir(exe.c_str(), 0755), 0); },
         show + "neither its picture nor its text: zorvex.exe in " + dir + " cannot be read"},
        {"a pipe", false, [&] { ASSERT_EQ(::mkfifo(exe.c_str(), 0644), 0); },
         show + "neither its picture nor its text: zorvex.exe in " + dir + " is not a regular file"},
        {"the program alone", false, [&] { write("zorvex.exe", built_file(text_at)); },
         show + "neither its picture nor its text: " + exe + " ends at byte " + t + ", before its text (byte " + t +
             ") and its picture (byte " + p + ")"},
        {"the text cut", false, [&] { write("zorvex.exe", built_file(text_at + 100)); },
         show + "no picture: " + exe + " holds no picture at byte " + p + ", it ends at byte " +
             std::to_string(text_at + 100) + "; and no text: the text at byte " + t + " of " + exe +
             " is cut short at byte " + std::to_string(text_at + 100)},
        {"the header cut", false, [&] { write("zorvex.exe", built_file(picture_at + 5)); },
         show + "no picture: the GIF header at byte " + p + " of " + exe + " is cut short"},
        {"no GIF", false, [&] { write("zorvex.exe", built_file(built.file.size(), picture_at, {'X'})); },
         show + "no picture: no GIF picture at byte " + p + " of " + exe},
        {"no image descriptor", false,
         [&] { write("zorvex.exe", built_file(built.file.size(), descriptor_at, {'!'})); },
         show + "no picture: the GIF picture at byte " + p + " of " + exe + " is damaged: no image descriptor"},
        {"the picture cut", false, [&] { write("zorvex.exe", built_file(picture_at + 1000)); },
         show + "no picture: the GIF picture at byte " + p + " of " + exe + " ends before its last row, at byte " +
             std::to_string(picture_at + 1000)},
        // Interlaced, the data end within the last pass: the cursor is below
        // the image's last row but in pass 3 only at the very end.
        {"an interlaced picture cut", false,
         [&] { write("zorvex.exe", built_file(built.file.size() - 2000, descriptor_at + 9, {0x47})); },
         show + "no picture: the GIF picture at byte " + p + " of " + exe + " ends before its last row, at byte " +
             std::to_string(built.file.size() - 2000)},
        {"an interlaced picture whole", false,
         [&] { write("zorvex.exe", built_file(built.file.size(), descriptor_at + 9, {0x47})); }, ""},
        {"only the trailer missing", false, [&] { write("zorvex.exe", built_file(built.file.size() - 1)); }, ""},
        {"both separate files", true,
         [&] {
             // Each part starts at byte 0 of its own file, which is why the messages for separate
             // files count from there.
             write("zorvex", picture());
             write("zorvex.dat", text());
         },
         ""},
        {"no separate files", true, [] {},
         show + "no picture: no zorvex in " + dir + "; and no text: no zorvex.dat in " + dir + unpacked},
        {"no separate text", true, [&] { write("zorvex", picture()); },
         show + "no text: no zorvex.dat in " + dir + unpacked},
        {"no separate picture", true, [&] { write("zorvex.dat", text()); },
         show + "no picture: no zorvex in " + dir + unpacked},
        {"the separate text cut", true,
         [&] {
             // The picture is whole, so the sentence must name the text alone; ten bytes are fewer
             // than the text needs, and the cut is reported at byte 10.
             write("zorvex", picture());
             const std::vector<uint8_t> whole = text();
             write("zorvex.dat", std::vector<uint8_t>(whole.begin(), whole.begin() + 10));
         },
         show + "no text: the text at byte 0 of " + dir + "/zorvex.dat is cut short at byte 10" + unpacked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case may leave a file, a folder or a pipe under these names, so all three are removed
        // first; otherwise "no file" would find what an earlier case left.
        for (const char* name : {"zorvex.exe", "zorvex", "zorvex.dat"}) testing_support::remove_tree(dir + "/" + name);
        if (c.separate) {
            // Offsets of zero send the show to the two separate files. Both branches set the
            // offsets, so no case inherits those of the one before.
            UseContainerOffsets(0, 0);
        } else {
            // The text's offset goes first, then the picture's; both have the same type, so the
            // compiler would not notice a swap.
            UseContainerOffsets(int32_t(text_at), int32_t(picture_at));
        }
        c.make();
        const std::vector<std::string> said = lines_said();
        if (c.line.empty()) {
            // The streamed part is evaluated only when the check fails, and then there is a first
            // line to print.
            EXPECT_TRUE(said.empty()) << said[0];
        } else {
            // Must stop the test when nothing was said, as the next line reads the first entry. It
            // also holds the show to one line even when both parts are lacking.
            ASSERT_EQ(said.size(), 1u);
            EXPECT_EQ(said[0], c.line);
        }
    }
}

}  // namespace
