// The front of a GIF picture: header, logical screen descriptor, global
// colour table and the first image descriptor (the GIF87a layout).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/dos_file.h"

// Status codes of the picture loader besides 0 and the I/O error codes.
constexpr int16_t GifNotGif = 10001;      // the signature is not "GIF"
constexpr int16_t GifTooShort = 100;      // fewer than 13 header bytes
constexpr int16_t GifNoImage = -1;        // no image descriptor behind the table

#pragma pack(push, 1)
// The header and logical screen descriptor. The first seven fields are the
// file's 13 bytes in the file's order and widths (little-endian), read
// straight into the record; the rest is derived from Flags.
struct GifScreen {
    char Signature[3];
    char Version[3];
    uint16_t ScreenWidth;
    uint16_t ScreenHeight;
    uint8_t Flags;
    uint8_t Background;
    uint8_t AspectRatio;
    uint8_t HasColorTable;    // bit 7 of Flags
    uint8_t BitsPerPixel;     // (Flags and 7) + 1
    uint8_t ColorResolution;  // ((Flags shr 4) and 7) + 1
    uint16_t ColorCount;      // 2^BitsPerPixel
};

// The image descriptor: the file's 10 bytes, then what Flags say.
struct GifImage {
    char Separator;
    int16_t Left;
    int16_t Top;
    int16_t Width;
    int16_t Height;
    uint8_t Flags;
    uint8_t Interlaced;       // bit 6 of Flags
    uint8_t HasLocalTable;    // bit 7 of Flags (the table itself is not read)
    uint8_t LocalBits;        // (Flags and 7) + 1
};
#pragma pack(pop)

constexpr size_t GifScreenFileBytes = 13;
constexpr size_t GifImageFileBytes = 10;
static_assert(offsetof(GifScreen, ScreenWidth) == 6 && offsetof(GifScreen, AspectRatio) == 12);
static_assert(offsetof(GifScreen, HasColorTable) == GifScreenFileBytes);
static_assert(offsetof(GifImage, Left) == 1 && offsetof(GifImage, Flags) == 9);
static_assert(offsetof(GifImage, Interlaced) == GifImageFileBytes);

// The picture's colour table as it stands in the file: 256 entries of red,
// green and blue, 8 bits each.
struct GifPalette {
    uint8_t rgb[768];
};

// Reads the header and the global colour table from the file's current
// position. Status 0, the I/O error of the header read, 100 or 10001.
int16_t ReadGifScreen(pc::DosFile& File, GifScreen& Screen, GifPalette& Colors);
// Reads the image descriptor that follows. Status 0 or -1.
int16_t ReadGifImage(pc::DosFile& File, GifImage& Image);
