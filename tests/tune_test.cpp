// The tune on the show's clock: samples per retrace, the fade that follows
// the palette, the player fed in retrace-sized pieces, and the modules
// refused.
#include <gtest/gtest.h>

#include <xmp.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "built_container.h"
#include "content/tune.h"
#include "host/headless/headless.h"
#include "host/tune.h"
#include "platform/vga.h"

namespace {

std::vector<uint8_t> asset(const std::string& name) {
    std::ifstream f(std::string(ZORVEX_SOURCE_DIR) + "/assets/tunes/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

std::vector<uint8_t> fixture(const std::string& name) {
    std::ifstream f(std::string(ZORVEX_SOURCE_DIR) + "/tests/tunes/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// A Protracker module of one square-wave sample and one pattern whose first
// row plays it; `rows` sets further cells as {row, channel, effect, param}.
struct Effect {
    int row, channel, effect, param;
};
std::vector<uint8_t> tiny_mod(int song_length, std::initializer_list<Effect> rows = {}) {
    std::vector<uint8_t> m(1084, 0);
    const uint8_t header[8] = {0, 16, 0, 64, 0, 0, 0, 16};  // 32 bytes, volume 64, looped whole
    std::copy(header, header + 8, m.begin() + 20 + 22);
    for (int i = 1; i < 31; ++i) m[size_t(20 + 30 * i + 29)] = 1;  // empty samples: a loop of one word
    m[950] = uint8_t(song_length);
    m[951] = 127;
    std::copy_n("M.K.", 4, m.begin() + 1080);
    std::vector<uint8_t> pattern(64 * 4 * 4, 0);
    pattern[0] = 0x01, pattern[1] = 0xAC, pattern[2] = 0x10;  // C-2, sample 1
    for (const Effect& e : rows) {
        uint8_t* cell = &pattern[size_t((e.row * 4 + e.channel) * 4)];
        cell[2] = uint8_t((cell[2] & 0xf0) | e.effect);
        cell[3] = uint8_t(e.param);
    }
    m.insert(m.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < 32; ++i) m.push_back(i < 16 ? 0x60 : 0xA0);
    return m;
}

TEST(TuneClock, RetracesTakeTheirSamplesWithTheFractionCarriedOver) {
    // 1007 retraces last exactly 689664 samples at 48 kHz, and every one
    // brings 684 or 685 of them.
    uint64_t total = 0;
    for (uint32_t frame = 1; frame <= 1007; ++frame) {
        const uint32_t n = host::tune_samples_of_frame(frame);
        EXPECT_TRUE(n == 684 || n == 685) << frame;
        EXPECT_EQ(host::tune_samples_before(frame), total) << frame;
        total += n;
    }
    EXPECT_EQ(total, 689664u);
    // Frame N starts at the sample of its own time, (N - 1) / 70.0863 s, at
    // any length of show (here the last frame a script may name).
    const uint32_t far = 4000000000u;
    const double at = double(far - 1) / pc::kFrameHz * host::kTuneRateHz;
    EXPECT_LE(std::abs(double(host::tune_samples_before(far)) - at), 1.0);
}

// The DAC of the fade: every component above 1 one lower than before.
std::vector<uint8_t> faded(std::vector<uint8_t> dac) {
    for (uint8_t& v : dac)
        if (v > 1) --v;
    return dac;
}

TEST(FadeFollower, FollowsThePalettesFadeToSilence) {
    std::vector<uint8_t> dac(768);
    for (size_t i = 0; i < dac.size(); ++i) dac[i] = uint8_t(i % 41);  // brightest 40
    host::FadeFollower fade;
    EXPECT_EQ(fade.next(dac.data()), host::FadeFollower::kFull);
    EXPECT_EQ(fade.next(dac.data()), host::FadeFollower::kFull);  // the colours stand
    // 39 steps take the brightest from 40 to 1: the loudness falls by a
    // 39th a step, and stays at nothing.
    for (int step = 1; step <= 39; ++step) {
        dac = faded(dac);
        EXPECT_EQ(fade.next(dac.data()), uint32_t(uint64_t(39 - step) * 65536 / 39)) << step;
    }
    EXPECT_EQ(fade.next(dac.data()), 0u);
    dac = faded(dac);  // the fade's last frames change nothing more
    EXPECT_EQ(fade.next(dac.data()), 0u);
    // A new palette (the show starting again, another picture): full.
    dac.assign(768, 20);
    EXPECT_EQ(fade.next(dac.data()), host::FadeFollower::kFull);
}

TEST(FadeFollower, AnyOtherChangeOfThePaletteIsNoFade) {
    std::vector<uint8_t> dac(768, 30);
    host::FadeFollower fade;
    fade.next(dac.data());
    std::vector<uint8_t> brighter = dac;
    brighter[5] = 31;  // one entry up
    EXPECT_EQ(fade.next(brighter.data()), host::FadeFollower::kFull);
    std::vector<uint8_t> two_down = brighter;
    for (uint8_t& v : two_down) v = uint8_t(v - 2);  // two steps at once
    EXPECT_EQ(fade.next(two_down.data()), host::FadeFollower::kFull);
    std::vector<uint8_t> stepped = faded(two_down);
    EXPECT_LT(fade.next(stepped.data()), host::FadeFollower::kFull);
    stepped[0] = 0;  // a fade step with one entry dropped to black: a new palette
    EXPECT_EQ(fade.next(faded(stepped).data()), host::FadeFollower::kFull);
}

TEST(TunePlayer, RetracesInTurnAreTheTuneUnbroken) {
    // The player's own continuous rendering of a tune, against the same
    // tune taken retrace by retrace (684 or 685 samples, across its ticks
    // of 960 at 125 BPM): not one sample differs.
    for (const char* name : {"evening-grid.mod", "star-drift.xm", "band-bounce.s3m"}) {
        const std::vector<uint8_t> module = asset(name);
        std::string error;
        auto player = host::TunePlayer::load(module, error);
        ASSERT_TRUE(player) << name << ": " << error;
        const std::vector<uint8_t> dac(768, 63);
        std::vector<int16_t> pieces;
        for (uint32_t frame = 1; frame <= 700; ++frame) {
            auto s = player->frame(frame, dac.data());
            ASSERT_EQ(s.size(), 2u * host::tune_samples_of_frame(frame));
            pieces.insert(pieces.end(), s.begin(), s.end());
        }
        xmp_context c = xmp_create_context();
        ASSERT_EQ(xmp_load_module_from_memory(c, module.data(), long(module.size())), 0);
        ASSERT_EQ(xmp_start_player(c, 48000, 0), 0);
        xmp_set_player(c, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
        std::vector<int16_t> whole(pieces.size());
        ASSERT_EQ(xmp_play_buffer(c, whole.data(), int(whole.size() * 2), 0), 0);
        xmp_end_player(c);
        xmp_release_module(c);
        xmp_free_context(c);
        EXPECT_EQ(pieces, whole) << name;
        EXPECT_GT(*std::max_element(pieces.begin(), pieces.end()), 4000) << name << " is near silent";
    }
}

TEST(TunePlayer, TheFadeRampsWithinEachRetraceAndEndsSilent) {
    std::string error;
    auto player = host::TunePlayer::load(asset("star-drift.xm"), error);
    ASSERT_TRUE(player) << error;
    std::vector<uint8_t> dac(768, 3);  // brightest 3: a fade of two steps
    uint32_t frame = 1;
    for (; frame <= 100; ++frame) player->frame(frame, dac.data());
    // Loudness from full to half across the first step's 684 or 685
    // samples: the last sample at half, none above full.
    std::vector<int16_t> plain;
    {
        auto twin = host::TunePlayer::load(asset("star-drift.xm"), error);
        for (uint32_t f = 1; f <= 101; ++f) {
            auto s = twin->frame(f, dac.data());
            if (f == 101) plain.assign(s.begin(), s.end());
        }
    }
    dac = faded(dac);
    auto step = player->frame(frame++, dac.data());
    ASSERT_EQ(step.size(), plain.size());
    const size_t n = plain.size() / 2;
    EXPECT_EQ(step[2 * n - 1], int16_t(plain[2 * n - 1] / 2));
    for (size_t i = 0; i < step.size(); ++i) EXPECT_LE(std::abs(step[i]), std::abs(plain[i])) << i;
    dac = faded(dac);
    player->frame(frame++, dac.data());
    for (int k = 0; k < 5; ++k) {
        auto s = player->frame(frame++, dac.data());
        EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](int16_t v) { return v == 0; })) << k;
    }
}

TEST(TunePlayer, RefusesWhatItCannotPlayInOneLine) {
    std::vector<uint8_t> cut = asset("star-drift.xm");
    cut.resize(400);
    std::vector<uint8_t> big = asset("evening-grid.mod");
    big.resize(tune::kTuneMaxBytes + 1);
    std::vector<uint8_t> not_mod = tiny_mod(1);
    std::copy_n("ABCD", 4, not_mod.begin() + 1080);
    // Speed 31 at 32 BPM, the row played again and again by a pattern
    // delay: 128 orders of 64 rows take hours before the song comes back.
    std::vector<uint8_t> endless = tiny_mod(128, {{0, 1, 0xF, 31}, {0, 2, 0xF, 32}, {0, 3, 0xE, 0xEF}});
    std::vector<uint8_t> order_list(128, 0);
    const struct {
        std::vector<uint8_t> module;
        const char* line;
    } cases[] = {
        {{}, "the tune is empty"},
        {big, "the tune is 262145 bytes, more than 256 KiB"},
        {not_mod, "the tune is not a MOD, S3M, XM or IT module"},
        {cut, "the tune cannot be played as an XM module: it is damaged or cut short"},
        {tiny_mod(0), "the tune plays for no time (its song has no rows)"},
        {endless, "the tune's song does not come back within 30 minutes"},
        // Found by the fuzzer: an XM of no channels and no patterns whose
        // song starts at a tempo of 0, ticks of no length (a player fed
        // by its own buffering would spin on them for ever).
        {fixture("tempo-zero.xm"), "the tune is damaged: it starts at a tempo of 0 and a speed of 0"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(host::TunePlayer::load(c.module, error)) << c.line;
        EXPECT_EQ(error, c.line);
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    std::string error;
    auto fine = tune::CheckTune(tiny_mod(1), error);
    ASSERT_TRUE(fine) << error;
    EXPECT_EQ(fine->format, "MOD");
    EXPECT_EQ(fine->channels, 4);
    EXPECT_EQ(fine->length_ms, 7680u);  // 64 rows at speed 6, 125 BPM
}

// The tune a run plays: the file given, else the intro's own; an intro's
// tune that cannot be played is a note (the show plays on silent), a file
// given that cannot is an error.
TEST(ChooseTune, TheFileGivenElseTheIntrosOwn) {
    auto built = testing_support::UseBuiltContainer();
    ASSERT_TRUE(built);
    ClearContainerOffsets();
    const std::string dir = ::testing::TempDir() + "zorvex-choose-tune-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return dir + "/" + name;
    };
    std::string error;
    const std::vector<uint8_t> xm = asset("star-drift.xm");
    const std::string with = write("with.exe", *container::PutTune(built->file, xm, error));
    const std::string damaged = write("damaged.exe", *container::PutTune(built->file, fixture("tempo-zero.xm"), error));
    const std::string without = write("without.exe", built->file);
    const std::string module = write("tune.s3m", asset("band-bounce.s3m"));
    const std::string text = write("notes.txt", {'h', 'i'});

    host::TuneChoice c = host::choose_tune("", with);
    ASSERT_TRUE(c.player) << c.error << c.note;
    EXPECT_EQ(c.player->info().format, "XM");
    EXPECT_EQ(c.error + c.note, "");
    c = host::choose_tune(module, with);  // the file given wins
    ASSERT_TRUE(c.player);
    EXPECT_EQ(c.player->info().format, "S3M");
    c = host::choose_tune("", without);
    EXPECT_FALSE(c.player);
    EXPECT_EQ(c.error + c.note, "");
    c = host::choose_tune("", dir + "/missing.exe");  // the show says what it misses
    EXPECT_FALSE(c.player);
    EXPECT_EQ(c.error + c.note, "");
    c = host::choose_tune("", damaged);
    EXPECT_FALSE(c.player);
    EXPECT_EQ(c.error, "");
    EXPECT_EQ(c.note, "the intro's tune cannot be played (the tune is damaged: it starts at a tempo of 0 and a "
                      "speed of 0); the show plays on silent");
    c = host::choose_tune(text, with);
    EXPECT_FALSE(c.player);
    EXPECT_EQ(c.error, "cannot play " + text + ": the tune is not a MOD, S3M, XM or IT module");
    std::filesystem::remove_all(dir);
}

using TuneWithTheShow = testing_support::FromBuiltContainer;

TEST_F(TuneWithTheShow, PlaysEveryRetraceOfTheShowAndFadesWithIt) {
    std::string error;
    auto player = host::TunePlayer::load(asset("evening-grid.mod"), error);
    ASSERT_TRUE(player) << error;
    host::HeadlessOptions o;
    o.keys = {{400, ' ', 0x39, false}};
    o.tune = player.get();
    std::ostringstream err;
    const host::HeadlessResult r = host::run_headless(o, nullptr, err);
    EXPECT_EQ(r.exit_code, 0) << err.str();
    // Every frame's samples, none more: the show's last frame ends at the
    // sample of the time after it.
    EXPECT_EQ(r.audio.samples, host::tune_samples_before(r.frames + 1));
    // The fade took the tune down to nothing by the show's last retrace.
    EXPECT_EQ(player->gain(), 0u) << r.frames << " frames; " << err.str();
}

}  // namespace
