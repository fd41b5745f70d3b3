// The one writer's rules, on targets made in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "file_tree.h"
#include "files/output.h"
#include "intro/container_format.h"

namespace {

class Output : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "zorvex-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        files::clear_protected();
        testing_support::remove_tree(dir_);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    static std::string slurp(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir_;
};

// What check_target refuses besides the kinds the writers' table covers.
TEST_F(Output, RefusesWhatIsNoFileToWrite) {
    std::ofstream(path("kept")) << "kept";
    ASSERT_EQ(::symlink("nowhere", path("dangling").c_str()), 0);
    ASSERT_EQ(::link(path("kept").c_str(), path("kept-too").c_str()), 0);
    files::protect(path("kept"), "the text this run reads");
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const std::string sock = path("sock");
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const struct {
        std::string path;
        const char* says;
    } cases[] = {
        {"", "no file name given"},
        {dir_ + "/", "it names no file"},
        {path(".."), "it names no file"},
        {sock, "it is a socket"},
        {path("dangling"), "a symbolic link to a missing file"},
        {path("kept-too"), "it is the text this run reads"},
        {path("no/such"), "No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_FALSE(files::check_target(c.path, files::TargetKind::File, reason)) << c.path;
        EXPECT_NE(reason.find(c.says), std::string::npos) << c.path << ": " << reason;
        std::string error;
        EXPECT_FALSE(files::write_file(c.path, std::vector<uint8_t>{1, 2}, error));
        EXPECT_EQ(error.rfind("cannot write " + c.path + ": ", 0), 0u) << error;
    }
    ::close(s);
    EXPECT_EQ(slurp(path("kept")), "kept");
}

TEST_F(Output, TemporaryNamesCarryTheWritersPid) {
    const struct {
        const char* name;
        bool ours;
        long pid;
    } cases[] = {
        {".t.txt.zorvex-123-aB3xY9", true, 123},
        {".run.png.zorvex-77-oldaB3xY9", true, 77},
        {".a.zorvex-1.zorvex-5-aB3xY9", true, 5},
        {".t.txt.zorvex-node-aB3xY9", true, 0},  // the node build's: no PID
        {".t.txt.zorvex-nod-aB3xY9", false, 0},
        {".t.txt.zorvex-aB3xY9", false, 0},   // no PID: an older program's, left alone
        {".t.txt.zorvex-123-aB3xY", false, 0},
        {"t.txt.zorvex-123-aB3xY9", false, 0},
        {".zorvex-123-aB3xY9", false, 0},
        {".t.zorvex-12345678901-aB3xY9", false, 0},
    };
    for (const auto& c : cases) {
        long pid = 0;
        EXPECT_EQ(files::is_temporary_name(c.name, pid), c.ours) << c.name;
        if (c.ours) {
            EXPECT_EQ(pid, c.pid) << c.name;
        }
    }
    std::string reason;
    auto t = files::check_target(path("x.txt"), files::TargetKind::File, reason);
    ASSERT_TRUE(t) << reason;
    long pid = 0;
    const std::string made = files::temp_template(*t);
    EXPECT_TRUE(files::is_temporary_name(made.substr(made.rfind('/') + 1), pid)) << made;
    EXPECT_EQ(pid, ::getpid());
    // A long name is cut so the temporary's name stays within 255 bytes.
    auto long_target = files::check_target(path(std::string(250, 'n')), files::TargetKind::File, reason);
    ASSERT_TRUE(long_target) << reason;
    const std::string long_temp = files::temp_template(*long_target, "old");
    EXPECT_LE(long_temp.size() - long_temp.rfind('/') - 1, 255u);
}

TEST_F(Output, AStreamIsWrittenWholeOnCommitAndNotAtAllOtherwise) {
    {
        files::OutputFile out;
        std::string reason;
        ASSERT_TRUE(out.open(path("t.txt"), reason)) << reason;
        for (int i = 0; i < 100000; ++i) out.stream() << i << '\n';
        EXPECT_NE(::access(path("t.txt").c_str(), F_OK), 0) << "nothing under the name before the commit";
        ASSERT_TRUE(out.commit(reason)) << reason;
    }
    const std::string text = slurp(path("t.txt"));
    EXPECT_EQ(text.substr(0, 4), "0\n1\n");
    EXPECT_EQ(text.substr(text.size() - 6), "99999\n");
    {
        files::OutputFile out;
        std::string reason;
        ASSERT_TRUE(out.open(path("t.txt"), reason)) << reason;
        out.stream() << "never committed";
    }
    EXPECT_EQ(slurp(path("t.txt")), text);
    EXPECT_EQ(testing_support::list_names(dir_), std::vector<std::string>{"t.txt"});
}

// A file laid out as a container: `lead` bytes of an image, the slot, the
// rest of the image, the text block and the start of a GIF. Each case
// spoils one part of it.
struct ContainerBytes {
    size_t slot_at = 64;
    size_t image_length = 4096;
    int32_t text_offset_delta = 0;     // added to the slot's text offset
    int32_t picture_offset_delta = 0;  // added to the slot's picture offset
    bool patched = true;
    std::string picture = "GIF89a";
    size_t cut_at = 0;  // the file ends here when not 0
    size_t false_marker_at = 0;  // a marker with nonsense behind it here when not 0
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> b(image_length, 0x90);
        const char marker[kContainerMarkerBytes] = ZORVEX_CONTAINER_MARKER;
        ContainerSlot slot {};
        std::memcpy(slot.Marker, marker, sizeof marker);
        slot.TextLength = TextLength;
        slot.TextLead = TextLead;
        slot.ScrambleShift = ScrambleShift;
        if (patched) {
            slot.TextOffset = int32_t(image_length) + text_offset_delta;
            slot.PictureOffset = int32_t(image_length) + TextLength + picture_offset_delta;
        }
        std::memcpy(b.data() + slot_at, &slot, sizeof slot);  // little-endian, as the build writes it
        if (false_marker_at) std::memcpy(b.data() + false_marker_at, marker, sizeof marker);
        b.insert(b.end(), size_t(TextLength), 0x20);
        b.insert(b.end(), picture.begin(), picture.end());
        b.insert(b.end(), 200, 0);
        if (cut_at) b.resize(cut_at);
        return b;
    }
};

// A file holding the show's container is known by its bytes, whatever its
// name, and only a program output replaces it.
TEST_F(Output, AFileHoldingTheShowsContainerIsReplacedOnlyByAProgram) {
    const size_t seam = size_t(1) << 20;  // the file is looked at in pieces of this size
    const struct {
        const char* what;
        ContainerBytes file;
        bool container;
    } cases[] = {
        {"a container", {}, true},
        {"GIF87a", {.picture = "GIF87a"}, true},
        {"the marker across a seam", {.slot_at = seam - 7, .image_length = seam + 100}, true},
        {"the slot's numbers across a seam", {.slot_at = seam - 20, .image_length = seam + 100}, true},
        {"the slot just behind a seam", {.slot_at = seam, .image_length = seam + 100}, true},
        {"never patched", {.patched = false}, false},
        {"a text offset in front of the slot", {.text_offset_delta = -4090, .picture_offset_delta = -4090}, false},
        {"the picture not behind the text", {.picture_offset_delta = 1}, false},
        {"no GIF where the picture lies", {.picture = "PNG\r\n\x1a"}, false},
        {"cut inside the GIF signature", {.cut_at = 4096 + 546 + 3}, false},
        {"cut inside the slot", {.cut_at = 64 + 20}, false},
        {"a false marker in front of the slot", {.false_marker_at = 8}, true},
        {"a false marker behind the slot", {.false_marker_at = 1000}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = path("some-name.bin");
        const std::vector<uint8_t> bytes = c.file.bytes();
        std::ofstream(target, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        EXPECT_EQ(files::holds_container(target), c.container);
        std::string reason;
        EXPECT_EQ(bool(files::check_target(target, files::TargetKind::File, reason)), !c.container) << reason;
        if (c.container) {
            EXPECT_NE(reason.find("it is a zorvex program with its picture and text"), std::string::npos) << reason;
            std::string error;
            EXPECT_FALSE(files::write_file(target, std::vector<uint8_t>{'x'}, error));
            EXPECT_EQ(slurp(target).size(), bytes.size()) << "left as it was";
            EXPECT_TRUE(files::check_target(target, files::TargetKind::File, reason, files::Replaces::Program)) << reason;
            EXPECT_TRUE(files::write_file(target, std::vector<uint8_t>{'x'}, error, true)) << error;
            EXPECT_EQ(slurp(target), "x") << "a program output replaces it";
        }
        testing_support::remove_tree(target);
    }
}

// Runs `body` in a child process and returns its exit code: each cleaning
// runs in a process of its own, as each run cleans a folder only once.
int in_child(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A cleaning run removes the temporaries nobody holds a lock on, whatever
// PID their names carry, and keeps every one a writer holds.
TEST_F(Output, CleaningRemovesOnlyTemporariesNobodyHolds) {
    // Above the largest PID Linux gives: no process has it.
    const std::string live = std::to_string(::getpid()), dead = "4999999";
    // Another process holds these, under names with a PID that is gone, as
    // a run in another PID namespace would look.
    const std::vector<std::string> held_elsewhere = {".a.txt.zorvex-" + dead + "-Ab3dE9", ".b.png.zorvex-1-Zz09aB"};
    int to_holder[2], from_holder[2];
    ASSERT_EQ(::pipe(to_holder), 0);
    ASSERT_EQ(::pipe(from_holder), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        // A file and a folder, as the writers' temporaries are.
        const std::string file = path(held_elsewhere[0]), folder = path(held_elsewhere[1]);
        const int file_fd = ::open(file.c_str(), O_CREAT | O_RDWR, 0600);
        const int folder_fd = ::mkdir(folder.c_str(), 0700) == 0 ? ::open(folder.c_str(), O_RDONLY) : -1;
        if (file_fd < 0 || folder_fd < 0 || ::flock(file_fd, LOCK_EX) != 0 || ::flock(folder_fd, LOCK_EX) != 0)
            ::_exit(1);
        char c = 0;
        (void)!::write(from_holder[1], "r", 1);
        (void)!::read(to_holder[0], &c, 1);  // until the test lets go
        ::_exit(0);
    }
    char ready = 0;
    ASSERT_EQ(::read(from_holder[0], &ready, 1), 1);
    // This process holds one too, through a Temporary.
    files::Temporary own;
    std::string reason;
    auto target = files::check_target(path("c.txt"), files::TargetKind::File, reason);
    ASSERT_TRUE(target) << reason;
    ASSERT_TRUE(own.create(*target, false, reason)) << reason;
    const std::string own_name = own.path().substr(own.path().rfind('/') + 1);

    const auto put = [&](const std::string& n, time_t age_s) {
        std::ofstream(path(n)) << "left";
        const utimbuf times {std::time(nullptr) - age_s, std::time(nullptr) - age_s};
        ::utime(path(n).c_str(), &times);
    };
    const std::vector<std::string> unheld = {".d.txt.zorvex-" + live + "-Qq1234", ".e.txt.zorvex-" + dead + "-Qq1235",
                                             ".g.txt.zorvex-node-Qq1237", ".h.png.zorvex-" + dead + "-oldQq1238"};
    for (const std::string& n : unheld) put(n, n.find("node") != std::string::npos ? 2 * 24 * 3600 : 0);
    ASSERT_EQ(::mkdir(path(".f.png.zorvex-" + dead + "-Qq1236").c_str(), 0700), 0);
    put(".f.png.zorvex-" + dead + "-Qq1236/frame-000001.png", 0);
    const std::vector<std::string> kept_anyway = {".i.txt.zorvex-node-Qq1239", ".notes.zorvex-12"};
    for (const std::string& n : kept_anyway) put(n, 60);  // a node writer's, touched a minute ago; not ours

    EXPECT_EQ(in_child([&] { return files::remove_stale_temporaries(dir_); }), int(unheld.size()) + 1);
    std::vector<std::string> expected = held_elsewhere;
    expected.insert(expected.end(), kept_anyway.begin(), kept_anyway.end());
    expected.push_back(own_name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testing_support::list_names(dir_), expected);

    // Once their writers let go, they are left behind like any other.
    (void)!::write(to_holder[1], "g", 1);
    ::waitpid(holder, nullptr, 0);
    own.release();
    EXPECT_EQ(in_child([&] { return files::remove_stale_temporaries(dir_); }), 3);
    std::vector<std::string> rest = kept_anyway;
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(testing_support::list_names(dir_), rest);
    for (int fd : {to_holder[0], to_holder[1], from_holder[0], from_holder[1]}) ::close(fd);
}

// A writer holds its temporary from the open to the commit.
TEST_F(Output, AWritersTemporaryIsHeldWhileItIsWritten) {
    files::OutputFile out;
    std::string reason;
    ASSERT_TRUE(out.open(path("t.txt"), reason)) << reason;
    out.stream() << "being written";
    const int probe = ::open(out.temp_path().c_str(), O_RDONLY);
    ASSERT_GE(probe, 0);
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0) << "held while it is written";
    ::close(probe);
    EXPECT_EQ(in_child([&] { return files::remove_stale_temporaries(dir_); }), 0);
    ASSERT_TRUE(out.commit(reason)) << reason;
    EXPECT_EQ(slurp(path("t.txt")), "being written");
}

}  // namespace
