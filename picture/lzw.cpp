// The LZW decoder. It gives the pages, palettes, statuses, key reads and
// Escape of the straightforward decoder that walks each string through
// Prefix and Suffix onto the OutStack and plots it pixel by pixel, but
// works another way inside: each table entry also records where its string
// stands in a History of the pixels decoded since the last clear code, so
// a string is one copy, and the pixels go onto the page a row part at a
// time (at a clear code, at the end, and before every key read). Only a
// table period whose pixels outgrow the History is walked through the
// chain from there on, until the next clear code.
#include "picture/lzw.h"

#include <bit>
#include <cstring>

#include "graphics/pages.h"
#include "picture/plot.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"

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
// The History holds the pixels decoded since the last clear code, one
// after another, behind the 256 root pixels, so every table entry is a
// string that stands in it and a code is expanded by one copy instead of a
// walk through Prefix and Suffix. Strings are copied in pieces of 16 bytes,
// so up to 15 bytes behind a string are written (and later overwritten)
// and read.
constexpr uint32_t kHistoryBase = 256;
constexpr uint32_t kHistorySize = 1u << 20;
constexpr uint32_t kCopyPiece = 16;
// While the next string ends below this, it fits with its pieces; the
// longest string has fewer than 4096 pixels.
constexpr uint32_t kHistoryLimit = kHistorySize - kTableEntries - 2 * kCopyPiece;

// The decoder's state: one set of module variables that every step below
// works on, whether a code is expanded from the History or through the
// chain.

// The bit reader: the file being decoded, the two heap buffers and the
// places in them.
pc::DosFile* DecodeFile = nullptr;
uint8_t* ReadBuffer = nullptr;
uint16_t ReadPos = 0;    // the next byte of the read buffer
uint16_t ReadCount = 0;  // bytes the last bulk read delivered
uint8_t* CodeBuffer = nullptr;
uint16_t CodeCount = 0;
int32_t BitPos = 0;     // the bit position of the next code in the code buffer
int32_t ByteIndex = 0;  // BitPos div 8, where a refill keeps the bytes from
// The block terminator has been taken, or the file's bytes are used up:
// no refill adds anything any more.
bool DataEnded = false;

// The string table: the code state, the code being expanded and the
// previous one, and each entry as prefix and last pixel with the output
// stack the chain walk expands onto. The tables are static and never
// cleared: the stream defines every entry after a clear code before it is
// used.
uint16_t ClearCode = 0;
uint16_t EndCode = 0;
uint16_t FirstSlot = 0;
uint16_t NextSlot = 0;
uint8_t CodeSize = 0;
uint8_t StartCodeSize = 0;
uint16_t SizeLimit = 0;  // 2^CodeSize: its filling makes codes one bit wider
uint16_t CodeMask = 0;
uint8_t PixelMask = 0;
uint16_t Code = 0;
uint16_t ChainCode = 0;
uint16_t PrevCode = 0;
uint16_t HeldCode = 0;
uint8_t LeadPixel = 0;
uint16_t Prefix[kTableEntries];
uint8_t Suffix[kTableEntries];
uint8_t OutStack[kOutStackSize];
uint16_t StackCount = 0;

// The History: each entry's string as it stands there, where it begins and
// how many pixels it has. Roots stand at their own value; codes that are no
// string (clear, end, roots above the colour range) have length 0. One
// entry more than codes: while the table is full, the entry a code would
// add goes into the spare one.
uint32_t StringStart[kTableEntries + 1];
uint16_t StringLength[kTableEntries + 1];
uint8_t History[kHistorySize];
uint32_t HistoryEnd = kHistoryBase;  // behind the last string decoded
uint32_t PlacedEnd = kHistoryBase;   // the pixels before this are on the page
uint32_t PrevStart = 0;              // where the previous code's string begins
uint32_t PrevLength = 0;             // and its length
// Once a period's pixels have outgrown the History, the entries from this
// slot on are kept in Prefix and Suffix alone; those below it stand in the
// History, where the chain walk ends. 0 while the period's strings all
// stand in the History.
uint16_t ChainSlots = 0;
// The next code is the first of a table period, a root that adds no entry;
// the data begin so too. Behind a clear code (not at the very start) an
// end code there is still plotted as one pixel before the decoding ends.
bool PeriodStart = true;
bool BehindClear = false;
// Strings are copied into the History while it ends below this: 0 while
// the next code is a period's first.
uint32_t AppendLimit = 0;

