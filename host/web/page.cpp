// The web page's host: the program on the stand-in PC in a browser tab,
// compiled to WebAssembly. The program yields to the browser at the
// retraces it shows (Asyncify), the page presents the latest due frame at
// each animation frame (or, paced by the display, every frame at one), keys
// come through the BIOS key table that the window uses too. The picture is
// scaled here, at the canvas's own device pixels, by the window's scaler. The picture and text blocks come from the page itself
// and are served to the PC as the file zorvex.exe, at the offsets they have
// in that file.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/bios_keys.h"
#include "host/exit_codes.h"
#include "host/look.h"
#include "host/run.h"
#include "host/scaler.h"
#include "host/screen.h"
#include "host/script.h"
#include "host/web/blocks.h"
#include "host/web/bridge.h"
#include "host/web/pace.h"
#include "host/web/shared_intro.h"
#include "host/web/url.h"
#include "host/web/video/export.h"
#include "content/container.h"
#include "content/title.h"
#include "intro/container.h"
#include "platform/cp437.h"
#include "platform/bios.h"
#include "platform/dos_file.h"
#include "platform/memory.h"
#include "platform/heap.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/vga.h"

// Every call across to the page's script is declared in bridge.h.

namespace host {
namespace {

constexpr uint8_t kSpaceScan = 0x39;

// Thrown when the address changed: the run ends, the show starts anew.
constexpr int kAddressChanged = -1;


class PageHost final : public pc::Host {
public:
    // `settings` stay as they are until the run ends.
    // `tune`: the intro carries one, whose samples the page renders at
    // every retrace from the first, heard or not, so that each falls in
    // its frame whenever the sound is turned on.
    void start(const PageSettings& settings, bool tune) {
        settings_ = &settings;
        tune_ = tune;
        keys_ = std::make_unique<KeyScript>(settings.keys);
        clock_.restart_at_next();
        waited_ = false;
        unseen_ = settings.start_at_picture && !settings.virtual_clock;
    }

    void retrace_start(uint32_t frame) override {
        if (web_address_changed()) throw pc::HostStop{kAddressChanged};
        if (video::wanted()) throw pc::HostStop{0};  // the video starts the show afresh
        keys_->deliver(frame);
        if (tune_) web_tune_frame(frame, pc::dac());
        if (unseen_) {
            // The DOS screen runs on unseen until the picture's mode is set.
            if (pc::video_mode() != kPictureMode) {
                if (frame % kVirtualYieldFrames == 0) web_yield();
                return;
            }
            unseen_ = false;
            clock_.restart_at_next();
        }
        if (settings_->virtual_clock) {
            if (frame >= web_virtual_target()) {
                show(frame);
                web_virtual_pause(frame);
            } else if (frame % kVirtualYieldFrames == 0) {
                web_yield();  // the page stays responsive in a long run
            }
            return;
        }
        if (settings_->pace_display) {
            // Every frame once, at the display's refresh.
            show(frame);
            web_animation_frame();
            return;
        }
        if (clock_.at_retrace(frame, web_now()) == PageClock::Step::RunOn) return;
        show(frame);
        do web_animation_frame();
        while (!clock_.next_due(frame, web_now()));
    }

    void wait_for_key() override {
        if (settings_->virtual_clock) {
            // As headless: on a virtual clock only the script brings keys.
            waited_ = true;
            throw pc::HostStop{kExitStopped};
        }
        // The screen goes on (the cursor blinks) until a key comes.
        uint32_t blink = pc::frame_number();
        PageClock clock;
        clock.restart(blink, web_now());
        while (pc::keys_waiting() == 0 && !pc::break_pending()) {
            if (video::wanted()) throw pc::HostStop{0};
            web_animation_frame();
            if (web_address_changed()) throw pc::HostStop{kAddressChanged};
            const double now = web_now();
            if (clock.next_due(blink, now)) {
                ++blink;
                if (now - clock.due(blink) > PageClock::kResyncFrames * PageClock::kPeriodMs) clock.restart(blink, now);
                show(blink);
            }
        }
        clock_.restart_at_next();
    }

