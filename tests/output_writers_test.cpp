// Every program that writes a file, run as a user would, against every kind
// of target: a device, a FIFO, a folder, a symbolic link, a read-only file,
// the program's own file, a hard-linked file, a new name and an existing
// file. Each run happens in a temporary folder of its own with copies of
// the programs, so a writer that went wrong could only harm the copies; the
// device is a node made there (only where the tests run as root).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/file.h>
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
    bool program = false;  // writes a program: replaces only a program, which then runs
};

std::string with_target(std::string command, const std::string& target) {
    const size_t at = command.find("{T}");
    if (at != std::string::npos) command.replace(at, 3, target);
    return command;
}

const std::vector<Writer>& writers() {
    static const std::vector<Writer> w = {
        {"pack", "out.exe", "./zorvex-pack --picture pic.gif --text text.txt --from zorvex.exe --out {T}", 0,
         "zorvex-pack", false, true},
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
    // What an existing target holds: any file, or for a program's writer a
    // program (it replaces nothing else); its mode as a program's writer
    // leaves it, executable wherever it is readable.
    const auto earlier_of = [&](const Writer& w) { return w.program ? slurp(path("zorvex.exe")) : std::string("an earlier file"); };
    const auto kept = [](mode_t mode, const Writer& w) { return w.program ? mode | (mode & 0444) >> 2 : mode; };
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
         [&](const std::string& t, const Writer& w) {
             put(path("linked"), earlier_of(w), 0640);
             return ::symlink(path("linked").c_str(), t.c_str()) == 0;
         },
         true, "",
         [&](const std::string& t, const Writer& w) {
             struct stat st {};
             ASSERT_EQ(::lstat(t.c_str(), &st), 0);
             EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
             EXPECT_NE(slurp(path("linked")), earlier_of(w)) << "its target is written";
             EXPECT_EQ(mode_of(path("linked")), kept(0640, w));
         }},
        {"read-only file",
         [&](const std::string& t, const Writer& w) {
             put(t, earlier_of(w), 0444);
             return true;
         },
         root, "Permission denied",  // as cp: root may write it, a user may not
         [&](const std::string& t, const Writer& w) {
             EXPECT_EQ(slurp(t) != earlier_of(w), root);
             EXPECT_EQ(mode_of(t), root ? kept(0444, w) : 0444u);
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
         [&](const std::string& t, const Writer& w) {
             put(t, earlier_of(w), 0600);
             return ::link(t.c_str(), path("other-name").c_str()) == 0;
         },
         true, "",
         [&](const std::string& t, const Writer& w) {
             EXPECT_NE(slurp(t), earlier_of(w));
             EXPECT_EQ(slurp(path("other-name")), slurp(t)) << "every name sees the new file";
             EXPECT_EQ(mode_of(t), kept(0600, w));
         }},
        {"new name", [&](const std::string&, const Writer&) { return true; }, true, "",
         [&](const std::string& t, const Writer& w) {
             EXPECT_FALSE(slurp(t).empty());
             EXPECT_EQ(mode_of(t), (w.name == "pack" ? 0777u : 0666u) & ~mask);
         }},
        {"existing file",
         [&](const std::string& t, const Writer& w) {
             put(t, earlier_of(w), 0640);
             return true;
         },
         true, "",
         [&](const std::string& t, const Writer& w) {
             EXPECT_NE(slurp(t), earlier_of(w));
             EXPECT_FALSE(slurp(t).empty());
             EXPECT_EQ(mode_of(t), kept(0640, w)) << "an existing file keeps its mode";
         }},
    };
    // A program's writer replaces no file that is not a program.
    const Row not_a_program = {"a file that is no program",
                               [&](const std::string& t, const Writer&) {
                                   put(t, "a photo, say", 0644);
                                   return true;
                               },
                               false, "it is no zorvex program",
                               [&](const std::string& t, const Writer&) {
                                   EXPECT_EQ(slurp(t), "a photo, say");
                                   EXPECT_EQ(mode_of(t), 0644u);
                               }};

    for (const Writer& w : writers()) {
        if (w.needs_ffmpeg && !ffmpeg_) {
            std::printf("skipped: the recorder's rows (no ffmpeg on PATH)\n");
            continue;
        }
        std::vector<Row> own_rows = rows;
        if (w.program) own_rows.push_back(not_a_program);
        for (const Row& row : own_rows) {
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

// No writer but the packer's --out replaces a file that holds the show's
// container, known by its bytes wherever it lies and whatever its name:
// every writer, run from a folder with a packed intro, against that intro,
// a zorvex program in another folder, and a plain file beside them.
TEST_F(Writers, NoOutputButANewProgramReplacesAZorvexProgram) {
    const std::string intro_dir = path("myintro"), other_dir = path("other");
    ASSERT_EQ(::mkdir(intro_dir.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(other_dir.c_str(), 0755), 0);
    const ProgramRun packed = run_in(intro_dir, "../zorvex-pack --picture ../pic.gif --text ../text.txt --from "
                                                "../zorvex.exe --out zorvex.exe");
    ASSERT_EQ(packed.code, 0) << packed.out;
    const std::string intro = slurp(intro_dir + "/zorvex.exe"), program = slurp(kBuild + "/zorvex.exe");
    put(path("new-text.txt"), "a new text for a new program\n");
    put(path("page.html"), "<!doctype html>\n<html><head><!--zorvex-head--></head><body><!--zorvex-blocks--></body></html>\n");

    struct ProgramWriter {
        std::string name;
        std::string command;  // run in the intro's folder; {T}: the file written, {D}: its folder
        int ok_code;
        bool replaces = false;     // a new program: it may replace one
        bool dump = false;         // writes frame-000002.png in the target's folder
        const char* suffix = "";   // what the file's name must end in
        bool plain_row = true;     // a plain file is a target it can take
        bool needs_ffmpeg = false;
    };
    const std::vector<ProgramWriter> program_writers = {
        {.name = "--web", .command = "../zorvex-pack --web {T} --template ../page.html", .ok_code = 0},
        {.name = "--web from itself", .command = "../zorvex-pack --web {T} --from {T} --template ../page.html",
         .ok_code = 0, .plain_row = false},
        {.name = "--trace", .command = "../zorvex.exe --headless --max-frames 3 --trace {T}", .ok_code = 3},
        {.name = "--dump-frames", .command = "../zorvex.exe --headless --max-frames 3 --dump-frames {D} --frames 2",
         .ok_code = 3, .dump = true},
        {.name = "--record", .command = "../zorvex.exe --record {T} --max-frames 3", .ok_code = 3, .suffix = ".mp4",
         .needs_ffmpeg = true},
        {.name = "zorvex-gif", .command = "../zorvex-gif ../pic.gif {T}", .ok_code = 0},
        {.name = "--out",
         .command = "../zorvex-pack --picture ../pic.gif --text ../new-text.txt --from ../zorvex.exe --out {T}",
         .ok_code = 0, .replaces = true},
    };
    const struct {
        std::string what;
        std::string target;  // relative to the intro's folder
        const std::string* bytes;
        bool program;
    } rows[] = {
        {"the packed intro in the current folder", "zorvex.exe", &intro, true},
        {"a zorvex program elsewhere", "../other/prog.exe", &program, true},
        {"a plain file", "plain.out", nullptr, false},
    };
    const std::string plain = "plain words\n";
    for (const ProgramWriter& w : program_writers) {
        if (w.needs_ffmpeg && !ffmpeg_) {
            std::printf("skipped: the recorder's rows (no ffmpeg on PATH)\n");
            continue;
        }
        for (const auto& row : rows) {
            if (!row.program && !w.plain_row) continue;
            SCOPED_TRACE(w.name + ", " + row.what);
            const size_t slash = row.target.find_last_of('/');
            const std::string folder = slash == std::string::npos ? "." : row.target.substr(0, slash);
            const std::string written = w.dump ? folder + "/frame-000002.png" : row.target + w.suffix;
            const std::string file = intro_dir + "/" + written;
            const std::string before = row.bytes ? *row.bytes : plain;
            put(file, before, 0755);
            std::string command = w.command;
            for (size_t at; (at = command.find("{T}")) != std::string::npos;) command.replace(at, 3, written);
            for (size_t at; (at = command.find("{D}")) != std::string::npos;) command.replace(at, 3, folder);
            const ProgramRun r = run_in(intro_dir, command);
            // Every output but a program's leaves a program alone, and a
            // program's replaces nothing else.
            const bool refused = row.program != w.replaces;
            if (refused) {
                EXPECT_EQ(r.code, 1) << r.out;
                EXPECT_NE(r.out.find(row.program ? "it is a zorvex program with its picture and text"
                                                 : "it is no zorvex program with its picture and text"),
                          std::string::npos)
                    << r.out;
                EXPECT_TRUE(slurp(file) == before) << "left as it was";
                EXPECT_EQ(mode_of(file), 0755u);
            } else {
                EXPECT_EQ(r.code, w.ok_code) << r.out;
                EXPECT_TRUE(slurp(file) != before) << "written";
            }
            EXPECT_TRUE(temporaries(intro_dir).empty());
            EXPECT_TRUE(temporaries(other_dir).empty());
            testing_support::remove_tree(file);
            if (row.target == "zorvex.exe") put(file, intro, 0755);
        }
    }
}

// A PID no process has now.
long dead_pid() {
    for (long pid = 4000000; pid > 300000; pid -= 7919)
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) return pid;
    return 0;
}

// The next run that writes beside them removes the temporaries nobody
// holds a lock on, whatever PID their names carry (here the PID of a run
// that is gone and this test's own, a live one); one a writer holds stays.
TEST_F(Writers, TemporariesNobodyHoldsAreRemovedByTheNextRun) {
    const long gone = dead_pid();
    ASSERT_NE(gone, 0);
    const std::string stale_file = ".out.txt.zorvex-" + std::to_string(gone) + "-Ab3dE9";
    const std::string stale_folder = ".run.png.zorvex-" + std::to_string(gone) + "-Zz09aB";
    const std::string unheld = ".out.txt.zorvex-" + std::to_string(::getpid()) + "-Qq1233";
    const std::string held = ".out.txt.zorvex-" + std::to_string(gone) + "-Qq1234";
    put(path(stale_file), "half a trace");
    ASSERT_EQ(::mkdir(path(stale_folder).c_str(), 0755), 0);
    put(path(stale_folder) + "/frame-000001.png", "half a frame");
    put(path(unheld), "left by a run that lost its lock");
    put(path(held), "being written");
    const int lock = ::open(path(held).c_str(), O_RDONLY);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    put(path(".notes.zorvex-12"), "not one of ours");
    const ProgramRun r = run_in(dir_, "./zorvex.exe --headless --max-frames 3 --trace out.txt");
    EXPECT_EQ(r.code, 3) << r.out;
    EXPECT_EQ(temporaries(dir_), (std::vector<std::string>{".notes.zorvex-12", held}));
    ::close(lock);
}

// The reproduction of two runs in one folder from two PID namespaces (a
// container sharing the folder): the second cannot see the first's PID,
// yet leaves its temporary alone, as the first holds it. Once the first is
// gone (killed, so its temporary is left), the next run removes it.
TEST_F(Writers, AnotherPidNamespaceLeavesALiveRunsTemporaryAlone) {
    if (run_in(dir_, "unshare --pid --fork --mount-proc true").code != 0) {
        std::printf("skipped: no PID namespace can be made here (unshare needs root)\n");
        return;
    }
    const pid_t first = ::fork();
    if (first == 0) {
        ::chdir(dir_.c_str());
        ::execl("./zorvex.exe", "zorvex.exe", "--headless", "--max-frames", "4000000000", "--trace", "A.txt", nullptr);
        ::_exit(127);
    }
    std::vector<std::string> left;
    for (int i = 0; i < 1000 && (left = temporaries(dir_)).empty(); ++i) ::usleep(10000);
    ASSERT_EQ(left.size(), 1u) << "the first run's temporary";
    const ProgramRun second =
        run_in(dir_, "unshare --pid --fork --mount-proc ./zorvex.exe --headless --max-frames 10 --trace B.txt");
    EXPECT_EQ(second.code, 3) << second.out;
    EXPECT_EQ(temporaries(dir_), left) << "the first run's temporary is still there";
    EXPECT_EQ(::waitpid(first, nullptr, WNOHANG), 0) << "the first run goes on";
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    const ProgramRun third = run_in(dir_, "./zorvex.exe --headless --max-frames 3 --trace C.txt");
    EXPECT_EQ(third.code, 3) << third.out;
    EXPECT_TRUE(temporaries(dir_).empty()) << temporaries(dir_)[0];
}

// A file that stops taking bytes in the middle of the run (here: the file
// size limit, which would end the program with SIGXFSZ were it not
// ignored) is said at once, ends the run with 1 and leaves nothing.
TEST_F(Writers, AWriteThatFailsDuringTheRunEndsWithOne) {
    const struct {
        const char* command;
        const char* says;
        const char* output;  // the output's name in the run's folder
    } cases[] = {
        {"./zorvex.exe --headless --max-frames 400 --trace out.txt",
         "writing the trace to out.txt failed: File too large", "out.txt"},
        {"./zorvex.exe --headless --max-frames 40 --dump-frames d --frames 1-40", "cannot write d/frame-0000", "d/frame-000001.png"},
        {"./zorvex-pack --picture pic.gif --text text.txt --from zorvex.exe --out out.exe",
         "cannot write out.exe: File too large", "out.exe"},
        {"./zorvex-gif pic.gif out.page", "cannot write out.page: File too large", "out.page"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run_in(dir_, std::string("ulimit -f 2; ") + c.command);
        EXPECT_EQ(r.code, 1) << c.command << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_TRUE(temporaries(dir_).empty());
        EXPECT_TRUE(temporaries(path("d")).empty());
        EXPECT_NE(::access(path(c.output).c_str(), F_OK), 0);
    }
}

// Standard output or error a closed pipe (a reader that went away): the
// output is in place first and whole, and the run ends as it would have,
// or with 1 where a line it owed could not be given; never by SIGPIPE.
TEST_F(Writers, AClosedPipeCostsNoOutput) {
    const struct {
        std::vector<std::string> args;
        int closed_fd;  // 1 or 2
        int code;
        std::string output;
        std::string ends;  // the output's last bytes
    } cases[] = {
        {{"./zorvex.exe", "--headless", "--max-frames", "300", "--trace", "out.txt"}, 2, 3, "out.txt",
         "stopped max-frames keys-waiting 0\n"},
        {{"./zorvex-gif", "pic.gif", "out.page"}, 1, 1, "out.page", ""},
        {{"./zorvex-pack", "--picture", "pic.gif", "--text", "text.txt", "--from", "zorvex.exe", "--out", "out.exe"},
         2, 0, "out.exe", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " with " + (c.closed_fd == 1 ? "standard output" : "standard error") + " closed");
        int p[2];
        ASSERT_EQ(::pipe(p), 0);
        ::close(p[0]);  // nobody will read
        const std::string said = path("said.txt");
        const pid_t child = ::fork();
        if (child == 0) {
            ::chdir(dir_.c_str());
            const int other = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(p[1], c.closed_fd);
            ::dup2(other, 3 - c.closed_fd);
            ::signal(SIGPIPE, SIG_DFL);  // as a shell starts a program
            std::vector<char*> argv;
            for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(p[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), c.code) << slurp(said);
        const std::string out = slurp(path(c.output));
        EXPECT_FALSE(out.empty());
        EXPECT_EQ(out.substr(out.size() - std::min(out.size(), c.ends.size())), c.ends);
        if (c.code == 1) {
            EXPECT_NE(slurp(said).find("Broken pipe"), std::string::npos) << slurp(said);
        }
        EXPECT_TRUE(temporaries(dir_).empty());
        testing_support::remove_tree(path(c.output));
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
