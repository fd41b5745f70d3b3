#include "picture/lzw.h"

#include <bit>
#include <cstring>

#include "graphics/pages.h"
#include "picture/plot.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"

uint16_t ReadPos = 0;
int32_t BitPos = 0;

namespace {

constexpr uint16_t kUnit = 0x0203;  // the place of this module's allocations
constexpr uint8_t kEscape = 27;
constexpr const char* kLowMemoryLine = "Zu  wenig Speicher verf\x81gbar !";

// Code limits by code size (2 to 11), code masks by code size (3 to 12),
// clear codes by minimum code size (0 to 8), pixel masks by colour bits (1 to 8).
constexpr uint16_t CodeLimits[12] = {0, 0, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048};
constexpr uint16_t CodeMasks[13] = {0, 0, 0, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095};
constexpr uint16_t ClearCodes[9] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
constexpr uint8_t PixelMasks[9] = {0, 1, 3, 7, 15, 31, 63, 127, 255};

constexpr int kTableEntries = 4096;
constexpr uint8_t kMaxCodeSize = 12;
// Any string of a well-formed stream fits.
constexpr uint16_t kOutStackSize = 4096;
// The pixels decoded since the last clear code, one after another, behind
// the 256 root pixels: every table entry is a string that stands in it.
// Strings are copied in pieces of 16 bytes, so up to 15 bytes behind a
// string are written (and later overwritten) and read.
constexpr uint32_t kHistoryBase = 256;
constexpr uint32_t kHistorySize = 1u << 20;
constexpr uint32_t kCopyPiece = 16;
// While the next string ends below this, it fits with its pieces; the
// longest string has fewer than 4096 pixels.
constexpr uint32_t kHistoryLimit = kHistorySize - kTableEntries - 2 * kCopyPiece;

// The file being decoded and the two heap buffers.
pc::DosFile* DecodeFile = nullptr;
uint8_t* ReadBuffer = nullptr;
uint16_t ReadCount = 0;     // bytes the last bulk read delivered
uint8_t* CodeBuffer = nullptr;
uint16_t CodeCount = 0;
int32_t ByteIndex = 0;
// The block terminator has been taken, or the file's bytes are used up:
// no refill adds anything any more.
bool DataEnded = false;

uint16_t ClearCode = 0;
uint16_t EndCode = 0;
uint16_t FirstSlot = 0;
uint16_t NextSlot = 0;
uint8_t CodeSize = 0;
uint8_t StartCodeSize = 0;
uint16_t SizeLimit = 0;
uint16_t CodeMask = 0;
uint8_t PixelMask = 0;

uint16_t Code = 0;
uint16_t ChainCode = 0;
uint16_t PrevCode = 0;
uint16_t HeldCode = 0;
uint8_t LeadPixel = 0;

// The string table as prefix and last pixel, kept for the entries that do
// not stand in the History, and the output stack their strings are
// expanded onto. Static, never cleared, like the tables below: the stream
// defines every entry after a clear code before it is used.
uint16_t Prefix[kTableEntries];
uint8_t Suffix[kTableEntries];
uint8_t OutStack[kOutStackSize];
uint16_t StackCount = 0;

// Each entry's string as it stands in the History: where it begins and
// how many pixels it has. Roots stand at their own value; codes that are
// no string (clear, end, roots above the colour range) have length 0. One
// entry more than codes: the decoding loop writes the entry it would add
// into it while the table is full.
uint32_t StringStart[kTableEntries + 1];
uint16_t StringLength[kTableEntries + 1];
uint8_t History[kHistorySize];
// Once a period's pixels have outgrown the History, the entries from this
// slot on are kept in the Prefix and Suffix tables instead; those below it
// stand in the History.
uint16_t ChainSlots = 0;

void AllocBuffer(uint8_t*& Target) {
    if (pc::MaxAvail() < GifBufferSize) {
        SetTextMode();
        pc::WriteLine(kLowMemoryLine);
        pc::Halt(0);
    }
    Target = pc::GetMem(GifBufferSize, PC_HERE(kUnit));
}

void ReleaseBuffers() {
    pc::FreeMem(CodeBuffer, GifBufferSize);
    pc::FreeMem(ReadBuffer, GifBufferSize);
    CodeBuffer = nullptr;
    ReadBuffer = nullptr;
}

// Makes sure the read buffer has a byte at ReadPos: when the buffer is used
// up, the next 64000 bytes of the file are read. False when the file has no
// more (a short bulk read is the end of the file; nothing behind what
// arrived is ever taken).
inline bool RawBytesLeft() {
    if (ReadPos < ReadCount) return true;
    if (ReadCount < GifBufferSize) return false;
    pc::DosBlockRead(*DecodeFile, ReadBuffer, GifBufferSize, &ReadCount);
    ReadPos = 0;
    return ReadCount > 0;
}

// The next byte of the file, or -1 when there is none.
inline int NextRawByte() {
    if (!RawBytesLeft()) return -1;
    return ReadBuffer[ReadPos++];
}

// Appends sub-blocks to the code buffer until the block terminator, or
// until one more sub-block of the largest size might not fit.
void FillCodeBuffer() {
    if (DataEnded) return;  // a refill after the block terminator appends nothing
    for (;;) {
        const int size = NextRawByte();
        if (size <= 0) {  // the block terminator, or the end of the file
            DataEnded = true;
            return;
        }
        // The data bytes, taken from the read buffer in runs (the same bytes
        // NextRawByte would hand out one by one).
        int left = size;
        while (left > 0) {
            if (!RawBytesLeft()) {
                DataEnded = true;
                return;
            }
            const int held = ReadCount - ReadPos;
            const int run = left < held ? left : held;
            std::memcpy(CodeBuffer + CodeCount, ReadBuffer + ReadPos, size_t(run));
            CodeCount = uint16_t(CodeCount + run);
            ReadPos = uint16_t(ReadPos + run);
            left -= run;
        }
        if (CodeCount > GifBufferSize - 255) return;
    }
}

// Compacts the code buffer (its unread tail to the front) and refills it.
// False when the data held do not hold a whole code any more.
[[gnu::noinline]] bool RefillCodeBuffer() {
    const int32_t keep = ByteIndex < CodeCount ? CodeCount - ByteIndex : 0;
    if (keep > 0) std::memmove(CodeBuffer, CodeBuffer + ByteIndex, size_t(keep));
    CodeCount = uint16_t(keep);
    FillCodeBuffer();
    BitPos &= 7;  // BitPos mod 8; it is never negative
    ByteIndex = 0;
    if (!DataEnded) return true;  // the buffer holds more than 63745 bytes
    // The last few bytes: a code is taken from three bytes, and what lies
    // behind the data counts as zero, not as old buffer contents.
    if (CodeCount < 3) std::memset(CodeBuffer + CodeCount, 0, size_t(3 - CodeCount));
    return BitPos + CodeSize <= int32_t(CodeCount) * 8;
}

// Four bytes of the code buffer as one little-endian number.
inline uint32_t CodeBytes(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, 4);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
    return value;
}

