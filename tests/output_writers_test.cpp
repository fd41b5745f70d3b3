// Every program that writes a file, run as a user would, against every kind
// of target: a device, a FIFO, a folder, a symbolic link, a read-only file,
// the program's own file, a hard-linked file, a new name and an existing
// file. Each run happens in a temporary folder of its own with copies of
// the programs, so a writer that went wrong could only harm the copies; the
// device is a node made there (only where the tests run as root).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "file_tree.h"

namespace {

const std::string kBuild = ZORVEX_BINARY_DIR;

struct ProgramRun {
    int code = -1;
    std::string out;  // standard output and standard error
};

// Runs a shell command in `dir`; ended after 30 seconds if it blocks.
ProgramRun run_in(const std::string& dir, const std::string& command) {
    ProgramRun r;
    const std::string line = "cd '" + dir + "' && timeout 30 sh -c '" + command + "' 2>&1";
    FILE* p = ::popen(line.c_str(), "r");
    if (!p) return r;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) r.out += buffer;
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
}

bool copy(const std::string& from, const std::string& to) {
    return std::system(("cp '" + from + "' '" + to + "'").c_str()) == 0;
}

mode_t mode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

mode_t umask_now() {
    const mode_t m = ::umask(022);
    ::umask(m);
    return m;
}

// Names of our temporaries left in a folder (".NAME.zorvex-...").
std::vector<std::string> temporaries(const std::string& dir) {
    std::vector<std::string> left;
    for (const std::string& n : testing_support::list_names(dir))
        if (n[0] == '.' && n.find(".zorvex-") != std::string::npos) left.push_back(n);
    return left;
}

struct Writer {
    std::string name;
    std::string target;   // relative to the run's folder
    std::string command;  // {T} stands for the target
    int ok_code;          // the exit code of a run that wrote its output
    std::string own;      // a file of the program itself, for the own-file row
    bool needs_ffmpeg = false;
};

std::string with_target(std::string command, const std::string& target) {
    const size_t at = command.find("{T}");
    if (at != std::string::npos) command.replace(at, 3, target);
    return command;
}

const std::vector<Writer>& writers() {
    static const std::vector<Writer> w = {
        {"pack", "out.exe", "./zorvex-pack --picture pic.gif --text text.txt --from zorvex.exe --out {T}", 0,
         "zorvex-pack"},
        {"gif", "out.page", "./zorvex-gif pic.gif {T}", 0, "zorvex-gif"},
        {"trace", "out.txt", "./zorvex.exe --headless --max-frames 3 --trace {T}", 3, "zorvex.exe"},
        {"dump", "d/frame-000002.png", "./zorvex.exe --headless --max-frames 3 --dump-frames d --frames 2", 3,
         "zorvex.exe"},
        {"record", "out.mp4", "./zorvex.exe --record {T} --max-frames 3", 3, "zorvex.exe", true},
    };
    return w;
}

class Writers : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "zorvex-writers-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        for (const char* program : {"zorvex.exe", "zorvex-pack", "zorvex-gif"})
            ASSERT_TRUE(copy(kBuild + "/" + program, path(program)));
        ASSERT_TRUE(copy(ZORVEX_PICTURE_FILE, path("pic.gif")));
        put(path("text.txt"), "written by the writers test\n");
        ASSERT_EQ(::mkdir(path("d").c_str(), 0755), 0);
        ffmpeg_ = std::system("command -v ffmpeg >/dev/null 2>&1") == 0;
    }
    void TearDown() override { testing_support::remove_tree(dir_); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
    bool ffmpeg_ = false;
};

// One row of the table: how the target is made, what the run must end
// with, and what must hold afterwards.
struct Row {
    std::string kind;
    std::function<bool(const std::string& target, const Writer&)> make;  // false: row skipped here
    bool writes;               // the run writes its output
    std::string says;          // part of the refusal
    std::function<void(const std::string& target, const Writer&)> check;
};

