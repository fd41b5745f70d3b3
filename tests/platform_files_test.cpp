/*
 * Runs the DOS-style file calls against real files in a temporary folder and checks result codes,
 * byte counts and the record kept of each open. The fixture writes a ten-byte ten.bin, moves the
 * process into its folder and undoes both afterwards, so tests can open plain relative names. A
 * test opens a DosFile, reads or closes it, then asks io_result(), which hands out the code and
 * clears it. files_used() is the second witness: it tells the path, size and error of an open,
 * also of a failed one.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos_file.h"
#include "platform/host.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::reset();
        // The process id keeps test processes running side by side apart. Tests within one process
        // share the name, so TearDown must remove the folder before the next SetUp fills it.
        dir = fs::temp_directory_path() / ("zorvex-files-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "ten.bin", std::ios::binary) << "0123456789";
        old = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        pc::reset();
        // The process leaves the folder before it is deleted; otherwise the next SetUp would ask
        // for a current folder that no longer exists.
        fs::current_path(old);
        fs::remove_all(dir);
    }
    fs::path dir, old;
};

TEST_F(FilesTest, ReadsContinueWhereTheLastStoppedAndReportTheirCount) {
    pc::DosFile f;
    pc::dos_open(f, "ten.bin");
    ASSERT_EQ(pc::io_result(), 0);
    char buf[16] = {};
    uint16_t got = 0;
    // Of the ten bytes this takes 0 to 3; the next call asks for 16 and gets the remaining six,
    // stored from the start of buf again.
    pc::dos_block_read(f, buf, 4, &got);
    EXPECT_EQ(got, 4);
    pc::dos_block_read(f, buf, 16, &got);  // a short read with a count is no error
    EXPECT_EQ(got, 6);
    EXPECT_EQ(std::string(buf, 6), "456789");
    EXPECT_EQ(pc::io_result(), 0);
    pc::dos_close(f);
    EXPECT_EQ(pc::io_result(), 0);
}

TEST_F(FilesTest, AReadThatMustDeliverAllFailsWith100WhenShort) {
    pc::DosFile f;
    pc::dos_open(f, "ten.bin");
    char buf[16];
    // Passing no count makes a short read an error. Ten bytes are exactly the file, so this one
    // succeeds, and the single byte asked for next lies beyond the end.
    pc::dos_block_read(f, buf, 10, nullptr);
    EXPECT_EQ(pc::io_result(), 0);
    pc::dos_block_read(f, buf, 1, nullptr);
    EXPECT_EQ(pc::io_result(), pc::kIoReadPastEnd);
    EXPECT_EQ(pc::io_result(), 0);  // the query resets the code
}

TEST_F(FilesTest, OpenFailuresGiveTheDosCodes) {
    struct Case {
        const char* name;
        int16_t code;
    } cases[] = {
        {"missing.exe", pc::kIoFileNotFound},
        {"nodir/missing.exe", pc::kIoPathNotFound},
        {"ten.bin/inside", pc::kIoPathNotFound},
        {".", pc::kIoAccessDenied},
        {"", pc::kIoFileNotFound},
    };
    for (const Case& c : cases) {
        pc::DosFile f;
        pc::dos_open(f, c.name);
        EXPECT_EQ(pc::io_result(), c.code) << c.name;
    }
}

// Only a regular file opens, and the open never waits: a pipe nobody
// writes to and a device are not found, a folder is access denied.
TEST_F(FilesTest, WhatIsNotARegularFileIsNotFoundAndNeverBlocks) {
    // Opening a pipe for reading normally waits for a writer, so an open that checked the file
    // type too late would hang here instead of failing.
    ASSERT_EQ(::mkfifo((dir / "pipe.exe").c_str(), 0644), 0);
    struct Case {
        std::string name;
        int16_t code;
        bool not_regular;
    } cases[] = {
        {"pipe.exe", pc::kIoFileNotFound, true},
        {"/dev/zero", pc::kIoFileNotFound, true},
        {".", pc::kIoAccessDenied, false},
        {"ten.bin", 0, false},
    };
    for (const Case& c : cases) {
        pc::DosFile f;
        pc::dos_open(f, c.name);
        EXPECT_EQ(pc::io_result(), c.code) << c.name;
        // Calling back() on an empty list is undefined, so the test stops here if the open left no
        // record.
        ASSERT_FALSE(pc::files_used().empty());
        EXPECT_EQ(pc::files_used().back().not_regular, c.not_regular) << c.name;
        EXPECT_EQ(pc::files_used().back().open_error, c.code) << c.name;
        if (c.code == 0) pc::dos_close(f);
    }
}

// Relative names are looked up in the stand-in PC's current folder; the
// process's own current folder plays no part once one is set.
TEST_F(FilesTest, RelativeNamesResolveInTheFolderSet) {
    const fs::path other = dir / "other";
    fs::create_directories(other);
    // Both folders hold a ten.bin; only the content, "abc" against the ten digits, tells which one
    // was opened.
    std::ofstream(other / "ten.bin", std::ios::binary) << "abc";
    pc::files_set_folder(other.string());
    pc::DosFile f;
    pc::dos_open(f, "ten.bin");
    ASSERT_EQ(pc::io_result(), 0);
    char buf[16] = {};
    uint16_t got = 0;
    pc::dos_block_read(f, buf, 16, &got);
    EXPECT_EQ(std::string(buf, got), "abc");
    pc::dos_block_read(f, buf, 16, &got);  // asked for more behind the end: noted
    EXPECT_EQ(got, 0);
    pc::dos_close(f);
    // One open gives one entry, however many reads follow it.
    ASSERT_EQ(pc::files_used().size(), 1u);
    EXPECT_EQ(pc::files_used()[0].path, (other / "ten.bin").string());
    EXPECT_EQ(pc::files_used()[0].size, 3u);
    EXPECT_TRUE(pc::files_used()[0].read_past_end);
    EXPECT_EQ(pc::files_used()[0].past_end_at, 3u);
    pc::dos_open(f, (dir / "ten.bin").string());  // absolute names stay as they are
    EXPECT_EQ(pc::io_result(), 0);
    pc::dos_close(f);
    pc::dos_open(f, "missing");
    EXPECT_EQ(pc::io_result(), pc::kIoFileNotFound);
    EXPECT_EQ(pc::files_used().back().path, (other / "missing").string());
    pc::files_set_folder("");
}

TEST_F(FilesTest, AFileThatFailedToOpenStaysClosed) {
    pc::DosFile f;
    pc::dos_open(f, "missing");
    EXPECT_EQ(pc::io_result(), pc::kIoFileNotFound);
    char buf[4];
    // The 99 must be overwritten: a read on a file that is not open still sets the count to 0.
    uint16_t got = 99;
    pc::dos_block_read(f, buf, 4, &got);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(pc::io_result(), pc::kIoFileNotOpen);
    pc::dos_close(f);
    EXPECT_EQ(pc::io_result(), pc::kIoFileNotOpen);
}

TEST_F(FilesTest, ServedFilesReadLikeDiskFilesAndLongNamesAreCut) {
    // No mem.gif exists on disk, so the open can only succeed through the bytes served here.
    pc::files_serve("mem.gif", {'G', 'I', 'F'});
    pc::DosFile f;
    pc::dos_open(f, "mem.gif");
    ASSERT_EQ(pc::io_result(), 0);
    char buf[8];
    uint16_t got = 0;
    pc::dos_block_read(f, buf, 8, &got);
    EXPECT_EQ(got, 3);
    pc::dos_close(f);

    // Names keep at most 255 characters, like the program's strings.
    std::string name(255, 'n');
    // The name asked for next has 255 + 4 = 259 characters; it finds this file only if the last
    // four are dropped.
    std::ofstream(dir / name) << "x";
    pc::dos_open(f, name + "tail");
    EXPECT_EQ(pc::io_result(), 0);
    pc::dos_close(f);
}

}  // namespace
