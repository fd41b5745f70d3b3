#include "content/show_gif.h"

#include <array>
#include <cstring>
#include <iterator>
#include <memory>

namespace content {
namespace {

constexpr int kCodeBits = 8;                  // the minimum code size: 256 colours
constexpr int kClearCode = 1 << kCodeBits;    // 256
constexpr int kEndCode = kClearCode + 1;      // 257
constexpr int kLargestCode = 4095;            // codes have at most 12 bits

void PutWord(std::vector<uint8_t>& out, int v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t(v >> 8));
}

// Codes packed least significant bit first into sub-blocks of 255 bytes,
// a block written once its 256th byte comes (so a full last block is
// followed only by the terminator).
class CodeWriter {
public:
    explicit CodeWriter(std::vector<uint8_t>& out) : out_(out) {}

    void Put(int code, int bits) {
        pending_ |= uint32_t(code) << pending_bits_;
        pending_bits_ += bits;
        while (pending_bits_ >= 8) {
            Byte(uint8_t(pending_ & 0xFF));
            pending_ >>= 8;
            pending_bits_ -= 8;
        }
    }

    // The last bits, the last block and the terminator.
    void Finish() {
        while (pending_bits_ > 0) {
            Byte(uint8_t(pending_ & 0xFF));
            pending_ >>= 8;
            pending_bits_ -= 8;
        }
        if (!block_.empty()) WriteBlock();
        out_.push_back(0);
    }

private:
    void Byte(uint8_t b) {
        if (block_.size() == 255) WriteBlock();
        block_.push_back(b);
    }
    void WriteBlock() {
        out_.push_back(uint8_t(block_.size()));
        out_.insert(out_.end(), block_.begin(), block_.end());
        block_.clear();
    }

    std::vector<uint8_t>& out_;
    std::vector<uint8_t> block_;
    uint32_t pending_ = 0;
    int pending_bits_ = 0;
};

// LZW o// The strings the table holds so far, each as its prefix code and last
// pixel, found by an open-addressed hash: at most 3837 strings in 8192
// slots, cleared in one fill when the table starts anew.
class StringTable {
public:
    StringTable() { Clear(); }
    void Clear() { slots_.fill(kEmpty); }

    // The code of the string `prefix` + `pixel`, or -1.
    int Find(int prefix, uint8_t pixel) const {
        const uint32_t key = Key(prefix, pixel);
        for (uint32_t at = Hash(key);; at = (at + 1) & (kSlots - 1)) {
            if (slots_[at] == kEmpty) return -1;
            if (slots_[at] >> 12 == key) return int(slots_[at] & 0xFFF);
        }
    }
    void Add(int prefix, uint8_t pixel, int code) {
        const uint32_t key = Key(prefix, pixel);
        uint32_t at = Hash(key);
        while (slots_[at] != kEmpty) at = (at + 1) & (kSlots - 1);
        slots_[at] = key << 12 | uint32_t(code);
    }

private:
    static constexpr uint32_t kSlots = 8192;
    // No string is stored as all ones: its code would be 4095, which the
    // table never gives out.
    static constexpr uint32_t kEmpty = 0xFFFFFFFF;
    static uint32_t Key(int prefix, uint8_t pixel) { return uint32_t(prefix) << 8 | pixel; }
    static uint32_t Hash(uint32_t key) { return (key * 2654435761u) >> 19; }

    std::array<uint32_t, kSlots> slots_;
};

// LZW over the pixels, row after row: a clear code first; a string that is
// not in the table yet goes out as its longest known prefix and becomes the
// next code; once the table holds code 4095 a clear code starts it anew. The
// code width grows by one bit after the code that was written while the
// next free code had reached the width's limit.
void CompressPixels(const std::vector<uint8_t>& pixels, CodeWriter& writer) {
    auto table = std::make_unique<StringTable>();
    int next = kEndCode + 1, bits = kCodeBits + 1, limit = 1 << bits;
    auto put = [&](int code) {
        writer.Put(code, bits);
        if (next >= limit && code <= kLargestCode) limit = 1 << ++bits;
    };
    put(kClearCode);
    int current = pixels.empty() ? -1 : pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        const uint8_t pixel = pixels[i];
        if (const int found = table->Find(current, pixel); found >= 0) {
            current = found;
            continue;
        }
        put(current);
        if (next >= kLargestCode) {
            put(kClearCode);
            next = kEndCode + 1;
            bits = kCodeBits + 1;
            limit = 1 << bits;
            table->Clear();
        } else {
            table->Add(current, pixel, next++);
        }
        current = pixel;
    }
    if (current >= 0) put(current);
    put(kEndCode);
    writer.Finish();
}

}  // namespace

