// gen-tune OUT_FOLDER: writes zorvex's own tunes, three short tracker
// modules for intros to carry:
//   evening-grid.mod  four channels, Protracker: a walking bass, a lead over
//                     A minor, F, C and G, a kick, a snare and a hi-hat;
//   star-drift.xm     six channels, Fast Tracker II: a slow chorus pad with
//                     its envelope, a sine bass and a bell arpeggio;
//   band-bounce.s3m   four channels, Scream Tracker 3: a quick chip tune of
//                     pulse waves.
// Every sample is synthesised here in whole numbers (no maths library, so
// the bytes are the same on every machine) and every pattern is written
// out below as data, one string of rows per channel. Each song repeats
// from its start.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// ---- Samples ---------------------------------------------------------

// Integer noise, the same on every build.
struct Noise {
    uint32_t state = 0x2545F491u;
    int next() {  // -32768..32767
        state = state * 1664525u + 1013904223u;
        return int(state >> 16) - 32768;
    }
};

int clamp16(int v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

// A saw of `cycles` cycles over `length` samples (exact when length is a
// multiple of cycles), -amp..amp.
int saw(int i, int length, int cycles, int amp) {
    const int64_t phase = int64_t(i) * cycles % length;  // 0..length-1
    return int(-amp + 2 * int64_t(amp) * phase / length);
}

int triangle_at(uint32_t phase, int amp) {  // phase: 32 bits a cycle
    const int64_t p = phase >> 16;              // 0..65535
    const int64_t t = p < 32768 ? p : 65535 - p; // 0..32767
    return int((t * 4 - 65536) * amp / 65536);
}

// A sine-like cycle from a parabola per half wave: x(1-x) shapes, close
// enough to a sine for a bass and free of any maths library.
int parabola_at(uint32_t phase, int amp) {
    const int64_t p = phase >> 16;        // 0..65535
    const int64_t half = p & 32767;       // position in the half wave
    const int64_t v = half * (32768 - half) * 4 / 32768;  // 0..32768
    return int((p < 32768 ? v : -v) * amp / 32768);
}

// A one-pole low pass, `keep` of 256 of the old value kept each sample.
void soften(std::vector<int>& s, int keep, int passes) {
    for (int pass = 0; pass < passes; ++pass) {
        int y = s.empty() ? 0 : s.back();
        for (int& x : s) {
            y = (y * keep + x * (256 - keep)) / 256;
            x = y;
        }
    }
}

struct Sample {
    std::string name;
    std::vector<int> data;  // 16-bit values; 8-bit formats keep the top byte
    int loop_start = 0;
    int loop_length = 0;    // 0: no loop
    int volume = 64;
    int relative_note = 0;  // XM: semitones against C-4 at 8363 Hz
};

Sample looped(std::string name, std::vector<int> data, int volume) {
    Sample s{std::move(name), std::move(data)};
    s.loop_length = int(s.data.size());
    s.volume = volume;
    return s;
}

// One cycle of a pulse wave with `high` of `length` samples up.
Sample pulse(std::string name, int length, int high, int amp, int volume) {
    std::vector<int> d(length);
    for (int i = 0; i < length; ++i) d[i] = i < high ? amp : -amp;
    return looped(std::move(name), std::move(d), volume);
}

Sample saw_cycle(std::string name, int length, int amp, int volume) {
    std::vector<int> d(length);
    for (int i = 0; i < length; ++i) d[i] = saw(i, length, 1, amp);
    soften(d, 96, 1);
    return looped(std::move(name), std::move(d), volume);
}

Sample bass_cycle(std::string name, int length, int amp, int volume) {
    std::vector<int> d(length);
    for (int i = 0; i < length; ++i) {
        const uint32_t phase = uint32_t(uint64_t(i) * 0x100000000ull / length);
        d[i] = (triangle_at(phase, amp) * 3 + saw(i, length, 1, amp)) / 4;
    }
    soften(d, 64, 1);
    return looped(std::move(name), std::move(d), volume);
}

// A drum whose pitch falls from `from_step` to `to_step` (phase steps a
// sample) while it dies away over `length` samples, with `noise` of 256
// noise in it.
Sample drum(std::string name, int length, uint32_t from_step, uint32_t to_step, int noise, int amp) {
    std::vector<int> d(length);
    Noise n;
    uint32_t phase = 0;
    for (int i = 0; i < length; ++i) {
        const int64_t left = length - i;
        const uint32_t step = uint32_t(to_step + (int64_t(from_step) - to_step) * left * left / (int64_t(length) * length));
        phase += step;
        const int tone = triangle_at(phase, amp);
        const int hiss = int(int64_t(n.next()) * amp / 32768);
        const int64_t level = left * left / length;  // falls off faster than a line
        d[i] = int((int64_t(tone) * (256 - noise) + int64_t(hiss) * noise) / 256 * level / length);
    }
    return Sample{std::move(name), std::move(d)};
}

Sample hat(std::string name, int length, int amp) {
    std::vector<int> d(length);
    Noise n;
    int last = 0;
    for (int i = 0; i < length; ++i) {
        const int x = n.next();
        const int high = (x - last) / 2;  // a difference keeps the highs
        last = x;
        d[i] = int(int64_t(high) * amp / 32768 * (length - i) / length);
    }
    return Sample{std::move(name), std::move(d)};
}

// Two saws a little apart in pitch (64 and 65 cycles over the loop): the
// slow beat between them is the pad's chorus.
Sample pad(std::string name, int amp, int volume) {
    const int length = 4096;
    std::vector<int> d(length);
    for (int i = 0; i < length; ++i) d[i] = (saw(i, length, 64, amp) + saw(i, length, 65, amp)) / 2;
    soften(d, 160, 2);
    Sample s = looped(std::move(name), std::move(d), volume);
    s.relative_note = 12;  // a cycle of 64 samples: an octave below C-4
    return s;
}

Sample sine_bass(std::string name, int amp, int volume) {
    const int length = 64;
    std::vector<int> d(length);
    for (int i = 0; i < length; ++i) d[i] = parabola_at(uint32_t(uint64_t(i) * 0x100000000ull / length), amp);
    Sample s = looped(std::move(name), std::move(d), volume);
    s.relative_note = 12;
    return s;
}

// A bell: a tone and its fifth two octaves up, dying away.
Sample bell(std::string name, int amp) {
    const int length = 6000;
    std::vector<int> d(length);
    uint32_t a = 0, b = 0;
    for (int i = 0; i < length; ++i) {
        a += 0x08000000u;  // 32 samples a cycle: C-4 at 8363 Hz
        b += 0x30000000u;  // six times as fast: two octaves and a fifth up
        const int64_t left = length - i;
        const int v = (parabola_at(a, amp) * 3 + parabola_at(b, amp)) / 4;
        d[i] = int(v * left / length * left / length);
    }
    return Sample{std::move(name), std::move(d)};
}

// ---- Songs -----------------------------------------------------------

constexpr int kNoNote = -1;
constexpr int kNoteOff = -2;

struct Cell {
    int note = kNoNote;    // octave * 12 + semitone, C-0 = 0
    int sample = 0;        // 1-based; 0: none
    int volume = -1;       // 0..64; -1: none
    int effect = 0;        // the format's own effect number and parameter
    int param = 0;
};

struct Song {
    std::string title;
    int channels = 4;
    int speed = 6;
    int bpm = 125;
    std::vector<Sample> samples;
    std::vector<std::vector<Cell>> patterns;  // 64 rows x channels each
    std::vector<int> orders;
};

constexpr int kRows = 64;

// A channel's rows as text: one token per row, "." nothing, "^" a note
// off, "C-4", "F#3" a note; a token may carry ":S" (sample), "vNN"
// (volume) and "xEPP" (effect E, parameter PP, both in hex), as in
// "A-2:1v40". The text repeats until the 64 rows are full.
void put_channel(std::vector<Cell>& pattern, int channels, int channel, std::string_view text) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ' ') ++j;
        if (j > i) tokens.emplace_back(text.substr(i, j - i));
        i = j;
    }
    if (tokens.empty()) return;
    for (int row = 0; row < kRows; ++row) {
        const std::string& t = tokens[size_t(row) % tokens.size()];
        Cell& c = pattern[size_t(row) * channels + channel];
        size_t k = 0;
        if (t[0] == '^') {
            c.note = kNoteOff;
            k = 1;
        } else if (t[0] != '.' && t.size() >= 3) {
            static constexpr std::string_view kNames = "C-C#D-D#E-F-F#G-G#A-A#B-";
            const size_t at = kNames.find(t.substr(0, 2));
            c.note = int(at / 2) + 12 * (t[2] - '0');
            k = 3;
        } else {
            k = 1;
        }
        while (k < t.size()) {
            const char tag = t[k++];
            size_t end = k;
            while (end < t.size() && t[end] != ':' && t[end] != 'v' && t[end] != 'x') ++end;
            const std::string value(t.substr(k, end - k));
            if (tag == ':') c.sample = std::stoi(value);
            if (tag == 'v') c.volume = std::stoi(value);
            if (tag == 'x') {
                c.effect = std::stoi(value.substr(0, 1), nullptr, 16);
                c.param = std::stoi(value.substr(1), nullptr, 16);
            }
            k = end;
        }
    }
}

