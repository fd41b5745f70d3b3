// The container's one scanner, fed whole or in pieces, and a tune carried
// in the picture: put in, taken out, and stepped over by every reader that
// was there before tunes (the show itself, giflib, the output layer, the
// released layout reader).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "container_reader_before_tunes.h"
#include "content/container.h"
#include "file_tree.h"
#include "files/input.h"
#include "files/output.h"
#include "gifgen.h"
#include "host/tune_block.h"
#include "intro/container_format.h"
#include "intro/scrolltext.h"
#include "picture_fixture.h"

namespace {

using container::Bytes;

void PutLe32(std::vector<uint8_t>& b, int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

// A stand-in program image: code bytes, a slot as the program holds it,
// more code.
std::vector<uint8_t> Image(size_t in_front = 1000) {
    std::vector<uint8_t> image;
    image.reserve(in_front + kContainerSlotBytes + 500);
    image.resize(in_front, 0xC3);
    const char marker[] = ZORVEX_CONTAINER_MARKER;
    image.insert(image.end(), marker, marker + sizeof marker);
    for (int32_t v : {0, 0, int32_t(TextLength), int32_t(TextLead), int32_t(ScrambleShift)}) PutLe32(image, v);
    image.resize(image.size() + 500, 0x90);
    return image;
}

std::vector<uint8_t> Picture() {
    gifgen::Picture p;
    p.content = gifgen::Content::Noise;
    return gifgen::encode(p);
}

// A module's worth of bytes: every value, in no simple order.
std::vector<uint8_t> Tune(size_t bytes) {
    std::vector<uint8_t> tune(bytes);
    uint32_t state = 7;
    for (uint8_t& b : tune) b = uint8_t((state = state * 134775813u + 1) >> 24);
    return tune;
}

std::vector<uint8_t> Container(const std::vector<uint8_t>& tune = {}) {
    std::string error;
    const auto image = Image();
    const auto slot = container::FindSlot(image, error);
    EXPECT_TRUE(slot) << error;
    const auto text = container::StoreText("A TUNE WITH THE SHOW", *slot, error);
    EXPECT_TRUE(text) << error;
    auto file = container::build(image, *text, Picture(), error, tune);
    EXPECT_TRUE(file) << error;
    return file ? *file : std::vector<uint8_t>{};
}

// ---- The scanner ----

// Where the scanner finds slots when it is fed `file` in pieces of `piece`
// bytes.
std::vector<int64_t> FoundInPieces(const std::vector<uint8_t>& file, size_t piece) {
    SlotScanner scanner(piece);
    std::vector<int64_t> found;
    size_t at = 0;
    while (at < file.size()) {
        const size_t n = std::min(scanner.SpaceBytes(), file.size() - at);
        std::copy_n(file.begin() + ptrdiff_t(at), n, scanner.Space());
        at += n;
        scanner.Take(n, [&](int64_t position, const uint8_t* slot) {
            EXPECT_EQ(std::memcmp(slot, file.data() + position, kContainerSlotBytes), 0);
            found.push_back(position);
            return true;
        });
    }
    return found;
}

TEST(SlotScanner, FindsEverySlotOnceWhateverThePiecesAndSeams) {
    // Slots at the start, one across every seam of 64-byte pieces, two
    // overlapping markers' worth apart, and one cut off by the end.
    std::vector<uint8_t> file(4000, 0x5A);
    const char marker[] = ZORVEX_CONTAINER_MARKER;
    const std::vector<size_t> at = {0, 60, 100, 127, 1000, 1036, 3900, 4000 - kContainerSlotBytes};
    for (size_t a : at) std::copy(marker, marker + sizeof marker, file.begin() + ptrdiff_t(a));
    std::copy(marker, marker + sizeof marker, file.end() - 20);  // no room for its numbers
    std::vector<int64_t> whole;
    ScanSlots(file, 0, ContainerMarker(), [&](int64_t p, const uint8_t*) {
        whole.push_back(p);
        return true;
    });
    EXPECT_EQ(whole, std::vector<int64_t>(at.begin(), at.end()));
    for (size_t piece : {size_t(1), size_t(15), size_t(35), size_t(36), size_t(37), size_t(64), size_t(1 << 20)})
        EXPECT_EQ(FoundInPieces(file, piece), whole) << "pieces of " << piece;
}

TEST(SlotScanner, JudgesTheNumbersAsTheShowReadsThem) {
    struct Case {
        const char* what;
        SlotNumbers numbers;
        int64_t position;
        SlotState state;
    } cases[] = {
        {"plain image", {0, 0, 546, 39, 61}, 1000, SlotState::Unpatched},
        {"patched", {2000, 2546, 546, 39, 61}, 1000, SlotState::Patched},
        {"text block right behind the slot", {1036, 1582, 546, 39, 61}, 1000, SlotState::Patched},
        {"text block over the slot", {1035, 1581, 546, 39, 61}, 1000, SlotState::Misplaced},
        {"a gap before the picture", {2000, 2547, 546, 39, 61}, 1000, SlotState::Misplaced},
        {"no text length", {2000, 2000, 0, 39, 61}, 1000, SlotState::Senseless},
        {"a shift of 256", {2000, 2546, 546, 39, 256}, 1000, SlotState::Senseless},
        {"a negative shift", {0, 0, 546, 39, -1}, 1000, SlotState::Senseless},
        {"a text length over 16 bits", {2000, 2000 + 32768, 32768, 39, 61}, 1000, SlotState::Senseless},
    };
    for (const Case& c : cases) EXPECT_EQ(JudgeSlot(c.numbers, c.position), c.state) << c.what;
}

TEST(SlotScanner, LeavesNoMarkerInTheProgramsThatScan) {
    // zorvex-pack scans for slots: were the marker one of its constants, a
    // host that links the scanner into the show would give the show's own
    // file two slots.
    std::string error;
    const auto pack = files::read_file(std::string(ZORVEX_BINARY_DIR) + "/zorvex-pack", error);
    ASSERT_TRUE(pack) << error;
    const char plain[] = ZORVEX_CONTAINER_MARKER;
    EXPECT_EQ(std::search(pack->begin(), pack->end(), plain, plain + sizeof plain), pack->end());
}

// ---- The tune ----

TEST(ContainerTune, ComesOutAsItWentInAtEverySizeOfSubBlock) {
    for (size_t bytes : {size_t(1), size_t(254), size_t(255), size_t(256), size_t(510), size_t(4321), kTuneMaxBytes}) {
        const auto tune = Tune(bytes);
        const auto file = Container(tune);
        std::string error;
        const auto layout = container::ReadLayout(file, error);
        ASSERT_TRUE(layout) << bytes << ": " << error;
        EXPECT_TRUE(layout->has_tune());
        EXPECT_EQ(layout->tune_bytes, bytes);
        EXPECT_EQ(container::ReadTune(file, *layout), tune) << bytes;
        const Bytes gif = Bytes(file).subspan(layout->picture_offset);
        EXPECT_EQ(container::PictureTune(gif), tune) << bytes;
        EXPECT_EQ(container::PictureWithoutTune(gif), Picture()) << bytes;
        EXPECT_EQ(file.back(), ';') << "the trailer stays last";
    }
}

TEST(ContainerTune, IsPutInTakenOutAndReplacedInAContainer) {
    const auto plain = Container();
    std::string error;
    const auto layout = container::ReadLayout(plain, error);
    ASSERT_TRUE(layout) << error;
    EXPECT_FALSE(layout->has_tune());
    EXPECT_TRUE(container::ReadTune(plain, *layout).empty());

    const auto with = container::PutTune(plain, Tune(3000), error);
    ASSERT_TRUE(with) << error;
    EXPECT_EQ(*with, Container(Tune(3000)));
    const auto other = container::PutTune(*with, Tune(77), error);
    ASSERT_TRUE(other) << error;
    EXPECT_EQ(*other, Container(Tune(77))) << "one tune in place of the other";
    const auto without = container::PutTune(*other, {}, error);
    ASSERT_TRUE(without) << error;
    EXPECT_EQ(*without, plain);
}

TEST(ContainerTune, TooLargeOrTwiceIsRefused) {
    std::string error;
    const auto image = Image();
    const auto slot = container::FindSlot(image, error);
    const auto text = container::StoreText("X", *slot, error);
    EXPECT_FALSE(container::build(image, *text, Picture(), error, Tune(kTuneMaxBytes + 1)));
    EXPECT_NE(error.find("more than the 262144"), std::string::npos) << error;
    EXPECT_FALSE(container::PutTune(Container(), Tune(kTuneMaxBytes + 1), error));

    // Blocks put in by hand, behind the image: two tunes, or one too large.
    const auto one = Container(Tune(10));
    const auto layout = container::ReadLayout(one, error);
    ASSERT_TRUE(layout) << error;
    const std::vector<uint8_t> block(one.begin() + ptrdiff_t(layout->tune_offset),
                                     one.begin() + ptrdiff_t(layout->tune_offset + layout->tune_length));
    auto twice = one;
    twice.insert(twice.end() - 1, block.begin(), block.end());
    EXPECT_FALSE(container::ReadLayout(twice, error));
    EXPECT_EQ(error, "the picture carries 2 tunes, not one");

    auto large = Container();
    std::vector<uint8_t> big = {0x21, 0xFF, 11};
    big.insert(big.end(), std::begin(kTuneIdentifier), std::end(kTuneIdentifier));
    for (size_t left = kTuneMaxBytes + 1; left > 0; left -= std::min<size_t>(left, 255)) {
        big.push_back(uint8_t(std::min<size_t>(left, 255)));
        big.resize(big.size() + std::min<size_t>(left, 255), 0x11);
    }
    big.push_back(0);
    large.insert(large.end() - 1, big.begin(), big.end());
    EXPECT_FALSE(container::ReadLayout(large, error));
    EXPECT_NE(error.find("262145 bytes"), std::string::npos) << error;
    EXPECT_TRUE(container::PictureTune(Bytes(large).subspan(layout->picture_offset)).empty());
}

TEST(ContainerTune, AnExtensionOfAnotherNameIsNoTune) {
    auto file = Container();
    std::vector<uint8_t> other = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    file.insert(file.end() - 1, other.begin(), other.end());
    std::string error;
    const auto layout = container::ReadLayout(file, error);
    ASSERT_TRUE(layout) << error;
    EXPECT_FALSE(layout->has_tune());
}

TEST(ContainerTune, TheHostsTakeItFromTheProgramsFileOrFromThePagesBlocks) {
    char folder[] = "/tmp/zorvex-tune-XXXXXX";
    ASSERT_TRUE(::mkdtemp(folder));
    const std::string with = std::string(folder) + "/zorvex.exe", without = std::string(folder) + "/plain.exe",
                      other = std::string(folder) + "/other.exe";
    std::string error;
    const auto file = Container(Tune(1234));
    ASSERT_TRUE(files::write_file(with, file, error, true)) << error;
    ASSERT_TRUE(files::write_file(without, Container(), error, true)) << error;
    ASSERT_TRUE(files::write_file(other, Image(), error, true)) << error;
    EXPECT_EQ(host::read_program_tune(with, error), Tune(1234)) << error;
    EXPECT_EQ(host::read_program_tune(without, error), std::vector<uint8_t>{}) << error;
    EXPECT_FALSE(host::read_program_tune(other, error));
    EXPECT_EQ(error, other + " holds no intro (a plain program image: its offset slot was never patched)");
    EXPECT_FALSE(host::read_program_tune(std::string(folder) + "/missing", error));
    testing_support::remove_tree(folder);

    const auto layout = container::ReadLayout(file, error);
    ASSERT_TRUE(layout) << error;
    EXPECT_EQ(host::blocks_tune(Bytes(file).subspan(layout->text_offset), layout->text_length), Tune(1234));
    EXPECT_TRUE(host::blocks_tune(Bytes(file).subspan(layout->text_offset, 100), layout->text_length).empty());
}

// ---- Readers from before tunes ----

TEST(ContainerTuneOldReaders, TheReleasedLayoutReaderReadsTheSameBlocks) {
    const auto file = Container(Tune(kTuneMaxBytes));
    std::string error;
    const auto now = container::ReadLayout(file, error);
    ASSERT_TRUE(now) << error;
    const auto then = before_tunes::ReadLayout(file, error);
    ASSERT_TRUE(then) << error;
    EXPECT_EQ(then->text_offset, now->text_offset);
    EXPECT_EQ(then->picture_offset, now->picture_offset);
    EXPECT_EQ(then->picture_length, now->picture_length);
}

TEST(ContainerTuneOldReaders, GiflibDecodesThePictureAsWithoutTheTune) {
    const auto with = Container(Tune(9000));
    const auto without = Container();
    std::string error;
    const auto layout = container::ReadLayout(with, error);
    ASSERT_TRUE(layout) << error;
    const auto a = gifgen::decode(std::vector<uint8_t>(with.begin() + ptrdiff_t(layout->picture_offset), with.end()),
                                  &error);
    ASSERT_TRUE(a) << error;
    const auto b = gifgen::decode(
        std::vector<uint8_t>(without.begin() + ptrdiff_t(layout->picture_offset), without.end()), &error);
    ASSERT_TRUE(b) << error;
    EXPECT_EQ(gifgen::placed_page(*a), gifgen::placed_page(*b));
    EXPECT_EQ(gifgen::shown_palette(*a), gifgen::shown_palette(*b));
}

TEST(ContainerTuneOldReaders, TheShowReadsThePictureAndTextAsWithoutTheTune) {
    struct Shown {
        std::vector<uint8_t> page, palette, text;
        PictureOutcome outcome;
    };
    const auto show = [](const std::vector<uint8_t>& file) {
        std::string error;
        const auto layout = container::ReadLayout(file, error);
        EXPECT_TRUE(layout) << error;
        picture_test::PowerOn();
        const std::string name = picture_test::Serve(file, ".exe");
        const std::string base = name.substr(0, name.size() - 4);
        ShowPicture(base, int32_t(layout->picture_offset));
        Shown s{picture_test::Page(), picture_test::Work(), {}, PictureShown};
        LoadScrollText(base, int32_t(layout->text_offset), TextLength, TextLead);
        for (const TextNode* n = TextHead; n; n = n->next) s.text.push_back(n->character);
        return s;
    };
    const Shown with = show(Container(Tune(kTuneMaxBytes)));
    const Shown without = show(Container());
    EXPECT_EQ(with.outcome.Decoding, PictureDecoding::Done);
    EXPECT_FALSE(with.outcome.EndedEarly);
    EXPECT_EQ(with.page, without.page);
    EXPECT_EQ(with.palette, without.palette);
    EXPECT_EQ(with.text, without.text);
}

TEST(ContainerTuneOldReaders, TheOutputLayerStillKnowsItForAProgram) {
    char folder[] = "/tmp/zorvex-tune-XXXXXX";
    ASSERT_TRUE(::mkdtemp(folder));
    const std::string path = std::string(folder) + "/zorvex.exe";
    std::string error;
    ASSERT_TRUE(files::write_file(path, Container(Tune(5000)), error, true)) << error;
    EXPECT_TRUE(files::holds_container(path));
    EXPECT_FALSE(files::check_target(path, files::TargetKind::File, error)) << "no output replaces it";
    testing_support::remove_tree(folder);
}

}  // namespace