void AllocBuffer(uint8_t*& Target) {
    if (pc::max_avail() < GifBufferSize) {
        SetTextMode();
        pc::write_line(kLowMemoryLine);
        pc::Halt(0);
    }
    Target = pc::get_mem(GifBufferSize, PC_HERE(kUnit));
}

void ReleaseBuffers() {
    pc::free_mem(CodeBuffer, GifBufferSize);
    pc::free_mem(ReadBuffer, GifBufferSize);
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
    pc::dos_block_read(*DecodeFile, ReadBuffer, GifBufferSize, &ReadCount);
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

// Whether the code buffer holds more than three bytes from the byte where
// the next code begins; else it is compacted and refilled first.
inline bool CodeAtHand() { return (BitPos >> 3) < int32_t(CodeCount) - 3; }

// The code at BitPos into Code, and BitPos past it. A code spans at most
// three bytes (12 bits from bit 7 of a byte); it is taken with the fourth,
// whose bits the mask drops.
inline void TakeCode() {
    Code = uint16_t((CodeBytes(CodeBuffer + (BitPos >> 3)) >> (BitPos & 7)) & CodeMask);
    BitPos += CodeSize;
}

// The next code into Code, the code buffer compacted and refilled first
// when it is not at hand. False when the data held are used up.
bool ReadCode() {
    if (!CodeAtHand()) {
        ByteIndex = BitPos >> 3;
        if (!RefillCodeBuffer()) return false;
    }
    TakeCode();
    return true;
}

void ResetCodeTable() {
    CodeSize = StartCodeSize;
    SizeLimit = CodeLimits[CodeSize];
    NextSlot = FirstSlot;
    CodeMask = CodeMasks[CodeSize];
}

// Codes grow by one bit as soon as the entry 2^CodeSize - 1 has been
// filled, up to 12 bits.
inline bool CodeSizeFilled() { return NextSlot >= SizeLimit && CodeSize < kMaxCodeSize; }

inline void WidenCodes() {
    if (CodeSizeFilled()) {
        ++CodeSize;
        SizeLimit = uint16_t(SizeLimit * 2);
        CodeMask = CodeMasks[CodeSize];
    }
}

// The minimum code size must suit the colour bits: equal to them, or 2 for
// pictures of one colour bit. Then every root code is a pixel value and
// every table index stays inside the tables.
bool CodeSizeFits(int m, int bits) { return m >= 2 && m <= 8 && (m == bits || (bits == 1 && m == 2)); }

// The code state of the minimum code size m, the roots standing at their
// own values in front of the History, and the data beginning as a period
// (with PrevCode and LeadPixel 0, should they not begin with a clear code).
void StartCodes(int m, uint8_t bits) {
    ClearCode = ClearCodes[m];
    EndCode = uint16_t(ClearCode + 1);
    FirstSlot = uint16_t(ClearCode + 2);
    StartCodeSize = uint8_t(m + 1);
    ResetCodeTable();
    PixelMask = PixelMasks[bits];
    for (uint16_t c = 0; c < FirstSlot; ++c) {
        StringStart[c] = c <= PixelMask ? c : 0;
        StringLength[c] = c <= PixelMask ? 1 : 0;
        if (c <= PixelMask) History[c] = uint8_t(c);
    }
    HistoryEnd = PlacedEnd = kHistoryBase;
    ChainSlots = 0;
    PeriodStart = true;
    BehindClear = false;
    AppendLimit = 0;
    StackCount = 0;
    PrevCode = 0;
    LeadPixel = 0;
}

// The pixels decoded into the History and not yet on the page go there, a
// row part at a time.
inline void PlotPending(const GifImage& Image) {
    PlotPixels(Image, History + PlacedEnd, HistoryEnd - PlacedEnd);
    PlacedEnd = HistoryEnd;
}

// A clear code: the pixels so far onto the page, the History empty, the
// table as at the start.
void StartPeriod(const GifImage& Image) {
    PlotPending(Image);
    HistoryEnd = PlacedEnd = kHistoryBase;
    ChainSlots = 0;
    ResetCodeTable();
    PeriodStart = BehindClear = true;
    AppendLimit = 0;
}

// The first code of a period, a root: its pixel behind the History's end,
// no table entry.
inline void StartString() {
    PrevCode = Code;
    History[HistoryEnd] = uint8_t(Code & PixelMask);
    PrevStart = HistoryEnd;
    PrevLength = 1;
    ++HistoryEnd;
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

// The string of Code copied whole behind the History's end, and the table
// entry added: the previous string and this one's first pixel, which stand
// one after the other. A full table takes no more; what would be added
// goes to the spare entry; the code size is the caller's. False on a code
// that is no string here (the end code, a root above the colours, a code
// beyond the next slot).
inline bool AppendString() {
    uint8_t* const to = History + HistoryEnd;
    uint32_t length;
    if (Code < NextSlot) {
        length = StringLength[Code];
        if (length == 0) return false;
        CopyString(to, History + StringStart[Code], length);
    } else if (Code == NextSlot) {
        // Not in the table yet: the previous string and its own first pixel.
        length = PrevLength + 1;
        CopyString(to, History + PrevStart, PrevLength);
        to[PrevLength] = History[PrevStart];
    } else {
        return false;
    }
    StringStart[NextSlot] = PrevStart;
    StringLength[NextSlot] = uint16_t(PrevLength + 1);
    if (NextSlot < kTableEntries) ++NextSlot;
    PrevCode = Code;
    PrevStart = HistoryEnd;
    PrevLength = length;
    HistoryEnd += length;
    return true;
}

// The period's pixels have outgrown the History: what is decoded so far
// goes onto the page, and the rest of the period is expanded through the
// chain, whose entries from the next slot on go to Prefix and Suffix.
void HandOverToChain(const GifImage& Image) {
    PlotPending(Image);
    ChainSlots = NextSlot;
    LeadPixel = History[PrevStart];
}

inline void PlotString(const GifImage& Image) {
    for (uint16_t i = StackCount; i > 0;) PlotNextPixel(Image, OutStack[--i]);
    StackCount = 0;
}

// Expands Code through the Prefix and Suffix tables onto the OutStack, down
// to an entry whose string stands in the History (every root does), plots
// it pixel by pixel and adds the table entry. False on a code the table
// does not define.
bool ExpandCode(const GifImage& Image) {
    ChainCode = Code;
    HeldCode = Code;
    if (Code >= NextSlot) {
        // Not in the table yet: the previous string and its own first pixel.
        if (Code > NextSlot) return false;
        ChainCode = PrevCode;
        OutStack[StackCount++] = LeadPixel;
    } else if (Code > PixelMask && Code < FirstSlot) {
        return false;  // the end code, or a root code above the colour range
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
    WidenCodes();
    return true;
}

// What a code needs beyond what the code loop does itself.
enum class Need : uint8_t {
    Nothing,
    Refill,  // the code buffer compacted and refilled before the next code
    Clear,   // a clear code: the pixels so far onto the page, a new period
    First,   // the first code of a period
    Widen,   // codes one bit wider (out of the loop, which keeps the code
             // size and mask unchanged)
    Chain,   // the code expanded through the chain
    Key,     // a key is waiting, or a host takes input at key tests
    Last,    // the end code behind a clear code, plotted: one more key test
    End,     // the end code, or a code the table does not define
};

// Code, just read, copied from the History while the period's pixels fit
// it and it is not the period's first.
inline Need ExpandInHistory() {
    if (Code == ClearCode) return Need::Clear;  // behind a clear code as well
    if (HistoryEnd >= AppendLimit) return PeriodStart ? Need::First : Need::Chain;
    if (!AppendString()) return Need::End;
    if (CodeSizeFilled()) return Need::Widen;
    return pc::key_state::poller || pc::key_state::waiting ? Need::Key : Need::Nothing;
}

// The first code of a period: a root, plotted without adding an entry.
Need StartWithRoot() {
    const bool last = BehindClear && Code == EndCode;
    if (Code > PixelMask && !last) return Need::End;
    StartString();
    PeriodStart = false;
    AppendLimit = kHistoryLimit;
    return last ? Need::Last : Need::Nothing;
}

// The code loop: one code after another until one needs a call. It makes
// none itself, so that the compiler keeps the decoder's state in registers
// while it runs.
inline Need DecodeRun() {
    for (;;) {
        if (!CodeAtHand()) return Need::Refill;
        TakeCode();
        const Need need = ExpandInHistory();
        if (need != Need::Nothing) return need;
    }
}

// The keyboard poll behind a code: the pixels decoded so far go onto the
// page first, so that whatever the key read does (a host's input, a
// Ctrl-Break that ends the program, Escape) finds the page as far as the
// data have come. True on Escape; any other key is read and dropped.
bool PollKeyboard(const GifImage& Image) {
    if (!pc::key_state::poller && !pc::key_state::waiting) return false;
    PlotPending(Image);
    return pc::key_pressed() && pc::read_key() == kEscape;
}

// Decodes from the first code of the data to the end code, the end of the
// data held, a code the table does not define, or Escape, doing what the
// code loop leaves: refills, clear codes, codes expanded through the chain
// once a period has outgrown the History, and the keyboard poll behind
// every code. False when Escape stopped it.
bool DecodeStrings(const GifImage& Image) {
    for (;;) {
        Need need = DecodeRun();
        if (need == Need::Refill) {
            if (!ReadCode()) return true;
            need = ExpandInHistory();
        }
        switch (need) {
        case Need::Clear:
            StartPeriod(Image);
            continue;  // no key test between a clear code and the next code
        case Need::Widen:
            WidenCodes();
            break;
        case Need::First:
            need = StartWithRoot();
            if (need == Need::End) return true;
            break;
        case Need::Chain:
            if (ChainSlots == 0) HandOverToChain(Image);
            if (!ExpandCode(Image)) return true;
            break;
        case Need::End:
            return true;
        default:
            break;
        }
        if (PollKeyboard(Image)) return false;
        if (need == Need::Last) return true;
    }
}

}  // namespace

bool DecodeGifImage(pc::DosFile& File, const GifScreen& Screen, const GifImage& Image) {
    AllocBuffer(CodeBuffer);
    AllocBuffer(ReadBuffer);
    DecodeFile = &File;
    ReadPos = 0;
    BitPos = 0;
    // The first bulk read; a picture shorter than the buffer ends the file
    // early, which is normal.
    pc::dos_block_read(File, ReadBuffer, GifBufferSize, &ReadCount);
    DataEnded = false;
    const int m = NextRawByte();
    if (!CodeSizeFits(m, Screen.BitsPerPixel)) {
        ReleaseBuffers();
        return true;
    }
    StartCodes(m, Screen.BitsPerPixel);
    CodeCount = 0;
    FillCodeBuffer();
    const bool done = DecodeStrings(Image);
    PlotPending(Image);
    if (!done) SetTextMode();
    ReleaseBuffers();
    return done;
}