TEST_F(Writers, EveryWriterTreatsEveryKindOfTargetAlike) {
    const bool root = ::geteuid() == 0;
    const mode_t mask = umask_now();
    const std::string earlier = "an earlier file";
    std::vector<Row> rows = {
        {"device",
         [&](const std::string& t, const Writer&) {
             return ::mknod(t.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;  // a null device node
         },
         false, "it is a device",
         [&](const std::string& t, const Writer&) {
             struct stat st {};
             ASSERT_EQ(::lstat(t.c_str(), &st), 0);
             EXPECT_TRUE(S_ISCHR(st.st_mode));
             EXPECT_EQ(st.st_rdev, ::makedev(1, 3));
         }},
        {"FIFO", [&](const std::string& t, const Writer&) { return ::mkfifo(t.c_str(), 0644) == 0; }, false,
         "it is a FIFO",
         [&](const std::string& t, const Writer&) {
             struct stat st {};
             ASSERT_EQ(::lstat(t.c_str(), &st), 0);
             EXPECT_TRUE(S_ISFIFO(st.st_mode));
         }},
        {"folder", [&](const std::string& t, const Writer&) { return ::mkdir(t.c_str(), 0755) == 0; }, false,
         "it is a folder",
         [&](const std::string& t, const Writer&) {
             struct stat st {};
             ASSERT_EQ(::lstat(t.c_str(), &st), 0);
             EXPECT_TRUE(S_ISDIR(st.st_mode));
             EXPECT_TRUE(testing_support::list_names(t).empty());
         }},
        {"symbolic link",
         [&](const std::string& t, const Writer&) {
             put(path("linked"), earlier, 0640);
             return ::symlink(path("linked").c_str(), t.c_str()) == 0;
         },
         true, "",
         [&](const std::string& t, const Writer&) {
             struct stat st {};
             ASSERT_EQ(::lstat(t.c_str(), &st), 0);
             EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
             EXPECT_NE(slurp(path("linked")), earlier) << "its target is written";
             EXPECT_EQ(mode_of(path("linked")), 0640u);
         }},
        {"read-only file",
         [&](const std::string& t, const Writer&) {
             put(t, earlier, 0444);
             return true;
         },
         root, "Permission denied",  // as cp: root may write it, a user may not
         [&](const std::string& t, const Writer&) {
             EXPECT_EQ(slurp(t) != earlier, root);
             EXPECT_EQ(mode_of(t), 0444u);
         }},
        {"the program's own file",
         [&](const std::string& t, const Writer& w) {
             return t == path(w.own) || ::link(path(w.own).c_str(), t.c_str()) == 0;
         },
         false, "it is this program's own file",
         [&](const std::string&, const Writer& w) {
             EXPECT_EQ(slurp(path(w.own)), slurp(kBuild + "/" + w.own));
             EXPECT_EQ(mode_of(path(w.own)), 0755u);
         }},
        {"hard-linked file",
         [&](const std::string& t, const Writer&) {
             put(t, earlier, 0600);
             return ::link(t.c_str(), path("other-name").c_str()) == 0;
         },
         true, "",
         [&](const std::string& t, const Writer&) {
             EXPECT_NE(slurp(t), earlier);
             EXPECT_EQ(slurp(path("other-name")), slurp(t)) << "every name sees the new file";
             EXPECT_EQ(mode_of(t), 0600u);
         }},
        {"new name", [&](const std::string&, const Writer&) { return true; }, true, "",
         [&](const std::string& t, const Writer& w) {
             EXPECT_FALSE(slurp(t).empty());
             EXPECT_EQ(mode_of(t), (w.name == "pack" ? 0777u : 0666u) & ~mask);
         }},
        {"existing file",
         [&](const std::string& t, const Writer&) {
             put(t, earlier, 0640);
             return true;
         },
         true, "",
         [&](const std::string& t, const Writer&) {
             EXPECT_NE(slurp(t), earlier);
             EXPECT_FALSE(slurp(t).empty());
             EXPECT_EQ(mode_of(t), 0640u) << "an existing file keeps its mode";
         }},
    };

    for (const Writer& w : writers()) {
        if (w.needs_ffmpeg && !ffmpeg_) {
            std::printf("skipped: the recorder's rows (no ffmpeg on PATH)\n");
            continue;
        }
        for (const Row& row : rows) {
            SCOPED_TRACE(w.name + ", " + row.kind);
            // The own-file row of the trace writes to zorvex.exe itself, the
            // container the show reads; the others to a second name of it.
            const bool own_by_name = row.kind == "the program's own file" && w.name == "trace";
            const std::string target_name = own_by_name ? "zorvex.exe" : w.target;
            const std::string target = path(target_name);
            if (!row.make(target, w)) {
                ASSERT_EQ(row.kind, "device") << "cannot make the target";
                if (w.name == writers().front().name)
                    std::printf("skipped: the device rows (making a device node needs root)\n");
                continue;
            }
            const ProgramRun r = run_in(dir_, with_target(w.command, target_name));
            if (row.writes) {
                EXPECT_EQ(r.code, w.ok_code) << r.out;
            } else {
                EXPECT_EQ(r.code, 1) << r.out;
                EXPECT_NE(r.out.find(row.says), std::string::npos) << r.out;
            }
            row.check(target, w);
            EXPECT_TRUE(temporaries(dir_).empty()) << temporaries(dir_)[0];
            EXPECT_TRUE(temporaries(path("d")).empty());
            // Back to a clean folder for the next row.
            if (!own_by_name) testing_support::remove_tree(target);
            testing_support::remove_tree(path("linked"));
            testing_support::remove_tree(path("other-name"));
        }
    }
}

// A PID no process has now.
long dead_pid() {
    for (long pid = 4000000; pid > 300000; pid -= 7919)
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) return pid;
    return 0;
}

