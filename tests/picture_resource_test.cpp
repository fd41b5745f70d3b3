// Opening the blocks: the naming rule by offset, the skip, the statuses.
#include <gtest/gtest.h>

#include <climits>

#include "picture_fixture.h"

namespace {

using picture_test::PowerOn;

// Bytes 0, 1, 2, ... (mod 251) so that the next byte read tells the position.
std::vector<uint8_t> Counting(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i % 251);
    return b;
}

// The name as passed and the name with ".exe" serve different bytes, so the
// first byte read tells which file was opened and where reading begins.
struct OpenCase {
    const char* what;
    int32_t offset;
    size_t exe_bytes;      // length of NAME.exe (0: not there)
    bool plain_there;      // NAME itself served (its bytes are all 0xEE)
    int16_t status;
    int next_byte;         // -1: the next read finds no data
};
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.what; }


class OpenResourceTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenResourceTest, OpensByTheNamingRuleAndSkipsToTheOffset) {
    const OpenCase& c = GetParam();
    PowerOn();
    static int n = 0;
    const std::string name = "resource-" + std::to_string(++n);
    if (c.plain_there) pc::files_serve(name, std::vector<uint8_t>(8, 0xEE));
    if (c.exe_bytes) pc::files_serve(name + ".exe", Counting(c.exe_bytes));
    pc::DosFile file;
    EXPECT_EQ(OpenResource(file, name, c.offset), c.status);
    uint8_t byte = 0;
    uint16_t got = 0;
    pc::dos_block_read(file, &byte, 1, &got);
    pc::io_result();
    if (c.next_byte < 0) {
        EXPECT_EQ(got, 0);
    } else {
        ASSERT_EQ(got, 1);
        EXPECT_EQ(byte, c.next_byte);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, OpenResourceTest,
    ::testing::Values(
        OpenCase{"offset 0: the name as it stands, from its first byte", 0, 100, true, 0, 0xEE},
        OpenCase{"offset 1: likewise", 1, 100, true, 0, 0xEE},
        OpenCase{"a negative offset: likewise", -9981, 100, true, 0, 0xEE},
        OpenCase{"offset 2: .exe, two bytes passed over", 2, 100, false, 0, 2},
        OpenCase{"an offset beyond the skip buffer", 40000, 50000, false, 0, 40000 % 251},
        OpenCase{"a file of exactly offset bytes", 100, 100, false, 0, -1},
        OpenCase{"a file shorter than the offset", 101, 100, false, 100, -1},
        OpenCase{"the largest offset, a short file", INT32_MAX, 100, false, 100, -1},
        OpenCase{"missing, offset 0: the open's code", 0, 0, false, pc::kIoFileNotFound, -1},
        OpenCase{"missing, offset 2 or more: the skip's code", 10527, 0, false, pc::kIoFileNotOpen, -1}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(OpenResource, AppendsExeEvenToANameWithAnExtension) {
    PowerOn();
    pc::files_serve("withext.gif.exe", Counting(10));
    pc::files_serve("withext.gif", std::vector<uint8_t>(10, 0xEE));
    pc::DosFile file;
    EXPECT_EQ(OpenResource(file, "withext.gif", 3), 0);
    uint8_t byte = 0;
    pc::dos_block_read(file, &byte, 1, nullptr);
    EXPECT_EQ(byte, 3);
}

TEST(CloseResource, ReportsTheCloseStatus) {
    PowerOn();
    pc::files_serve("closeme", Counting(4));
    pc::DosFile open_file;
    ASSERT_EQ(OpenResource(open_file, "closeme", 0), 0);
    EXPECT_EQ(CloseResource(open_file), 0);
    pc::DosFile never_opened;
    EXPECT_EQ(OpenResource(never_opened, "not-there", 0), pc::kIoFileNotFound);
    EXPECT_EQ(CloseResource(never_opened), pc::kIoFileNotOpen);
}

// The scroll text's opening step: ".dat" or ".exe", and no status queried,
// so whatever failed is still pending afterwards.
struct ScrollOpenCase {
    int32_t offset;
    const char* served;  // which name exists
    int16_t pending;     // io_result after the step
    int next_byte;       // -1: nothing to read
};

class OpenScrollTextTest : public ::testing::TestWithParam<ScrollOpenCase> {};

TEST_P(OpenScrollTextTest, NamesTheFileAndLeavesTheStatusUnqueried) {
    const ScrollOpenCase& c = GetParam();
    PowerOn();
    static int n = 0;
    const std::string name = "scroll-" + std::to_string(++n);
    if (*c.served) pc::files_serve(name + c.served, Counting(600));
    pc::DosFile file;
    OpenScrollText(file, name, c.offset);
    EXPECT_EQ(pc::io_result(), c.pending);
    uint8_t byte = 0;
    uint16_t got = 0;
    pc::dos_block_read(file, &byte, 1, &got);
    if (c.next_byte < 0) {
        EXPECT_EQ(got, 0);
    } else {
        ASSERT_EQ(got, 1);
        EXPECT_EQ(byte, c.next_byte);
    }
}

INSTANTIATE_TEST_SUITE_P(Offsets, OpenScrollTextTest,
                         ::testing::Values(ScrollOpenCase{0, ".dat", 0, 0}, ScrollOpenCase{1, ".dat", 0, 0},
                                           ScrollOpenCase{-4, ".dat", 0, 0}, ScrollOpenCase{200, ".exe", 0, 200},
                                           ScrollOpenCase{2, ".exe", 0, 2},
                                           ScrollOpenCase{700, ".exe", pc::kIoReadPastEnd, -1},
                                           ScrollOpenCase{1, "", pc::kIoFileNotFound, -1},
                                           ScrollOpenCase{5, "", pc::kIoFileNotOpen, -1}));

}  // namespace
