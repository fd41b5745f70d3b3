// Input files read whole, by the build's tools, the packer and the hosts.
//
// With a limit (read_bounded, for every file a user names): only regular
// files are read, and one larger than the limit is refused from its size
// before it is read (and again should it grow while it is read). A device,
// a FIFO, a socket or a folder is refused without reading a byte, so
// nothing waits for a writer or reads on for ever.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace files {

// Limits the tools use for their inputs.
inline constexpr size_t kTextLimit = 16 * 1024;            // a scroll text
inline constexpr size_t kPictureLimit = 64 * 1024 * 1024;  // a picture file
inline constexpr size_t kProgramLimit = 64 * 1024 * 1024;  // a zorvex.exe

// The whole of the regular file at `path`, at most `limit` bytes. `what`
// names the kind of file in the message ("text", "picture", ...). On
// failure `error` is one line naming the path, e.g.
//   "cannot read big.txt: the file has 100 MiB, more than the 16 KiB a text may have"
//   "cannot read /dev/zero: not a regular file (a character device)"
std::optional<std::vector<uint8_t>> read_bounded(const std::string& path, size_t limit, const std::string& what,
                                                 std::string& error);

// The whole of whatever `path` opens, without a limit: for files the build
// made (the program image, zorvex.exe). On failure `error` is
//   "cannot open PATH: REASON" or "cannot read PATH".
std::optional<std::vector<uint8_t>> read_file(const std::string& path, std::string& error);

// A size for messages: "812 bytes", "16 KiB", "1.5 MiB", "3.0 GiB".
std::string describe_size(uint64_t bytes);

// The refusal of a file that `has` (a size as describe_size says it, or
// "more than that") and may have at most `limit` bytes as a `what`:
//   "the file has 100 MiB, more than the 64 MiB a picture may have"
std::string too_large(const std::string& has, size_t limit, const std::string& what);

}  // namespace files