// The next code at the bit position `bitPos` (the decoding loop's own copy
// of BitPos) into `code`, with the code size and mask given; the bit
// position moves past it. `refillAt` is CodeCount - 3: from that byte on,
// three bytes or fewer are left, and the buffer is compacted and refilled
// first. False when the data held are used up. A code spans at most three
// bytes (12 bits from bit 7 of a byte); it is taken with the fourth, whose
// bits the mask drops. `codes` is the CodeBuffer, which stays where it is
// while the decoder runs (a local copy of its address is not reloaded after
// every pixel stored).
inline bool TakeCode(const uint8_t* codes, uint32_t& bitPos, int32_t& refillAt, uint8_t codeSize, uint16_t codeMask,
                     uint16_t& code) {
    uint32_t index = bitPos >> 3;
    if (int32_t(index) >= refillAt) {
        BitPos = int32_t(bitPos);
        ByteIndex = int32_t(index);
        if (!RefillCodeBuffer()) return false;
        bitPos = uint32_t(BitPos);
        refillAt = int32_t(CodeCount) - 3;
        index = 0;
    }
    code = uint16_t((CodeBytes(codes + index) >> (bitPos & 7)) & codeMask);
    bitPos += codeSize;
    return true;
}

// The next code into Code. False when the data held are used up.
inline bool ReadCode() {
    uint32_t bitPos = uint32_t(BitPos);
    int32_t refillAt = int32_t(CodeCount) - 3;
    const bool ok = TakeCode(CodeBuffer, bitPos, refillAt, CodeSize, CodeMask, Code);
    BitPos = int32_t(bitPos);
    return ok;
}