std::vector<Cell> pattern(int channels, std::initializer_list<std::string_view> channel_rows) {
    std::vector<Cell> p(size_t(kRows) * channels);
    int ch = 0;
    for (std::string_view rows : channel_rows) put_channel(p, channels, ch++, rows);
    return p;
}

// Evening grid: A minor, F, C, G, a bar of sixteen rows each.
Song evening_grid() {
    Song s;
    s.title = "zorvex: evening grid";
    s.channels = 4;
    s.samples = {bass_cycle("bass", 32, 30000, 56), saw_cycle("lead", 32, 24000, 40),
                 drum("kick", 2400, 0x06000000u, 0x00C00000u, 24, 32000),
                 drum("snare", 2800, 0x04000000u, 0x02000000u, 190, 30000), hat("hat", 700, 26000)};
    const char* bass =
        "A-1:1 . A-2:1 . A-1:1 . A-2:1 . A-1:1 . A-2:1 . G-1:1 . A-2:1 . "
        "F-1:1 . F-2:1 . F-1:1 . F-2:1 . F-1:1 . F-2:1 . E-1:1 . F-2:1 . "
        "C-1:1 . C-2:1 . C-1:1 . C-2:1 . C-1:1 . C-2:1 . D-1:1 . E-1:1 . "
        "G-1:1 . G-2:1 . G-1:1 . G-2:1 . G-1:1 . G-2:1 . F-1:1 . E-1:1 .";
    const char* drums = "C-2:3 . . . C-2:4 . . . C-2:3 . C-2:3 . C-2:4 . . .";
    const char* hats = "C-3:5v20 . C-3:5v40 . C-3:5v20 . C-3:5v40 . C-3:5v20 . C-3:5v40 . C-3:5v20 . C-3:5v40 C-3:5v24";
    const char* lead_a =
        "E-3:2 . . . C-3:2 . . . A-2:2 . C-3:2 . E-3:2 . D-3:2 . "
        "C-3:2 . . . A-2:2 . . . F-2:2 . A-2:2 . C-3:2 . A-2:2 . "
        "G-2:2 . . . C-3:2 . . . E-3:2 . . . G-3:2 . E-3:2 . "
        "D-3:2 . . . B-2:2 . . . G-2:2 . . . D-3:2 . B-2:2 .";
    const char* lead_b =
        "A-3:2 . . . G-3:2 . E-3:2 . . . D-3:2 . E-3:2 . . . "
        "F-3:2 . . . E-3:2 . C-3:2 . . . A-2:2 . C-3:2 . . . "
        "E-3:2 . G-3:2 . C-3:2 . . . E-3:2 . G-3:2 . C-3:2 x111 x111 "
        "D-3:2 . B-2:2 . G-2:2 . B-2:2 . D-3:2 . G-3:2 . B-3:2 . ^ .";
    s.patterns = {pattern(4, {bass, ".", drums, hats}), pattern(4, {bass, lead_a, drums, hats}),
                  pattern(4, {bass, lead_b, drums, hats})};
    s.orders = {0, 1, 2, 1, 2};
    return s;
}