    // A key of a person: through the BIOS key table into the PC, or the
    // page's own. Returns whether the browser should leave the key alone.
    bool key(const EmscriptenKeyboardEvent& e) {
        if (e.metaKey) return false;  // the system's and the browser's keys
        // Tab and Shift+Tab move the focus, so that a keyboard leaves the
        // show (in a frame of another page too) as it leaves any control.
        if (std::string_view(e.code) == "Tab" && !e.ctrlKey && !e.altKey) return false;
        uint8_t mods = uint8_t(web_lock_state());
        if (e.shiftKey) mods |= kModShift;
        if (e.ctrlKey) mods |= kModCtrl;
        if (e.altKey) mods |= kModAlt;
        const KeyPress press = classify_key(key_for_code(e.code), mods);
        switch (press.action) {
        case KeyAction::Store:
            if (!running_) return false;  // after the end the keys are the browser's again
            if (live_keys()) pc::key_push(press.character, press.scan);
            return true;
        case KeyAction::CtrlBreak:
            if (!running_) return false;
            if (live_keys() && !e.repeat) pc::key_ctrl_break();
            return true;
        case KeyAction::ToggleFullscreen:
            if (!e.repeat) web_toggle_fullscreen();
            return true;
        case KeyAction::Screenshot:  // F12 stays the browser's
        case KeyAction::None:
            return false;
        }
        return false;
    }

    // A click or a tap is a press of the space bar.
    void tap() {
        if (live_keys()) pc::key_push(' ', kSpaceScan);
    }

    void show(uint32_t frame) {
        take_snapshot(frame, snapshot_);
        have_snapshot_ = true;
        present();
        web_shown(frame);
    }

    // The canvas was resized or cleared: the current screen drawn anew.
    void redraw() {
        if (!have_snapshot_) return;
        content_ = {};
        screen_.forget();
        present();
    }

    // The current screen at its own size, in the canvas's byte order.
    const uint8_t* frame_rgba() {
        readout_.forget();
        readout_.take(snapshot_);
        return reinterpret_cast<const uint8_t*>(readout_.data());
    }
    const Snapshot& snapshot() const { return snapshot_; }

    bool waited() const { return waited_; }
    // Whether the program runs (keys of a person go to it).
    void set_running(bool running) { running_ = running; }

private:
    static constexpr uint32_t kVirtualYieldFrames = 500;
    static constexpr uint8_t kPictureMode = 0x13;

    void present() {
        if (settings_->look == PageLook::Smooth)
            present_native();
        else
            present_scaled();
    }

    // Scaled as in the window: the largest 4:3 rectangle of the canvas's
    // pixels, centred, black bars around it, only what changed sent.
    void present_scaled() {
        const ContentRect c = fit_content(web_canvas_width(), web_canvas_height(), 4, 3);
        const int sw = snapshot_.width, sh = snapshot_.height;
        if (c != content_ || sw != scaler_.source_width() || sh != scaler_.source_height()) {
            content_ = c;
            const Look look = settings_->look == PageLook::Vga ? Look::Vga : Look::Crisp;
            scaler_.configure(sw, sh, c.w, c.h, look, PixelOrder::Rgba);
            // Not filled: the first draw after configure writes every pixel.
            pixels_.reset(new uint32_t[size_t(c.w) * c.h]);
            web_placed(c.x, c.y, c.w, c.h, sw, sh);
            note_look(look, c.h);
        }
        if (!scaler_.draw(snapshot_, pixels_.get(), c.w * 4, changed_)) return;
        const auto* bytes = reinterpret_cast<const uint8_t*>(pixels_.get());
        for (const PixelRect& r : changed_) web_put(bytes, c.w, c.h, c.x, c.y, r.x, r.y, r.w, r.h);
    }

    // The scanlines need rows of their own: below that the crisp look
    // stands in, and the page says so once for each height.
    void note_look(Look look, int height) {
        const bool fits = look_for_height(look, height) == look;
        if (fits) {
            if (noted_height_) web_note("");
            noted_height_ = 0;
            return;
        }
        if (height == noted_height_) return;
        noted_height_ = height;
        web_note(("The VGA look needs a picture at least " + std::to_string(kVgaLookMinHeight) +
                  " pixels tall; at " + std::to_string(height) +
                  " the crisp look stands in (a larger window, or fullscreen).")
                     .c_str());
    }

    // The PC's own pixels for the browser to stretch: only the rows that
    // changed since the last frame shown (in the scroller the picture above
    // it stays).
    void present_native() {
        if (!screen_.take(snapshot_)) return;
        const ContentRect c = fit_content(web_canvas_width(), web_canvas_height(), 4, 3);
        web_show_native(reinterpret_cast<const uint8_t*>(screen_.data()), screen_.width(), screen_.height(),
                        screen_.first_changed_row(), screen_.end_changed_row(), c.x, c.y, c.w, c.h);
    }