void ResetCodeTable() {
    CodeSize = StartCodeSize;
    SizeLimit = CodeLimits[CodeSize];
    NextSlot = FirstSlot;
    CodeMask = CodeMasks[CodeSize];
}

// The minimum code size must suit the colour bits: equal to them, or 2 for
// pictures of one colour bit. Then every root code is a pixel value and
// every table index stays inside the tables.
bool CodeSizeFits(int m, int bits) { return m >= 2 && m <= 8 && (m == bits || (bits == 1 && m == 2)); }

inline void PlotString(const GifImage& Image) {
    for (uint16_t i = StackCount; i > 0;) PlotNextPixel(Image, OutStack[--i]);
    StackCount = 0;
}

// Expands the code in Code (not a clear or end code) onto the OutStack, plots
// it and adds the table entry. False on a code the table does not define.
// The chain goes through the Prefix and Suffix tables down to an entry
// whose string stands in the History (every root does).
bool ExpandCode(const GifImage& Image) {
    ChainCode = Code;
    HeldCode = Code;
    if (Code >= NextSlot) {
        // Not in the table yet: the previous string and its own first pixel.
        if (Code > NextSlot) return false;
        ChainCode = PrevCode;
        OutStack[StackCount++] = LeadPixel;
    } else if (Code > PixelMask && Code < FirstSlot) {
        return false;  // a root code above the colour range
    }
    // Every entry's prefix is a smaller code, so the chain comes down within
    // the stack; the bounds guard the tables all the same.
    while (ChainCode >= ChainSlots) {
        if (StackCount >= kOutStackSize - 1) return false;
        OutStack[StackCount++] = Suffix[ChainCode];
        ChainCode = Prefix[ChainCode];
    }
    const uint8_t* const string = History + StringStart[ChainCode];
    const uint16_t length = StringLength[ChainCode];
    if (length == 0 || StackCount + length > kOutStackSize) return false;
    for (uint16_t i = length; i > 0;) OutStack[StackCount++] = string[--i];
    LeadPixel = string[0];
    PlotString(Image);
    if (NextSlot < kTableEntries) {  // a full table takes no more entries
        Prefix[NextSlot] = PrevCode;
        Suffix[NextSlot] = LeadPixel;
        ++NextSlot;
    }
    PrevCode = HeldCode;
    if (NextSlot >= SizeLimit && CodeSize < kMaxCodeSize) {
        ++CodeSize;
        SizeLimit = uint16_t(SizeLimit * 2);
        CodeMask = CodeMasks[CodeSize];
    }
    return true;
}

// Copies a string of `count` pixels from `from` to `to` in pieces of 16
// bytes, each piece read whole before it is written. The string lies
// wholly before `to`; what a piece takes from behind it lands behind the
// copy, where later strings overwrite it.
inline void CopyString(uint8_t* to, const uint8_t* from, uint32_t count) {
    uint32_t done = 0;
    do {
        uint8_t piece[kCopyPiece];
        std::memcpy(piece, from + done, kCopyPiece);
        std::memcpy(to + done, piece, kCopyPiece);
        done += kCopyPiece;
    } while (done < count);
}

enum class Outcome : uint8_t { End, Escape, HistoryFull, Clear };