// Star drift: a slow pad over D minor, B flat, F and C; a bell arpeggio.
Song star_drift() {
    Song s;
    s.title = "zorvex: star drift";
    s.channels = 6;
    s.speed = 6;
    s.bpm = 100;
    s.samples = {pad("pad", 22000, 48), sine_bass("sine bass", 30000, 60), bell("bell", 26000),
                 hat("shaker", 1800, 12000)};
    // Three pad voices hold the chord of each bar; a note off lets the
    // envelope release before the next.
    const char* pad1 = "D-4:1 . . . . . . . . . . . . . ^ . A#3:1 . . . . . . . . . . . . . ^ . "
                       "F-4:1 . . . . . . . . . . . . . ^ . C-4:1 . . . . . . . . . . . . . ^ .";
    const char* pad2 = "F-4:1 . . . . . . . . . . . . . ^ . D-4:1 . . . . . . . . . . . . . ^ . "
                       "A-4:1 . . . . . . . . . . . . . ^ . E-4:1 . . . . . . . . . . . . . ^ .";
    const char* pad3 = "A-4:1 . . . . . . . . . . . . . ^ . F-4:1 . . . . . . . . . . . . . ^ . "
                       "C-5:1 . . . . . . . . . . . . . ^ . G-4:1 . . . . . . . . . . . . . ^ .";
    const char* bass = "D-2:2 . . . . . . . D-2:2 . . . A-1:2 . . . A#1:2 . . . . . . . A#1:2 . . . F-1:2 . . . "
                       "F-2:2 . . . . . . . F-2:2 . . . C-2:2 . . . C-2:2 . . . . . . . C-2:2 . . . G-1:2 . . .";
    const char* bells = "D-5:3 . A-5:3v30 . F-5:3v40 . A-5:3v24 . D-6:3v30 . A-5:3v20 . F-5:3v30 . . . "
                        "A#4:3 . F-5:3v30 . D-5:3v40 . F-5:3v24 . A#5:3v30 . F-5:3v20 . D-5:3v30 . . . "
                        "F-5:3 . C-6:3v30 . A-5:3v40 . C-6:3v24 . F-6:3v30 . C-6:3v20 . A-5:3v30 . . . "
                        "E-5:3 . G-5:3v30 . C-6:3v40 . G-5:3v24 . E-6:3v30 . C-6:3v20 . G-5:3v30 . . .";
    const char* shaker = ". . C-5:4v16 . . . C-5:4v28 . . . C-5:4v16 . . . C-5:4v28 C-5:4v12";
    s.patterns = {pattern(6, {pad1, pad2, pad3, bass, ".", "."}), pattern(6, {pad1, pad2, pad3, bass, bells, shaker})};
    s.orders = {0, 1, 1, 0, 1};
    return s;
}

