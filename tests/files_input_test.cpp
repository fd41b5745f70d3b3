// The bounded reader: regular files up to a limit, nothing else.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "files/input.h"

namespace {

namespace fs = std::filesystem;

// Tries the bounded reader on files below, at and above its limit, on things that are no regular
// files and on a missing path, comparing the refusals word for word. Each test gets a folder named
// after the process and the test, so parallel runs stay apart, and Make fills it with files of a
// given size. The last test needs no folder and fixes how sizes are worded.
class BoundedRead : public testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zorvex-bounded-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Make(const std::string& name, size_t size) {
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file has its full size before the path is returned.
        std::ofstream(dir / name, std::ios::binary) << std::string(size, 'x');
        return (dir / name).string();
    }
};

TEST_F(BoundedRead, ReadsAFileUpToTheLimitWhole) {
    std::string error;
    // The limit itself is still allowed, and an empty file is a success with no bytes, not a
    // failure.
    for (size_t size : {size_t(0), size_t(1), size_t(1000), size_t(70000)}) {
        auto bytes = files::read_bounded(Make(std::to_string(size) + ".txt", size), 70000, "text", error);
        ASSERT_TRUE(bytes) << error;
        EXPECT_EQ(bytes->size(), size);
    }
}

TEST_F(BoundedRead, RefusesAFileOverTheLimitWithBothSizes) {
    std::string error;
    const std::string path = Make("big.txt", 20000);
    EXPECT_FALSE(files::read_bounded(path, 16 * 1024, "text", error));
    // 20000 / 1024 is 19.53, shown with one decimal; an even 16 is shown with none.
    EXPECT_EQ(error, "cannot read " + path + ": the file has 19.5 KiB, more than the 16 KiB a text may have");
}

TEST_F(BoundedRead, RefusesWhatIsNotARegularFile) {
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path, kind;
    };
    // Nobody writes to the FIFO, so a plain blocking open would hang the test, and /dev/zero has
    // no end to read up to.
    for (const Case& c : {Case{fifo, "a FIFO"}, Case{"/dev/zero", "a character device"}, Case{dir.string(), "a folder"}}) {
        std::string error;
        EXPECT_FALSE(files::read_bounded(c.path, 1024, "picture", error));
        EXPECT_EQ(error, "cannot read " + c.path + ": not a regular file (" + c.kind + ")");
    }
}

TEST_F(BoundedRead, NamesAFileThatIsNotThere) {
    std::string error;
    EXPECT_FALSE(files::read_bounded((dir / "none").string(), 1024, "text", error));
    EXPECT_EQ(error, "cannot open " + (dir / "none").string() + ": No such file or directory");
}

TEST(DescribeSize, InBytesAndBinaryUnits) {
    EXPECT_EQ(files::describe_size(0), "0 bytes");
    EXPECT_EQ(files::describe_size(1), "1 byte");
    EXPECT_EQ(files::describe_size(1023), "1023 bytes");
    EXPECT_EQ(files::describe_size(16384), "16 KiB");
    EXPECT_EQ(files::describe_size(1536), "1.5 KiB");
    EXPECT_EQ(files::describe_size(64ull << 20), "64 MiB");
    // 100000000 / 1048576 is 95.37, rounded to one decimal.
    EXPECT_EQ(files::describe_size(100'000'000), "95.4 MiB");
    EXPECT_EQ(files::describe_size(3ull << 30), "3 GiB");
}

}  // namespace