// The keyboard poll after a code: the pixels decoded so far go onto the
// page first, so that whatever the key read does (a host's input, a
// Ctrl-Break that ends the program, Escape) finds the page as far as the
// data have come. True on Escape.
[[gnu::noinline]] bool PollKeyboard(const GifImage& Image, const uint8_t* pending, uint32_t count) {
    PlotPixels(Image, pending, count);
    return pc::KeyPressed() && pc::ReadKey() == kEscape;
}

// Decodes table periods, from the start of the data or from the clear code
// just read, until the end, Escape, or a period whose pixels outgrow the
// History. Every string is copied whole from where it stands in the
// History; the pixels go onto the page row part by row part, when the
// keyboard is polled with a key waiting, at a clear code and at the end.
Outcome DecodeStrings(const GifImage& Image, bool afterClear) {
    const uint8_t* const codes = CodeBuffer;
    uint32_t bitPos = uint32_t(BitPos);
    int32_t refillAt = int32_t(CodeCount) - 3;
    // The code size, and its limit, 2^CodeSize, whose filling makes codes
    // one bit wider below 12 bits; CodeMask is always the limit - 1.
    uint8_t codeSize = CodeSize;
    uint16_t sizeLimit = SizeLimit;
    uint16_t nextSlot = NextSlot;
    const uint16_t clearCode = ClearCode;
    const uint16_t endCode = EndCode;
    const uint8_t pixelMask = PixelMask;
    // The code just read; behind the first code of a period it is the
    // previous code as well, until the next one is read.
    uint16_t code = 0;
    // Where the previous code's string begins, and its length.
    uint32_t prevStart = 0;
    uint32_t prevLength = 0;
    uint32_t decoded = kHistoryBase;  // the History's end
    uint32_t placed = kHistoryBase;   // the pixels before this are on the page
    Outcome outcome = Outcome::End;

    for (;;) {
        // A table period: the first code (at the start of the data or
        // behind clear codes) is a root, plotted without adding an entry.
        bool endBehindClear = false;
        if (afterClear) {
            do {
                ResetCodeTable();
                codeSize = CodeSize;
                sizeLimit = SizeLimit;
                nextSlot = NextSlot;
                if (!TakeCode(codes, bitPos, refillAt, codeSize, uint16_t(sizeLimit - 1), code)) goto leave;
            } while (code == clearCode);
            // The end code behind a clear code is plotted as a pixel; the
            // keyboard is polled once more, then it ends.
            endBehindClear = code == endCode;
        } else {
            if (!TakeCode(codes, bitPos, refillAt, codeSize, uint16_t(sizeLimit - 1), code) || code == endCode)
                goto leave;
            if (code == clearCode) {
                afterClear = true;
                continue;
            }
        }
        if (!endBehindClear && code > pixelMask) goto leave;
        History[decoded] = uint8_t(code & pixelMask);
        prevStart = decoded;
        prevLength = 1;
        ++decoded;
        if (pc::key_state::poller || pc::key_state::waiting) {
            const bool escape = PollKeyboard(Image, History + placed, decoded - placed);
            placed = decoded;
            if (escape) {
                outcome = Outcome::Escape;
                goto leave;
            }
        }
        if (endBehindClear) goto leave;

        // The codes of the period.
        for (;;) {
            if (decoded >= kHistoryLimit) {
                ChainSlots = nextSlot;
                outcome = Outcome::HistoryFull;
                goto leave;
            }
            if (!TakeCode(codes, bitPos, refillAt, codeSize, uint16_t(sizeLimit - 1), code)) goto leave;
            uint8_t* const to = History + decoded;
            uint32_t length;
            if (code < nextSlot) {
                length = StringLength[code];
                if (length == 0) break;  // clear, end, or a root above the colours
                CopyString(to, History + StringStart[code], length);
            } else if (code == nextSlot) {
                // Not in the table yet: the previous string and its own
                // first pixel.
                length = prevLength + 1;
                CopyString(to, History + prevStart, prevLength);
                to[prevLength] = History[prevStart];
            } else {
                goto leave;  // beyond the next slot
            }
            // The new entry: the previous string and this one's first
            // pixel, which stand one after the other. A full table takes no
            // more, and what would be added goes to the spare entry behind it.
            StringStart[nextSlot] = prevStart;
            StringLength[nextSlot] = uint16_t(prevLength + 1);
            if (nextSlot < kTableEntries) ++nextSlot;
            if (nextSlot >= sizeLimit && codeSize < kMaxCodeSize) {
                CodeSize = ++codeSize;
                SizeLimit = sizeLimit = uint16_t(sizeLimit * 2);
                CodeMask = CodeMasks[codeSize];
            }
            prevStart = decoded;
            prevLength = length;
            decoded += length;
            if (pc::key_state::poller || pc::key_state::waiting) {
                const bool escape = PollKeyboard(Image, History + placed, decoded - placed);
                placed = decoded;
                if (escape) {
                    outcome = Outcome::Escape;
                    goto leave;
                }
            }
        }
        // A code that is no string: a clear code starts the next period;
        // the end code and undefined roots end the decoding.
        if (code != clearCode) goto leave;
        PlotPixels(Image, History + placed, decoded - placed);
        decoded = placed = kHistoryBase;
        afterClear = true;
    }

leave:
    // The pixels not yet placed, and the loop's state back into the module
    // state (what the chain decoding goes on with).
    PlotPixels(Image, History + placed, decoded - placed);
    BitPos = int32_t(bitPos);
    NextSlot = nextSlot;
    Code = code;
    PrevCode = code;
    LeadPixel = History[prevStart];
    return outcome;
}