// Band bounce: a pulse lead and bass at speed 3, with a little arpeggio
// chord (effect J) under them.
Song band_bounce() {
    Song s;
    s.title = "zorvex: band bounce";
    s.channels = 4;
    s.speed = 3;
    s.bpm = 150;
    s.samples = {pulse("pulse 25", 32, 8, 18000, 40), pulse("pulse 50", 32, 16, 18000, 44),
                 drum("kick", 1600, 0x05000000u, 0x01000000u, 16, 30000), hat("hat", 400, 20000)};
    const char* lead = "E-5:1 . G-5:1 . A-5:1 . . . G-5:1 . E-5:1 . D-5:1 . E-5:1 . "
                       "C-5:1 . D-5:1 . E-5:1 . . . D-5:1 . C-5:1 . A-4:1 . . . "
                       "E-5:1 . G-5:1 . A-5:1 . . . C-6:1 . B-5:1 . A-5:1 . G-5:1 . "
                       "A-5:1 . . . . . . . ^ . . . . . . .";
    const char* bass = "A-3:2 . A-4:2 . A-3:2 . A-4:2 . A-3:2 . A-4:2 . A-3:2 . A-4:2 . "
                       "F-3:2 . F-4:2 . F-3:2 . F-4:2 . G-3:2 . G-4:2 . G-3:2 . G-4:2 .";
    const char* chord = "A-4:1v20xA37 xA37 xA37 xA37 xA37 xA37 xA37 xA37 xA37 xA37 xA37 xA37 xA37 xA37 xA37 xA37 "
                        "F-4:1v20xA47 xA47 xA47 xA47 xA47 xA47 xA47 xA47 G-4:1v20xA47 xA47 xA47 xA47 xA47 xA47 xA47 xA47";
    const char* beat = "C-4:3 . C-4:4v20 . C-4:4v40 . C-4:4v20 . C-4:3 . C-4:3 . C-4:4v40 . C-4:4v20 .";
    s.patterns = {pattern(4, {".", bass, chord, beat}), pattern(4, {lead, bass, chord, beat})};
    s.orders = {0, 1, 1, 0, 1, 1};
    return s;
}

