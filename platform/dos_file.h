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

// The program's file variable: a handle, closed until DosOpen succeeds.
struct DosFile {
    int slot = -1;
};

// Opens an existing file for reading, by a name relative to the current
// directory (up to 255 characters; more are cut off).
void DosOpen(DosFile& file, const std::string& name);
// Reads up to `count` bytes; `*read` learns how many arrived. With `read`
// null the read must deliver all `count` bytes, and a shortfall is error 100.
void DosBlockRead(DosFile& file, void* buffer, uint16_t count, uint16_t* read);
void DosClose(DosFile& file);
// The last I/O result, reset to 0 by the query.
int16_t IOResult();

// Host side: serve a file from memory under `name` instead of the disk.
void files_serve(const std::string& name, std::vector<uint8_t> bytes);
// Host side: what the program has read so far (bytes) and in how many reads.
uint64_t files_bytes_read();
uint64_t files_read_calls();

void files_reset();

}  // namespace pc
