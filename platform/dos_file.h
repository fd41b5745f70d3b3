// DOS files of one-byte records, with the last-I/O-result code, as the
// program's run-time library gives them (automatic error checks off).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

enum : int16_t {
    kIoFileNotFound = 2,
    kIoPathNotFound = 3,
    kIoAccessDenied = 5,
    kIoReadPastEnd = 100,
    kIoFileNotOpen = 103,
};

// The program's file variable: a handle, closed until dos_open succeeds.
struct DosFile {
    int slot = -1;
};

// Opens an existing file for reading, by a name relative to the stand-in
// PC's current folder (up to 255 characters; more are cut off). Only a
// regular file opens: anything else by that name (a pipe, a device, a
// socket) is not found, and the open never waits; a folder is access denied.
void dos_open(DosFile& file, const std::string& name);
// Reads up to `count` bytes; `*read` learns how many arrived. With `read`
// null the read must deliver all `count` bytes, and a shortfall is error 100.
void dos_block_read(DosFile& file, void* buffer, uint16_t count, uint16_t* read);
void dos_close(DosFile& file);
// The last I/O result, reset to 0 by the query.
int16_t io_result();

// Host side: serve a file from memory under `name` instead of the disk.
void files_serve(const std::string& name, std::vector<uint8_t> bytes);
// Host side: what the program has read so far (bytes) and in how many reads.
uint64_t files_bytes_read();
uint64_t files_read_calls();

// Host side: the stand-in PC's current folder, which relative names are
// looked up in; empty (the default) is the process's own current folder.
// It stays set across files_reset.
void files_set_folder(const std::string& folder);
const std::string& files_folder();

// Host side: what became of each file the program opened, in the order of
// the opens (the first kMaxFileUses of a run).
struct FileUse {
    std::string name;            // as the program gave it
    std::string path;            // where the stand-in PC looked for it
    int16_t open_error = 0;      // 0 when it opened
    bool not_regular = false;    // something that is not a regular file was there
    uint64_t size = 0;           // the file's length, when it opened
    // A read asked for bytes behind the end of the file and got none of them
    // (a read that must deliver all, fewer), at this position.
    bool read_past_end = false;
    uint64_t past_end_at = 0;
};
constexpr size_t kMaxFileUses = 16;
const std::vector<FileUse>& files_used();

// Closes what is open and forgets the last result and the uses.
void files_reset();

}  // namespace pc