// ---- Writers ---------------------------------------------------------

struct Out {
    std::vector<uint8_t> bytes;
    void u8(int v) { bytes.push_back(uint8_t(v)); }
    void le16(int v) { u8(v & 0xff), u8((v >> 8) & 0xff); }
    void le32(uint32_t v) { le16(int(v & 0xffff)), le16(int(v >> 16)); }
    void be16(int v) { u8((v >> 8) & 0xff), u8(v & 0xff); }
    void text(std::string_view s, size_t width) {
        for (size_t i = 0; i < width; ++i) u8(i < s.size() ? s[i] : 0);
    }
    void pad_to(size_t multiple) {
        while (bytes.size() % multiple) u8(0);
    }
    void put16le(size_t at, int v) {
        bytes[at] = uint8_t(v & 0xff);
        bytes[at + 1] = uint8_t((v >> 8) & 0xff);
    }
};

int to8(int v) { return clamp16(v) >> 8; }

// Protracker: notes as Amiga periods, C-1 to B-3.
constexpr int kPeriods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                              428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                              214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

std::vector<uint8_t> write_mod(const Song& s) {
    Out o;
    o.text(s.title, 20);
    for (int i = 0; i < 31; ++i) {
        if (i < int(s.samples.size())) {
            const Sample& smp = s.samples[size_t(i)];
            const int words = int(smp.data.size() + 1) / 2;
            o.text(smp.name, 22);
            o.be16(words);
            o.u8(0);
            o.u8(smp.volume);
            o.be16(smp.loop_length ? smp.loop_start / 2 : 0);
            o.be16(smp.loop_length ? smp.loop_length / 2 : 1);
        } else {
            o.text("", 22);
            o.be16(0), o.u8(0), o.u8(0), o.be16(0), o.be16(1);
        }
    }
    o.u8(int(s.orders.size()));
    o.u8(127);
    for (int i = 0; i < 128; ++i) o.u8(i < int(s.orders.size()) ? s.orders[size_t(i)] : 0);
    o.text("M.K.", 4);
    for (const auto& p : s.patterns) {
        for (const Cell& c : p) {
            // A note off has no Protracker note: a volume of 0 stands for it.
            int period = 0, effect = c.effect, param = c.param;
            if (c.note >= 12 && c.note < 48) period = kPeriods[c.note - 12];
            if (c.note == kNoteOff) effect = 0xC, param = 0;
            if (c.volume >= 0 && effect == 0) effect = 0xC, param = c.volume;
            o.u8((c.sample & 0xf0) | (period >> 8));
            o.u8(period & 0xff);
            o.u8(((c.sample & 0x0f) << 4) | effect);
            o.u8(param);
        }
    }
    for (const Sample& smp : s.samples) {
        for (int v : smp.data) o.u8(to8(v) & 0xff);
        if (smp.data.size() % 2) o.u8(0);
    }
    return o.bytes;
}