    bool live_keys() const { return running_ && !settings_->virtual_clock; }

    bool running_ = false;
    const PageSettings* settings_ = nullptr;
    std::unique_ptr<KeyScript> keys_;
    PageClock clock_;
    Snapshot snapshot_;
    bool have_snapshot_ = false;
    ScreenPixels readout_{PixelOrder::Rgba};
    // The scaled picture, in the canvas's byte order.
    FrameScaler scaler_;
    ContentRect content_;
    std::unique_ptr<uint32_t[]> pixels_;
    std::vector<PixelRect> changed_;
    int noted_height_ = 0;
    // The PC's own pixels, for the smooth look.
    ScreenPixels screen_{PixelOrder::Rgba};
    bool waited_ = false;
    bool unseen_ = false;
    bool tune_ = false;
};

PageHost* g_host = nullptr;

EM_BOOL on_key(int, const EmscriptenKeyboardEvent* e, void*) { return g_host && g_host->key(*e); }

// The address's fragment, or none where it is longer than any the page
// reads (then `error` says so and it is not copied).
std::optional<std::string> page_hash(std::string& error) {
    const size_t length = size_t(web_hash_length());
    if (length > kMostAddressBytes + 1) {  // with its '#'
        error = address_too_long(length - 1);
        return std::nullopt;
    }
    std::string hash(length + 1, '\0');
    web_hash_copy(hash.data(), int(hash.size()));
    hash.resize(length);
    return hash;
}

// One part of the blocks element, at most `most` bytes of it.
std::optional<std::string> block_part(int part, size_t most) {
    const int length = web_block_part_length(part);
    if (length < 0) return std::nullopt;
    std::string text(std::min(size_t(length), most) + 1, '\0');
    text.resize(size_t(web_block_part_copy(part, text.data(), int(text.size()))));
    return text;
}

// The blocks of the page as the file zorvex.exe: zeros where the program
// image lies, then the text block and the picture at their offsets. An
// intro from the link (checked already) takes the place of the page's own;
// so does the page's own text where the browser decoded it, which spares
// the program reading it (a few milliseconds before the first frame).
// `tune` gets the intro's tune (empty for none), which the program's file
// keeps in its picture as every host's does.
bool serve_blocks(std::vector<uint8_t> link_intro, std::vector<uint8_t>& tune, std::string& error) {
    BlocksElement element;
    const int decoded = link_intro.empty() ? web_blocks_decode(int(kMostBlocksText)) : -1;
    if (decoded > 0) {
        link_intro.resize(size_t(decoded));
        web_blocks_take(link_intro.data());
    }
    const int text_bytes = decoded == -2 ? -2 : decoded > 0 ? 0 : web_block_part_length(0);
    element.present = text_bytes != -2;
    if (element.present) {
        element.text_bytes = size_t(std::max(text_bytes, 0));
        if (link_intro.empty() && element.text_bytes <= kMostBlocksText)
            element.text = block_part(0, kMostBlocksText).value_or("");
        element.text_offset = block_part(1, kMostAttributeBytes);
        element.picture_offset = block_part(2, kMostAttributeBytes);
        element.text_length = block_part(3, kMostAttributeBytes);
    }
    auto blocks = read_page_blocks(element, std::move(link_intro), size_t(TextLength), error);
    if (!blocks) return false;
    const std::span<const uint8_t> bytes(blocks->bytes);
    tune = bytes.size() > size_t(TextLength) ? container::PictureTune(bytes.subspan(size_t(TextLength)))
                                             : std::vector<uint8_t>();
    // Made at its full size at once, zeroed and copied in bulk (resized,
    // which the page's fast files link, not constructed at that size,
    // which fills a byte at a time here: host/web/web.cmake).
    std::vector<uint8_t> file;
    file.resize(size_t(blocks->text_offset) + blocks->bytes.size());
    std::memcpy(file.data() + blocks->text_offset, blocks->bytes.data(), blocks->bytes.size());
    pc::files_serve("zorvex.exe", std::move(file));
    UseContainerOffsets(blocks->text_offset, blocks->picture_offset);
    return true;
}

// The title of a link's intro (its blocks, checked already) as the packer
// names a page of it; empty for none, where the page keeps its own.
std::string link_title(const std::vector<uint8_t>& link_intro) {
    if (link_intro.empty()) return {};
    container::Slot slot;
    slot.text_length = TextLength;
    slot.text_lead = TextLead;
    slot.scramble_shift = ScrambleShift;
    const size_t block = std::min(link_intro.size(), size_t(TextLength));
    return content::IntroTitle(container::ReadText(std::span(link_intro).first(block), slot));
}

// A short link's intro, fetched once: "Play again", a video and the same
// address given anew take it from here.
struct SharedIntro {
    std::string id, key;
    std::vector<uint8_t> blocks;
};
SharedIntro g_shared;

}  // namespace
}  // namespace host

