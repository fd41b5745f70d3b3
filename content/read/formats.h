// The readers of each format behind ReadPicture, and what they share.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "content/read/read.h"
#include "content/read/size.h"

namespace content::read {

using Bytes = std::span<const uint8_t>;


// Room for a picture's pixels while it is decoded, all zero at first. A
// block this big comes straight from the system, whose pages cost nothing
// until they are written: a file that claims a big picture and ends early
// costs what it delivered, not what it claimed. Handed over to the
// picture once the decoder finished.
class PixelBuffer {
public:
    explicit PixelBuffer(size_t bytes) : PixelBuffer(bytes, std::nothrow) {
        if (!data_) throw std::bad_alloc();
    }
    // Without room data() is null instead: for a reader inside the frame a
    // library's jump returns to, which leaves it by that jump and throws
    // only then. No exception passes through such a frame, which the
    // WebAssembly build's jumps cannot tell from a jump (the maker's).
    PixelBuffer(size_t bytes, std::nothrow_t)
        : data_(static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1))), size_(bytes) {}
    ~PixelBuffer() { std::free(data_); }
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;
    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    void CopyTo(std::vector<uint8_t>& out) const { out.assign(data_, data_ + size_); }

private:
    uint8_t* data_;
    size_t size_;
};

// A file in memory as a library's read callback sees it: read from a
// position on (which a seek may put past the end), noting when a read asked
// for more than was left.
struct MemoryFile {
    Bytes file;
    uint64_t at = 0;
    bool ran_out = false;  // a read asked for bytes past the end

    // Copies up to `n` bytes from the position on and moves past them;
    // fewer at the end. Returns how many.
    size_t Take(void* to, uint64_t n) {
        const uint64_t left = at < file.size() ? file.size() - at : 0;
        if (n > left) {
            ran_out = true;
            n = left;
        }
        if (n) std::memcpy(to, file.data() + at, size_t(n));
        at += n;
        return size_t(n);
    }
};

// A library's message as one line: its line breaks and the blanks around
// them become one blank, and blanks at either end are dropped.
std::string OneLine(const char* message);

// The first message a library gives, as one line: what follows it is most
// often the damage the first one caused.
struct FirstMessage {
    std::string text;
    void Note(const char* message) {
        if (text.empty()) text = OneLine(message);
    }
    // The message, or "LIBRARY gives no reason" when there was none.
    std::string Or(const char* library) const { return text.empty() ? std::string(library) + " gives no reason" : text; }
};

// "truncated after 5000 bytes" and the like, with thousands kept plain.
std::string Count(uint64_t n, const char* unit);

// "the JPEG is truncated after 5000 bytes": how every truncation starts.
std::string TruncatedAfter(const char* format, Bytes file);

// Turns the picture read upright by the orientation its file gives (1..8,
// 1 leaves it as stored) and notes which that was.
void TurnUpright(Picture& out, int orientation);

bool ReadPng(Bytes file, const PictureLimits& limits, Picture& out, std::string& error);
bool ReadJpeg(Bytes file, const PictureLimits& limits, Picture& out, std::string& error);
bool ReadGif(Bytes file, const PictureLimits& limits, Picture& out, std::string& error);
bool ReadWebp(Bytes file, const PictureLimits& limits, Picture& out, std::string& error);
bool ReadTiff(Bytes file, const PictureLimits& limits, Picture& out, std::string& error);

}  // namespace content::read