std::vector<uint8_t> write_xm(const Song& s) {
    Out o;
    o.text("Extended Module: ", 17);
    o.text(s.title, 20);
    o.u8(0x1a);
    o.text("zorvex gen-tune", 20);
    o.le16(0x0104);
    o.le32(276);
    o.le16(int(s.orders.size()));
    o.le16(0);  // restart at the first order
    o.le16(s.channels);
    o.le16(int(s.patterns.size()));
    o.le16(int(s.samples.size()));  // one instrument per sample
    o.le16(1);                      // linear frequencies
    o.le16(s.speed);
    o.le16(s.bpm);
    for (int i = 0; i < 256; ++i) o.u8(i < int(s.orders.size()) ? s.orders[size_t(i)] : 0);
    for (const auto& p : s.patterns) {
        o.le32(9);
        o.u8(0);
        o.le16(kRows);
        const size_t size_at = o.bytes.size();
        o.le16(0);
        const size_t start = o.bytes.size();
        for (const Cell& c : p) {
            // Packed: a first byte with bit 7 says which of the five follow.
            const int note = c.note == kNoteOff ? 97 : c.note >= 0 ? c.note + 1 : 0;
            const int volume = c.volume >= 0 ? 0x10 + c.volume : 0;
            const int flags = 0x80 | (note ? 1 : 0) | (c.sample ? 2 : 0) | (volume ? 4 : 0) |
                              (c.effect || c.param ? 8 | 16 : 0);
            o.u8(flags);
            if (note) o.u8(note);
            if (c.sample) o.u8(c.sample);
            if (volume) o.u8(volume);
            if (c.effect || c.param) o.u8(c.effect), o.u8(c.param);
        }
        o.put16le(size_at, int(o.bytes.size() - start));
    }
    for (const Sample& smp : s.samples) {
        o.le32(263);
        o.text(smp.name, 22);
        o.u8(0);
        o.le16(1);
        o.le32(40);
        for (int i = 0; i < 96; ++i) o.u8(0);
        // The volume envelope: a quick rise, a hold while the key is down
        // (sustain at point 1), a fall after the note off. Sounds without
        // a loop need none.
        const bool held = smp.loop_length > 0;
        const int points[3][2] = {{0, 0}, {6, 64}, {60, 40}};
        for (int i = 0; i < 12; ++i) {
            o.le16(i < 3 && held ? points[i][0] : 0);
            o.le16(i < 3 && held ? points[i][1] : 0);
        }
        for (int i = 0; i < 12; ++i) o.le16(0), o.le16(0);
        o.u8(held ? 3 : 0);  // volume points
        o.u8(0);
        o.u8(1), o.u8(0), o.u8(0);  // sustain at point 1
        o.u8(0), o.u8(0), o.u8(0);
        o.u8(held ? 1 | 2 : 0);  // on, with sustain
        o.u8(0);
        o.u8(0), o.u8(0), o.u8(0), o.u8(0);
        o.le16(held ? 1200 : 0);  // the fade after the note off
        o.text("", 22);
        // The sample, 16 bits, delta coded.
        o.le32(uint32_t(smp.data.size() * 2));
        o.le32(uint32_t(smp.loop_start * 2));
        o.le32(uint32_t(smp.loop_length * 2));
        o.u8(smp.volume);
        o.u8(0);
        o.u8((smp.loop_length ? 1 : 0) | 0x10);
        o.u8(128);
        o.u8(smp.relative_note & 0xff);
        o.u8(0);
        o.text(smp.name, 22);
        int last = 0;
        for (int v : smp.data) {
            const int d = clamp16(v) - last;
            last = clamp16(v);
            o.le16(d & 0xffff);
        }
    }
    return o.bytes;
}