// Temporaries of runs that are gone are removed by the next run that writes
// beside them; those of a running process stay.
TEST_F(Writers, TemporariesOfEndedRunsAreRemovedByTheNextRun) {
    const long gone = dead_pid();
    ASSERT_NE(gone, 0);
    const std::string stale_file = ".out.txt.zorvex-" + std::to_string(gone) + "-Ab3dE9";
    const std::string stale_folder = ".run.png.zorvex-" + std::to_string(gone) + "-Zz09aB";
    const std::string live = ".out.txt.zorvex-" + std::to_string(::getpid()) + "-Qq1234";
    put(path(stale_file), "half a trace");
    ASSERT_EQ(::mkdir(path(stale_folder).c_str(), 0755), 0);
    put(path(stale_folder) + "/frame-000001.png", "half a frame");
    put(path(live), "being written");
    put(path(".notes.zorvex-12"), "not one of ours");
    const ProgramRun r = run_in(dir_, "./zorvex.exe --headless --max-frames 3 --trace out.txt");
    EXPECT_EQ(r.code, 3) << r.out;
    EXPECT_EQ(temporaries(dir_), (std::vector<std::string>{".notes.zorvex-12", live}));
}

// A file that stops taking bytes in the middle of the run (here: the file
// size limit) is said at once, ends the run with 1 and leaves nothing.
TEST_F(Writers, AWriteThatFailsDuringTheRunEndsWithOne) {
    const struct {
        const char* command;
        const char* says;
    } cases[] = {
        {"./zorvex.exe --headless --max-frames 400 --trace out.txt", "writing the trace to out.txt failed"},
        {"./zorvex.exe --headless --max-frames 40 --dump-frames d --frames 1-40", "cannot write d/frame-0000"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run_in(dir_, std::string("trap \"\" XFSZ; ulimit -f 2; ") + c.command);
        EXPECT_EQ(r.code, 1) << c.command << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_TRUE(temporaries(dir_).empty());
        EXPECT_TRUE(temporaries(path("d")).empty());
        EXPECT_NE(::access(path("out.txt").c_str(), F_OK), 0);
    }
}

// Outputs that cannot be made at all are refused before the run.
TEST_F(Writers, OutputsThatCannotBeMadeAreRefusedAtTheStart) {
    put(path("a-file"), "x");
    const struct {
        std::string command;
        std::string says;
    } cases[] = {
        {"./zorvex.exe --headless --max-frames 3 --dump-frames missing/d --frames 1",
         "cannot write frame dumps to missing/d: No such file or directory"},
        {"./zorvex.exe --headless --max-frames 3 --dump-frames a-file --frames 1",
         "cannot write frame dumps to a-file: it is not a folder"},
        {"./zorvex.exe --headless --max-frames 3 --trace missing/t.txt",
         "cannot write the trace to missing/t.txt: No such file or directory"},
        {"./zorvex.exe --headless --max-frames 3 --trace dangling", "a symbolic link to a missing file"},
    };
    ASSERT_EQ(::symlink("nowhere", path("dangling").c_str()), 0);
    for (const auto& c : cases) {
        const ProgramRun r = run_in(dir_, c.command);
        EXPECT_EQ(r.code, 1) << c.command << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("zorvex: stopped after frame"), std::string::npos) << "no run: " << r.out;
    }
}

}  // namespace