// A click or a tap that the page takes as a key (host/web/player/ui.js
// decides which do).
extern "C" EMSCRIPTEN_KEEPALIVE void zorvex_press() {
    if (host::g_host) host::g_host->tap();
}

// For tests: the characters of the text screen as UTF-8, a line end after
// each of its 25 rows.
extern "C" EMSCRIPTEN_KEEPALIVE const char* zorvex_screen_text() {
    static std::string text;
    text.clear();
    const uint8_t* cells = pc::text_memory();
    for (int row = 0; row < 25; ++row) {
        std::string line;
        for (int col = 0; col < 80; ++col) line += char(cells[2 * (row * 80 + col)]);
        text += pc::cp437_to_utf8(line) + '\n';
    }
    return text.c_str();
}

// The canvas changed size (or lost its pixels): the screen drawn anew.
extern "C" EMSCRIPTEN_KEEPALIVE void zorvex_redraw() {
    if (host::g_host) host::g_host->redraw();
}

// For tests: the screen last shown at its own size, RGBA, and that size
// (width << 16 | height).
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* zorvex_frame_rgba() {
    return host::g_host ? host::g_host->frame_rgba() : nullptr;
}
extern "C" EMSCRIPTEN_KEEPALIVE uint32_t zorvex_frame_size() {
    if (!host::g_host) return 0;
    const host::Snapshot& s = host::g_host->snapshot();
    return uint32_t(s.width) << 16 | uint32_t(s.height);
}

int main() {
    using namespace host;
    std::string error;
    static PageHost page;
    g_host = &page;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, on_key);
    // The last run's settings, kept while the page shows its end (a resize
    // draws the screen anew with them).
    PageSettings settings;
    for (;;) {
        auto hash = page_hash(error);
        auto asked = hash ? parse_page_settings(*hash, error) : std::nullopt;
        if (!asked) {
            web_title("");
            web_refuse(("The address asks for something this page cannot do: " + error).c_str());
            continue;
        }
        if (asked->shared) {
            // The page's one request, for a short link only: the intro
            // sealed at the share service, opened by the page with the
            // link's key and checked as a long link's intro is.
            const content::ShortLinkParts& link = *asked->shared;
            if (g_shared.id != link.id || g_shared.key != link.key) {
                g_shared = {};
                const int got = web_share_fetch(link.id.c_str(), link.key.c_str(), int(kMostSealedBytes));
                std::vector<uint8_t> blocks(size_t(std::max(got, 0)));
                if (got > 0) web_share_take(blocks.data());
                if (got >= 0 && !content::CheckLinkBlocks(blocks, size_t(TextLength), error)) {
                    web_title("");
                    web_refuse_shared(share_unplayable_line(error).c_str());
                    continue;
                }
                if (got < 0) {
                    web_title("");
                    web_refuse_shared(share_failure_line(got));
                    continue;
                }
                g_shared = {link.id, link.key, std::move(blocks)};
            }
            asked->intro = g_shared.blocks;
        }
        const std::string title = link_title(asked->intro);
        std::vector<uint8_t> tune;
        if (!serve_blocks(std::move(asked->intro), tune, error)) {
            web_title("");
            web_refuse(error.c_str());
            continue;
        }
        web_title(title.c_str());
        settings = std::move(*asked);
        web_tune(tune.data(), int(tune.size()));
        web_start(settings.virtual_clock, page_look_name(settings.look), page_pace_name(settings.pace_display),
                  settings.sound_on);
        page.start(settings, !tune.empty());
        page.set_running(true);
        const int code = run_program(page, settings.memory_kib * 1024);
        page.set_running(false);
        if (code == kAddressChanged) continue;
        if (video::wanted()) {
            video::run(settings);
            continue;
        }
        page.show(pc::frame_number());  // the final text screen
        web_ended(code, page.waited() ? "the program waited for a key that no scripted key brings" : "");
    }
}