std::vector<uint8_t> write_s3m(const Song& s) {
    Out o;
    const int orders = int(s.orders.size() + 1) & ~1;  // an even count, 255 filling
    o.text(s.title, 28);
    o.u8(0x1a);
    o.u8(16);
    o.le16(0);
    o.le16(orders);
    o.le16(int(s.samples.size()));
    o.le16(int(s.patterns.size()));
    o.le16(0);
    o.le16(0x1320);
    o.le16(2);  // unsigned samples
    o.text("SCRM", 4);
    o.u8(64);
    o.u8(s.speed);
    o.u8(s.bpm);
    o.u8(0x80 | 48);  // stereo
    o.u8(0);
    o.u8(0);           // no panning table
    o.text("", 8);
    o.le16(0);
    for (int ch = 0; ch < 32; ++ch) o.u8(ch < s.channels ? (ch % 2 ? 8 + ch : ch) : 255);
    for (int i = 0; i < orders; ++i) o.u8(i < int(s.orders.size()) ? s.orders[size_t(i)] : 255);
    const size_t pointers = o.bytes.size();
    for (size_t i = 0; i < s.samples.size() + s.patterns.size(); ++i) o.le16(0);
    std::vector<size_t> sample_headers;
    for (size_t i = 0; i < s.samples.size(); ++i) {
        o.pad_to(16);
        o.put16le(pointers + 2 * i, int(o.bytes.size() / 16));
        sample_headers.push_back(o.bytes.size());
        const Sample& smp = s.samples[i];
        o.u8(1);
        o.text("", 12);
        o.u8(0), o.le16(0);  // where the data lies, filled in below
        o.le32(uint32_t(smp.data.size()));
        o.le32(uint32_t(smp.loop_start));
        o.le32(uint32_t(smp.loop_start + smp.loop_length));
        o.u8(smp.volume);
        o.u8(0);
        o.u8(0);
        o.u8(smp.loop_length ? 1 : 0);
        o.le32(8363);
        o.text("", 12);
        o.text(smp.name, 28);
        o.text("SCRS", 4);
    }
    for (size_t i = 0; i < s.patterns.size(); ++i) {
        o.pad_to(16);
        o.put16le(pointers + 2 * (s.samples.size() + i), int(o.bytes.size() / 16));
        const size_t start = o.bytes.size();
        o.le16(0);
        const auto& p = s.patterns[i];
        for (int row = 0; row < kRows; ++row) {
            for (int ch = 0; ch < s.channels; ++ch) {
                const Cell& c = p[size_t(row) * s.channels + ch];
                const bool note = c.note != kNoNote || c.sample;
                const bool volume = c.volume >= 0;
                const bool effect = c.effect || c.param;
                if (!note && !volume && !effect) continue;
                o.u8(ch | (note ? 32 : 0) | (volume ? 64 : 0) | (effect ? 128 : 0));
                if (note) {
                    o.u8(c.note == kNoteOff ? 254 : c.note >= 0 ? ((c.note / 12) << 4) | (c.note % 12) : 255);
                    o.u8(c.sample);
                }
                if (volume) o.u8(c.volume);
                if (effect) o.u8(c.effect), o.u8(c.param);
            }
            o.u8(0);
        }
        o.put16le(start, int(o.bytes.size() - start));
    }
    for (size_t i = 0; i < s.samples.size(); ++i) {
        o.pad_to(16);
        const size_t at = o.bytes.size() / 16;
        o.bytes[sample_headers[i] + 13] = uint8_t(at >> 16);
        o.put16le(sample_headers[i] + 14, int(at & 0xffff));
        for (int v : s.samples[i].data) o.u8((to8(v) + 128) & 0xff);
    }
    return o.bytes;
}

bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    f.close();
    if (!f) {
        std::fprintf(stderr, "gen-tune: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen-tune OUT_FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = write(dir + "/evening-grid.mod", write_mod(evening_grid()));
    ok = write(dir + "/star-drift.xm", write_xm(star_drift())) && ok;
    ok = write(dir + "/band-bounce.s3m", write_s3m(band_bounce())) && ok;
    return ok ? 0 : 1;
}
