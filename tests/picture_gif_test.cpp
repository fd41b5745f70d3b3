// Reading the header, colour table and image descriptor.
#include <gtest/gtest.h>

#include <cstring>

#include "gifgen.h"
#include "picture_fixture.h"

namespace {

using picture_test::PowerOn;
using picture_test::Serve;

// Builds a 13-byte GIF header: six signature and version characters, then width 0140h (320) and
// height 00C8h (200) with the low byte first, the flags, background 5 and aspect 31h. The string
// must hold at least six characters, since exactly six are copied from it.
std::vector<uint8_t> Header(const char* signature_and_version, uint8_t flags) {
    std::vector<uint8_t> h(signature_and_version, signature_and_version + 6);
    h.insert(h.end(), {0x40, 0x01, 0xC8, 0x00, flags, 0x05, 0x31});
    return h;
}

// Three bytes per entry, derived from its index: entry 1 is 1, 5Bh, 254. Red rises while blue
// falls, so a shifted or swapped read shows up. Up to 256 entries fit without the byte values
// wrapping.
std::vector<uint8_t> Table(int entries) {
    std::vector<uint8_t> t;
    for (int i = 0; i < entries; ++i) t.insert(t.end(), {uint8_t(i), uint8_t(i ^ 0x5A), uint8_t(255 - i)});
    return t;
}

// The ten descriptor bytes: separator, left 10, top FFFFh, width 100, height 50 and flags, each
// 16-bit value with its low byte first.
std::vector<uint8_t> Descriptor(uint8_t separator, uint8_t flags) {
    return {separator, 0x0A, 0x00, 0xFF, 0xFF, 0x64, 0x00, 0x32, 0x00, flags};
}

// Meant for shortening: a size beyond the vector's own would pad it with zeros instead.
std::vector<uint8_t> Cut(std::vector<uint8_t> v, size_t bytes) {
    v.resize(bytes);
    return v;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One header file and what the reader must make of it. On a bad status the expected fields and
// palette are 0, which shows that the flags of a rejected header are not decoded.
struct ScreenCase {
    const char* what;
    std::vector<uint8_t> file;
    int16_t status;
    uint8_t has_table, bits, resolution;
    uint16_t colors;
    int table_bytes;  // bytes of the palette that hold the file's table
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ScreenCase. A failing case is then printed by its label.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.what; }


class ReadGifScreenTest : public ::testing::TestWithParam<ScreenCase> {};

// The records are packed as the file lays them out: their fields are read
// by value (int(...)), never bound to references.
TEST_P(ReadGifScreenTest, FillsTheRecordsAndReportsTheStatus) {
    const ScreenCase& c = GetParam();
    PowerOn();
    const std::string name = Serve(c.file);
    pc::DosFile file;
    ASSERT_EQ(OpenResource(file, name, 0), 0);
    GifScreen screen;
    GifPalette colors;
    std::memset(&screen, 0xAB, sizeof screen);  // the routine clears both first
    std::memset(&colors, 0xAB, sizeof colors);
    EXPECT_EQ(ReadGifScreen(file, screen, colors), c.status);
    EXPECT_EQ(screen.HasColorTable, c.has_table);
    EXPECT_EQ(screen.BitsPerPixel, c.bits);
    EXPECT_EQ(screen.ColorResolution, c.resolution);
    EXPECT_EQ(int(screen.ColorCount), c.colors);
    const std::vector<uint8_t> table = Table(256);
    for (int i = 0; i < 768; ++i) {
        // Behind the bytes taken from the file the palette must be 0, not the ABh fill. With flags
        // 80h only bytes 0 to 5 come from the table, although the file goes on with 762 more.
        const uint8_t want = i < c.table_bytes ? table[size_t(i)] : 0;
        ASSERT_EQ(colors.rgb[i], want) << "palette byte " << i;
    }
    // Checked for good headers only: the empty file has no three signature bytes to compare with.
    if (c.status == 0) {
        EXPECT_EQ(0, std::memcmp(screen.Signature, c.file.data(), 3));
        EXPECT_EQ(int(screen.ScreenWidth), 320);
        EXPECT_EQ(int(screen.ScreenHeight), 200);
        EXPECT_EQ(screen.Background, 0x05);
        EXPECT_EQ(screen.AspectRatio, 0x31);
    }
}

// Flags 97h are 1 001 0 111 in binary: a table is present, the resolution is 1 + 1 = 2, and 7 + 1
// = 8 bits give 256 colours. F2h gives resolution 8 and 3 bits, so 8 entries or 24 bytes. Flags
// 17h lack the top bit: bits and colour count are still set, but no table is read. A table cut to
// 100 entries still gives status 0, with its 300 bytes kept.
INSTANTIATE_TEST_SUITE_P(
    Headers, ReadGifScreenTest,
    ::testing::Values(
        ScreenCase{"flags 97h: 256 entries", Join({Header("GIF87a", 0x97), Table(256)}), 0, 1, 8, 2, 256, 768},
        ScreenCase{"flags 80h: 2 entries", Join({Header("GIF87a", 0x80), Table(256)}), 0, 1, 1, 1, 2, 6},
        ScreenCase{"flags F2h: 8 entries", Join({Header("GIF87a", 0xF2), Table(256)}), 0, 1, 3, 8, 8, 24},
        ScreenCase{"version 89a reads alike", Join({Header("GIF89a", 0x97), Table(256)}), 0, 1, 8, 2, 256, 768},
        ScreenCase{"no global table", Join({Header("GIF87a", 0x17), Table(256)}), 0, 0, 8, 2, 256, 0},
        ScreenCase{"a table cut short", Join({Header("GIF87a", 0x97), Table(100)}), 0, 1, 8, 2, 256, 300},
        ScreenCase{"lower-case signature", Join({Header("gif87a", 0x97), Table(256)}), GifNotGif, 0, 0, 0, 0, 0},
        ScreenCase{"last letter wrong", Join({Header("GIX87a", 0x97), Table(256)}), GifNotGif, 0, 0, 0, 0, 0},
        ScreenCase{"first letter wrong", Join({Header("XIF87a", 0x97), Table(256)}), GifNotGif, 0, 0, 0, 0, 0},
        ScreenCase{"12 bytes", Cut(Header("GIF87a", 0x97), 12),
                   GifTooShort, 0, 0, 0, 0, 0},
        ScreenCase{"an empty file", {}, GifTooShort, 0, 0, 0, 0, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ReadGifScreen, AfterABadSignatureTheFileStands13BytesOn) {
    PowerOn();
    const std::string name = Serve(Join({Header("GIF87a", 0x97), Table(256)}));
    // Two marker bytes follow the 13 of the header. Reading them next proves that the whole header
    // was consumed before the signature was rejected.
    std::vector<uint8_t> bad = Join({Header("JPEG!!", 0x97), {0x2C, 0x01}});
    const std::string bad_name = Serve(bad);
    pc::DosFile file;
    ASSERT_EQ(OpenResource(file, bad_name, 0), 0);
    GifScreen screen;
    GifPalette colors;
    ASSERT_EQ(ReadGifScreen(file, screen, colors), GifNotGif);
    uint8_t next[2] = {};
    pc::dos_block_read(file, next, 2, nullptr);
    EXPECT_EQ(next[0], 0x2C);
    EXPECT_EQ(next[1], 0x01);
}

TEST(ReadGifScreen, AFileThatFailedToOpenGives103) {
    PowerOn();
    pc::DosFile file;
    // The result of the open is left unchecked on purpose: the failure has to surface as the
    // status of the read that follows.
    OpenResource(file, "nowhere-to-be-found", 5);
    GifScreen screen;
    GifPalette colors;
    EXPECT_EQ(ReadGifScreen(file, screen, colors), pc::kIoFileNotOpen);
}

// One descriptor and the fields expected from it. In the failing cases these are 77h, the fill
// value, so a failed read must leave them untouched.
struct ImageCase {
    const char* what;
    std::vector<uint8_t> bytes;  // what follows the table
    int16_t status;
    uint8_t interlaced, local, local_bits;
};
void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.what; }


class ReadGifImageTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ReadGifImageTest, ReadsTheDescriptorBehindTheTable) {
    const ImageCase& c = GetParam();
    PowerOn();
    // Flags 91h announce 1 + 1 = 2 bits, so 4 entries, and Table(4) has to match that. The case's
    // bytes then start at offset 13 + 12 = 25, where the screen read leaves the file.
    const std::string name = Serve(Join({Header("GIF87a", 0x91), Table(4), c.bytes}));
    pc::DosFile file;
    ASSERT_EQ(OpenResource(file, name, 0), 0);
    GifScreen screen;
    GifPalette colors;
    ASSERT_EQ(ReadGifScreen(file, screen, colors), 0);
    GifImage image;
    std::memset(&image, 0x77, sizeof image);  // not cleared by the routine
    EXPECT_EQ(ReadGifImage(file, image), c.status);
    EXPECT_EQ(image.Interlaced, c.interlaced);
    EXPECT_EQ(image.HasLocalTable, c.local);
    EXPECT_EQ(image.LocalBits, c.local_bits);
    if (c.status == 0) {
        EXPECT_EQ(int(image.Left), 10);
        EXPECT_EQ(int(image.Top), -1);  // FFFFh as a signed 16-bit number
        EXPECT_EQ(int(image.Width), 100);
        EXPECT_EQ(int(image.Height), 50);
        // Nothing more is read: a local table's bytes come next.
        uint8_t next = 0;
        uint16_t got = 0;
        pc::dos_block_read(file, &next, 1, &got);
        // Only the case with flags 82h has a byte behind its descriptor. In the other good cases
        // the read gets nothing and there is no byte to compare.
        if (got) {
            EXPECT_EQ(next, 0xC3);
        }
    }
}

// The low three flag bits plus one give LocalBits even without a local table: 07h gives 8, 40h
// gives 1 and 82h gives 3. An extension in front is not skipped to reach the descriptor behind it,
// and nine bytes are one short of a descriptor.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, ReadGifImageTest,
    ::testing::Values(ImageCase{"flags 07h", Descriptor(',', 0x07), 0, 0, 0, 8},
                      ImageCase{"flags 40h: interlaced", Descriptor(',', 0x40), 0, 1, 0, 1},
                      ImageCase{"flags 82h: a local table, not read", Join({Descriptor(',', 0x82), {0xC3}}), 0, 0, 1, 3},
                      ImageCase{"an extension first", Join({{'!', 0xF9, 4, 0, 0, 0, 0, 0}, Descriptor(',', 0)}),
                                GifNoImage, 0x77, 0x77, 0x77},
                      ImageCase{"nine bytes", Cut(Descriptor(',', 0x07), 9),
                                GifNoImage, 0x77, 0x77, 0x77},
                      ImageCase{"nothing at all", {}, GifNoImage, 0x77, 0x77, 0x77}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// An unopened file gives the same status as a missing descriptor, so the status alone does not
// tell the two apart. ReadGifScreen, by contrast, passes on the file error itself.
TEST(ReadGifImage, AReadThatFailsGivesMinusOne) {
    PowerOn();
    pc::DosFile file;  // never opened
    GifImage image = {};
    EXPECT_EQ(ReadGifImage(file, image), GifNoImage);
}

}  // namespace
