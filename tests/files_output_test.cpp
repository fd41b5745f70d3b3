// The one writer's rules, on targets made in a temporary folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "file_tree.h"
#include "files/output.h"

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

}  // namespace
