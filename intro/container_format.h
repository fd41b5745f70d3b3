// The program file as a container: the program image, then the scroll text
// block, then the GIF picture, with nothing between or behind them and
// nothing that marks them. The constants and the slot of that layout, the
// one statement of it for the program, the build, the packer and the hosts
// (content/container.h reads and writes the blocks by it): plain types and
// numbers only.
#pragma once
#include <cstdint>

// The scroll text block: its length in bytes (545 characters and a last
// byte that is never read), the blanks in front of the text, and the shift
// by which every stored byte is lowered (modulo 256).
constexpr int16_t TextLength = 546;
constexpr int16_t TextLead = 39;
constexpr uint8_t ScrambleShift = 61;

// The reserved slot in the program image. The build writes the offsets of
// the two blocks into it after linking (the file length does not change);
// tools find it by its marker. All numbers little-endian.
constexpr int kContainerMarkerBytes = 16;
struct ContainerSlot {
    char Marker[kContainerMarkerBytes];
    int32_t TextOffset;     // the image length; 0 until the build patches it
    int32_t PictureOffset;  // TextOffset + TextLength; 0 until patched
    int32_t TextLength;     // the block length this image reads
    int32_t TextLead;
    int32_t ScrambleShift;
};
static_assert(sizeof(ContainerSlot) == 36);
// The marker's bytes, spelled out only in the slot itself and in the tools.
#define ZORVEX_CONTAINER_MARKER {'z', 'o', 'r', 'v', 'e', 'x', '-', 'c', 'o', 'n', 't', 'a', 'i', 'n', 'e', 'r'}