// The rest of a table period whose pixels outgrew the History: each string
// is expanded through the Prefix and Suffix tables and plotted pixel by
// pixel, until a clear code (left in Code), the end or Escape.
Outcome DecodeStringsByChain(const GifImage& Image) {
    for (;;) {
        if (!ReadCode() || Code == EndCode) return Outcome::End;
        if (Code == ClearCode) return Outcome::Clear;
        if (!ExpandCode(Image)) return Outcome::End;
        if (pc::KeyPressed() && pc::ReadKey() == kEscape) return Outcome::Escape;
    }
}

}  // namespace

bool DecodeGifImage(pc::DosFile& File, const GifScreen& Screen, const GifImage& Image) {
    AllocBuffer(CodeBuffer);
    AllocBuffer(ReadBuffer);
    DecodeFile = &File;
    // The first bulk read; a picture shorter than the buffer ends the file
    // early, which is normal.
    pc::DosBlockRead(File, ReadBuffer, GifBufferSize, &ReadCount);
    DataEnded = false;

    const int m = NextRawByte();
    if (!CodeSizeFits(m, Screen.BitsPerPixel)) {
        ReleaseBuffers();
        return true;
    }
    ClearCode = ClearCodes[m];
    EndCode = uint16_t(ClearCode + 1);
    FirstSlot = uint16_t(ClearCode + 2);
    NextSlot = FirstSlot;
    CodeSize = uint8_t(m + 1);
    StartCodeSize = CodeSize;
    SizeLimit = CodeLimits[CodeSize];
    CodeMask = CodeMasks[CodeSize];
    PixelMask = PixelMasks[Screen.BitsPerPixel];

    // The roots stand at their own values in front of the History.
    for (uint16_t c = 0; c < FirstSlot; ++c) {
        StringStart[c] = c <= PixelMask ? c : 0;
        StringLength[c] = c <= PixelMask ? 1 : 0;
        if (c <= PixelMask) History[c] = uint8_t(c);
    }

    CodeCount = 0;
    FillCodeBuffer();
    StackCount = 0;
    PrevCode = 0;
    LeadPixel = 0;

    // The data begin as after a clear code: the first code adds no entry.
    Outcome outcome = DecodeStrings(Image, false);
    while (outcome == Outcome::HistoryFull || outcome == Outcome::Clear) {
        outcome = outcome == Outcome::HistoryFull ? DecodeStringsByChain(Image) : DecodeStrings(Image, true);
    }
    if (outcome == Outcome::Escape) {
        SetTextMode();
        ReleaseBuffers();
        return false;
    }
    ReleaseBuffers();
    return true;
}