uint8_t StoredLevel(double value) {
    int v6 = int(value / 4 + 0.5);
    v6 = v6 < 0 ? 0 : (v6 > 63 ? 63 : v6);
    return uint8_t(v6 * 4 + v6 / 16);
}

void PutTextGradient(Rgb8Palette& palette) {
    constexpr size_t kStops = std::size(kTextGradientStops);
    for (int i = 0; i < kTextGradientEntries; ++i) {
        double t = double(i) / (kTextGradientEntries - 1);
        size_t k = 1;
        while (k + 1 < kStops && t > kTextGradientStops[k].at) ++k;
        const GradientStop& a = kTextGradientStops[k - 1];
        const GradientStop& b = kTextGradientStops[k];
        double f = t <= a.at ? 0 : (t - a.at) / (b.at - a.at);
        uint8_t* entry = palette.data() + 3 * (kTextGradientFirst + i);
        entry[0] = StoredLevel(a.r + (b.r - a.r) * f);
        entry[1] = StoredLevel(a.g + (b.g - a.g) * f);
        entry[2] = StoredLevel(a.b + (b.b - a.b) * f);
    }
}

std::vector<uint8_t> EncodeReaderGif(const std::vector<uint8_t>& pixels, const Rgb8Palette& palette,
                                     std::string& error) {
    if (pixels.size() != size_t(kPictureWidth) * kPictureHeight) {
        error = "picture is not 320x200";
        return {};
    }
    std::vector<uint8_t> out;
    out.reserve(13 + palette.size() + 10 + 1 + pixels.size() + 1);
    const char signature[] = "GIF87a";
    out.insert(out.end(), signature, signature + 6);
    PutWord(out, kPictureWidth);
    PutWord(out, kPictureHeight);
    out.push_back(0x97);  // a global table of 256 entries, colour resolution 2, not sorted
    out.push_back(0);     // background entry
    out.push_back(0);     // no aspect ratio
    out.insert(out.end(), palette.begin(), palette.end());
    out.push_back(',');
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, kPictureWidth);
    PutWord(out, kPictureHeight);
    out.push_back(0);  // not interlaced, no local table
    out.push_back(kCodeBits);
    CodeWriter writer(out);
    CompressPixels(pixels, writer);
    out.push_back(';');
    return out;
}

bool IsReaderLayout(const std::vector<uint8_t>& gif, std::string& why) {
    constexpr size_t kDescriptor = 13 + 768;
    if (gif.size() < 6 || std::memcmp(gif.data(), "GIF", 3) != 0) {
        why = "no GIF signature";
        return false;
    }
    // The reader does not look at the version: 89a passes as long as
    // nothing stands between the colour table and the descriptor.
    if (std::memcmp(gif.data() + 3, "87a", 3) != 0 && std::memcmp(gif.data() + 3, "89a", 3) != 0) {
        why = "version is neither 87a nor 89a";
        return false;
    }
    if (gif.size() < kDescriptor + 10 + 2) {
        why = "too short";
        return false;
    }
    auto word = [&](size_t at) { return gif[at] | gif[at + 1] << 8; };
    if (word(6) != kPictureWidth || word(8) != kPictureHeight) {
        why = "logical screen is not 320x200";
        return false;
    }
    // Colour resolution and sort flag are not used by the reader.
    if ((gif[10] & 0x87) != 0x87) {
        why = "no global colour table of 256 entries";
        return false;
    }
    const uint8_t* d = gif.data() + kDescriptor;
    if (d[0] != ',') {
        why = "the image descriptor does not follow the colour table";
        return false;
    }
    if (word(kDescriptor + 1) != 0 || word(kDescriptor + 3) != 0 ||
        word(kDescriptor + 5) != kPictureWidth || word(kDescriptor + 7) != kPictureHeight) {
        why = "image is not 320x200 at 0,0";
        return false;
    }
    if (d[9] & 0xC0) {
        why = "image is interlaced or has a local colour table";
        return false;
    }
    return true;
}

int GlobalColorCount(const std::vector<uint8_t>& gif) {
    if (gif.size() < 13 || std::memcmp(gif.data(), "GIF", 3) != 0) return 0;
    if (!(gif[10] & 0x80)) return 0;
    return 1 << ((gif[10] & 7) + 1);
}

}  // namespace content
