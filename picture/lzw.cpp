#include "picture/lzw.h"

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

// The string table and the output stack: static, never cleared; the stream
// defines every entry after a clear code before it is used.
uint16_t Prefix[kTableEntries];
uint8_t Suffix[kTableEntries];
uint8_t OutStack[kOutStackSize];
uint16_t StackCount = 0;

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
bool RefillCodeBuffer() {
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

// The next code into Code. False when the data held are used up.
inline bool ReadCode() {
    ByteIndex = BitPos >> 3;
    if (ByteIndex >= int32_t(CodeCount) - 3 && !RefillCodeBuffer()) return false;
    const uint8_t* at = CodeBuffer + ByteIndex;
    uint32_t value = at[0] | uint32_t(at[1]) << 8;
    if (CodeSize >= 8) value |= uint32_t(at[2]) << 16;
    Code = uint16_t((value >> (BitPos & 7)) & CodeMask);
    BitPos += CodeSize;
    return true;
}

void ResetCodeTable() {
    CodeSize = StartCodeSize;
    SizeLimit = CodeLimits[CodeSize];
    NextSlot = FirstSlot;
    CodeMask = CodeMasks[CodeSize];
}

// A clear code: the table starts over and the code behind it is read (a
// further clear code starts it over again). False when the data end.
bool ClearAndReadCode() {
    do {
        ResetCodeTable();
        if (!ReadCode()) return false;
    } while (Code == ClearCode);
    return true;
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
inline bool ExpandCode(const GifImage& Image) {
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
    // Every entry's prefix is a smaller code, so the chain comes down to a
    // root within the stack; the bound guards the tables all the same.
    while (ChainCode > PixelMask) {
        if (StackCount >= kOutStackSize - 1) return false;
        OutStack[StackCount++] = Suffix[ChainCode];
        ChainCode = Prefix[ChainCode];
    }
    LeadPixel = uint8_t(ChainCode & PixelMask);
    OutStack[StackCount++] = LeadPixel;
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

// The first code of the data and the code behind a clear code: a root,
// plotted as it stands, adding no entry.
inline bool StartString(const GifImage& Image) {
    if (Code > PixelMask) return false;
    ChainCode = Code;
    PrevCode = Code;
    LeadPixel = uint8_t(Code & PixelMask);
    PlotNextPixel(Image, LeadPixel);
    return true;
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

    CodeCount = 0;
    FillCodeBuffer();
    StackCount = 0;
    PrevCode = 0;
    LeadPixel = 0;
    // The data begin as after a clear code: the first code adds no entry.
    bool atStart = true;

    for (;;) {
        if (!ReadCode() || Code == EndCode) break;
        if (Code == ClearCode) {
            if (!ClearAndReadCode()) break;
            if (Code == EndCode) {
                // The end code behind a clear code is plotted, then it ends.
                PlotNextPixel(Image, uint8_t(Code & PixelMask));
            } else if (!StartString(Image)) {
                break;
            }
        } else if (atStart) {
            if (!StartString(Image)) break;
        } else if (!ExpandCode(Image)) {
            break;
        }
        atStart = false;
        if (pc::KeyPressed() && pc::ReadKey() == kEscape) {
            SetTextMode();
            ReleaseBuffers();
            return false;
        }
        if (Code == EndCode) break;
    }
    ReleaseBuffers();
    return true;
}
