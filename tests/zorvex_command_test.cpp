// zorvex.exe from the command line, as a user meets it: under a limit on
// memory, and the start-up of every program before its main.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "command_run.h"

namespace {

namespace fs = std::filesystem;
using command_test::How;
using command_test::Ran;
using command_test::run;

const fs::path kBuild = ZORVEX_BINARY_DIR;
const std::string kZorvex = (kBuild / "zorvex.exe").string();

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Whether a run under a limit got so far as the program: the loader itself
// ends with 127 and its own words ("error while loading shared libraries",
// "cannot allocate TLS data structures") when the libraries do not fit;
// no program here ever exits with 127.
bool loaded(const Ran& r) { return r.code != 127; }

How limited(unsigned long bytes) { return How{.folder = {}, .address_space = bytes, .environment = {}}; }

// No program here takes memory before its main, where running out could
// not be said in a line of its own.
TEST(StartUp, NoProgramAllocatesBeforeItsMain) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer's run-time must come first, before any preloaded library";
    const std::string probe = "LD_PRELOAD=" + (kBuild / "tests" / "libbefore_main_probe.so").string();
    for (const char* program : {"zorvex.exe", "zorvex-pack", "zorvex-gif"}) {
        const Ran r = run({(kBuild / program).string(), "--version"}, How{.folder = {}, .address_space = 0, .environment = {probe}});
        EXPECT_EQ(r.code, 0) << program << ": " << r.err;
        EXPECT_EQ(r.err, "allocations before main: 0\n") << program;
    }
}

// From the least address space the loader can start zorvex.exe in, up to
// where the show runs: every run either does what it was asked or says in
// one line that memory ran out (exit code 1); none aborts.
TEST(MemoryLimit, EveryRunEndsInItsOwnLineNeverAnAbort) {
    if (kSanitized) GTEST_SKIP() << "the address sanitizer reserves more address space than any of these limits";
    // The least limit at which the loader gets as far as the program's
    // main: --version answers, or says that memory ran out. (Just below it
    // the loader may also die of SIGSEGV while it sets up thread-local
    // storage, in glibc's init_tls, before any of our code runs.)
    const auto reached_main = [](const Ran& r) {
        return r.signal == 0 && (r.code == 0 || r.err == "zorvex: not enough memory to run the show\n");
    };
    unsigned long low = 1ul << 20, high = 64ul << 20;
    ASSERT_TRUE(reached_main(run({kZorvex, "--version"}, limited(high))));
    while (high - low > 4096) {
        const unsigned long mid = (low + high) / 2;
        (reached_main(run({kZorvex, "--version"}, limited(mid))) ? high : low) = mid;
    }
    const struct {
        std::vector<std::string> args;
        int done;  // the exit code of a run that had the memory
    } runs[] = {
        {{kZorvex, "--version"}, 0},
        {{kZorvex, "--headless", "--max-frames", "10"}, 3},
        {{kZorvex, "--headless", "--keys", "400:space", "--memory", "640", "--max-frames", "1000"}, 0},
    };
    for (const auto& c : runs) {
        int said = 0, done = 0;
        for (unsigned long limit = high; limit < high + (4ul << 20) && done < 3; limit += 16384) {
            const Ran r = run(c.args, limited(limit));
            if (!loaded(r)) continue;
            SCOPED_TRACE(c.args[1] + " under an address space of " + std::to_string(limit) + " bytes");
            EXPECT_EQ(r.signal, 0) << r.err;
            if (r.code == c.done) {
                done++;
                continue;
            }
            EXPECT_EQ(r.code, 1) << r.err;
            EXPECT_EQ(r.err, "zorvex: not enough memory to run the show\n");
            said++;
        }
        EXPECT_EQ(done, 3) << c.args[1] << ": no limit up to 4 MiB above the loader's was enough";
        if (c.done == 3) {
            EXPECT_GT(said, 0) << "no limit was too small for the run itself";
        }
    }
}

// A name a user gave is shown so that the message stays one line, in the
// order it was written: a line end, an escape and a right-to-left override
// in it are escaped, in every program's messages.
TEST(Messages, ShowNamesAsOneLineInTheirOwnOrder) {
    const std::string odd = "no\nsuch\x1b[2J\xE2\x80\xAE";
    const std::string shown = "no\\x0Asuch\\x1B[2J\\u202E";
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{kZorvex, "--headless", "--max-frames", "3", "--trace", odd + "/t.txt"},
         "zorvex: cannot write the trace to " + shown + "/t.txt: No such file or directory (" + shown + ")\n"},
        {{kZorvex, "--headless", "--max-frames", "3", "--dump-frames", odd + "/d", "--frames", "1"},
         "zorvex: cannot write frame dumps to " + shown + "/d: No such file or directory\n"},
        {{(kBuild / "zorvex-pack").string(), "--info", odd},
         "zorvex-pack: cannot open " + shown + ": No such file or directory\n"},
        {{(kBuild / "zorvex-pack").string(), "--picture", odd, "--text", odd, "--out", odd + "/zorvex.exe"},
         "zorvex-pack: cannot write " + shown + "/zorvex.exe: No such file or directory (" + shown + ")\n"},
        {{(kBuild / "zorvex-gif").string(), odd, "out.page"},
         "zorvex-gif: cannot open " + shown + ": No such file or directory\n"},
    };
    for (const auto& c : cases) {
        const Ran r = run(c.args);
        EXPECT_EQ(r.code, 1) << c.args[0];
        EXPECT_EQ(r.err, c.line);
    }
}

// Two outputs of one run that name one file are a wrong command line: the
// trace silently replaced the frame dump of its name.
TEST(Outputs, TwoOfOneRunUnderOneNameAreRefused) {
    const fs::path dir = fs::temp_directory_path() / ("zorvex-two-outputs-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "d");
    const struct {
        std::vector<std::string> args;
        bool refused;
    } cases[] = {
        {{"--trace", "d/frame-000001.png", "--dump-frames", "d", "--frames", "1"}, true},
        {{"--trace", "./d/../d/frame-000002.png", "--dump-frames", "d/", "--frames", "1-3"}, true},
        {{"--trace", (dir / "d/frame-000003.png").string(), "--dump-frames", "d", "--frames", "3"}, true},
        {{"--trace", "frame-000001.png", "--dump-frames", ".", "--frames", "1"}, true},
        {{"--trace", "d/frame-000004.png", "--dump-frames", "d", "--frames", "1-3"}, false},
        {{"--trace", "d/frame-1.png", "--dump-frames", "d", "--frames", "1"}, false},
        {{"--trace", "frame-000001.png", "--dump-frames", "d", "--frames", "1"}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {kZorvex, "--headless", "--max-frames", "3"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Ran r = run(args, How{.folder = dir.string(), .address_space = 0, .environment = {}});
        SCOPED_TRACE(c.args[1]);
        if (c.refused) {
            EXPECT_EQ(r.code, 2) << r.err;
            EXPECT_EQ(r.err, "zorvex: --trace " + c.args[1] +
                                 " names a frame that --dump-frames writes too; give them two names\n");
            // Nothing written, no temporary left: the folder holds d/ alone, empty.
            EXPECT_TRUE(fs::is_empty(dir / "d"));
            EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
        } else {
            EXPECT_EQ(r.code, 3) << r.err;
        }
        fs::remove_all(dir / "d");
        fs::create_directories(dir / "d");
    }
    fs::remove_all(dir);
}

}  // namespace
