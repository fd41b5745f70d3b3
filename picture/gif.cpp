/*
 * Fills the screen, colour and image records from the front of a GIF; ReadGifScreen must run
 * first, because it leaves the file position where ReadGifImage takes its ten bytes.
 */
#include "picture/gif.h"

#include <cstring>

int16_t ReadGifScreen(pc::DosFile& File, GifScreen& Screen, GifPalette& Colors) {
    // Cleared before the read, so every early return leaves a black palette.
    std::memset(&Screen, 0, sizeof Screen);
    std::memset(&Colors, 0, sizeof Colors);
    uint16_t got = 0;
    pc::dos_block_read(File, &Screen, GifScreenFileBytes, &got);
    const int16_t status = pc::io_result();
    if (status != 0) return status;
    if (got < GifScreenFileBytes) return GifTooShort;
    if (Screen.Signature[0] != 'G') return GifNotGif;
    if (Screen.Signature[1] != 'I') return GifNotGif;
    if (Screen.Signature[2] != 'F') return GifNotGif;
    // The version is not examined: 87a and 89a pass alike.
    Screen.HasColorTable = (Screen.Flags & 0x80) != 0;
    Screen.BitsPerPixel = uint8_t((Screen.Flags & 7) + 1);
    Screen.ColorResolution = uint8_t(((Screen.Flags >> 4) & 7) + 1);
    // Flags 0xF7 gives 8 bits and 256 colours, whose 768 table bytes exactly fill Colors.rgb.
    Screen.ColorCount = uint16_t(1u << Screen.BitsPerPixel);
    if (Screen.HasColorTable) {
        // A short table leaves the rest black; neither count nor status is looked at.
        pc::dos_block_read(File, Colors.rgb, uint16_t(3 * Screen.ColorCount), &got);
    }
    return 0;
}

int16_t ReadGifImage(pc::DosFile& File, GifImage& Image) {
    uint16_t got = 0;
    pc::dos_block_read(File, &Image, GifImageFileBytes, &got);
    const int16_t status = pc::io_result();
    // I/O errors and short reads become -1 too; the derived fields below then keep their earlier
    // values.
    if (status != 0 || got < GifImageFileBytes || Image.Separator != ',') return GifNoImage;
    Image.Interlaced = (Image.Flags & 0x40) != 0;
    Image.HasLocalTable = (Image.Flags & 0x80) != 0;
    Image.LocalBits = uint8_t((Image.Flags & 7) + 1);
    return 0;
}
