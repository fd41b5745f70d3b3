// The show reads its picture and text from zorvex.exe in the stand-in PC's
// current folder, and says in one line what it could not read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "file_tree.h"
#include "host/headless/headless.h"
#include "platform/dos_file.h"
#include "show_folder.h"

namespace {

// All that a run leaves to look at: the result, the trace and the text of the error stream.
struct ShowRun {
    host::HeadlessResult result;
    std::string trace;
    std::string err;
};

// Runs the show headless on whatever folder pc::files_set_folder was last given, so a test has to
// set the folder and its file up before the call.
ShowRun run_show() {
    host::HeadlessOptions o;
    // One press of Space at frame 400, the same in each run, so that traces can differ only by
    // what was read from the folder.
    o.keys = {{400, ' ', 0x39, false}};
    std::ostringstream trace, err;
    ShowRun r;
    r.result = host::run_headless(o, &trace, err);
    r.trace = trace.str();
    r.err = err.str();
    return r;
}

// Splits at newlines. A newline at the very end adds no empty line: "a\nb\n" gives "a" and "b".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class FolderTest : public testing_support::ShowFolder {
protected:
    // Fixes the file name for the tests below. This name hides the two-argument write of the base
    // class, so the call has to be qualified.
    void write(const std::vector<uint8_t>& bytes) { ShowFolder::write("zorvex.exe", bytes); }
};

// The test runs in the build folder, which holds a zorvex.exe of its own:
// what the show reads comes from the folder set, not from the process's.
TEST_F(FolderTest, TheShowReadsItsFileFromTheFolderSetAndSaysNothing) {
    // Three runs follow: with a copy in the test's folder, with the build folder's own file, and
    // with no file.
    write(built.file);
    const ShowRun copy = run_show();
    // The folder is state shared by the whole process and holds until it is set again, so it must
    // go back to dir before the third run.
    pc::files_set_folder(ZORVEX_BINARY_DIR);
    const ShowRun original = run_show();
    testing_support::remove_tree(dir + "/zorvex.exe");
    pc::files_set_folder(dir);
    const ShowRun none = run_show();
    EXPECT_EQ(copy.trace, original.trace);
    // Guards the comparison above: if the trace did not depend on the file, the two equal traces
    // would prove nothing.
    EXPECT_NE(copy.trace, none.trace);  // the picture and the text made a difference
    EXPECT_EQ(copy.err.find("zorvex: the show"), std::string::npos) << copy.err;
    EXPECT_EQ(original.err.find("zorvex: the show"), std::string::npos) << original.err;
    EXPECT_NE(none.err.find("zorvex: the show"), std::string::npos) << none.err;
}

TEST_F(FolderTest, WhatTheShowCannotReadIsNamedInOneLineAndTheShowGoesOn) {
    // The text lies before the picture in the file. A cut at text_at + 100 therefore loses both,
    // while one at picture_at + 1000 spoils the picture alone.
    const size_t text_at = built.layout.text_offset;
    const size_t picture_at = built.layout.picture_offset;
    // Each row puts one kind of zorvex.exe in the folder, or none, and lists the pieces its
    // message must hold. The pipe matters because opening a FIFO for reading normally waits for a
    // writer, which would hang the show.
    struct Case {
        const char* what;
        std::function<void()> make;
        std::vector<std::string> said;  // all in one line
    } cases[] = {
        {"no file", [] {}, {"neither its picture nor its text", "no zorvex.exe in " + dir}},
        {"the program alone", [&] { write(first(text_at)); },
         {"neither its picture nor its text", dir + "/zorvex.exe ends at byte " + std::to_string(text_at),
          "text (byte " + std::to_string(text_at), "picture (byte " + std::to_string(picture_at)}},
        {"the text cut", [&] { write(first(text_at + 100)); },
         {"no picture", "holds no picture at byte " + std::to_string(picture_at), "no text", "cut short at byte " +
          std::to_string(text_at + 100)}},
        {"the picture cut", [&] { write(first(picture_at + 1000)); },
         {"no picture", "ends before its last row", std::to_string(picture_at + 1000)}},
        {"no GIF", [&] {
             // Works on a copy, so built.file stays whole for other rows. A GIF starts with the
             // letter G, so one changed byte is enough to spoil the signature.
             auto bytes = built.file;
             bytes[picture_at] = 'X';
             write(bytes);
         },
         {"no picture", "no GIF picture at byte " + std::to_string(picture_at)}},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo((dir + "/zorvex.exe").c_str(), 0644), 0); },
         {"neither its picture nor its text", "zorvex.exe in " + dir + " is not a regular file"}},
        {"a folder", [&] { ASSERT_EQ(::mkdir((dir + "/zorvex.exe").c_str(), 0755), 0); },
         {"neither its picture nor its text", "zorvex.exe in " + dir + " cannot be read"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the row before left, which may be a file, a pipe or a folder. mkfifo and
        // mkdir fail when the name is already taken.
        testing_support::remove_tree(dir + "/zorvex.exe");
        c.make();
        const ShowRun r = run_show();
        EXPECT_EQ(r.result.exit_code, 0);
        EXPECT_FALSE(r.result.stopped);
        // More than 400 frames means the show got past the frame of the key press and did not end
        // early.
        EXPECT_GT(r.result.frames, 400u);
        std::vector<std::string> said;
        // rfind from position 0 tests for a prefix only. Other lines on the error stream are let
        // through and not counted.
        for (const std::string& line : lines_of(r.err))
            if (line.rfind("zorvex: the show", 0) == 0) said.push_back(line);
        // Has to be an ASSERT, since the next line reads said[0].
        ASSERT_EQ(said.size(), 1u) << r.err;
        for (const std::string& part : c.said) EXPECT_NE(said[0].find(part), std::string::npos) << said[0];
    }
}

}  // namespace
