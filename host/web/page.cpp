// The web page's host: the program on the stand-in PC in a browser tab,
// compiled to WebAssembly. The program yields to the browser at the
// retraces it shows (Asyncify), the page presents the latest due frame at
// each animation frame, keys come through the BIOS key table that the
// window uses too. The picture and text blocks come from the page itself
// and are served to the PC as the file zorvex.exe, at the offsets they have
// in that file.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/bios_keys.h"
#include "host/exit_codes.h"
#include "host/run.h"
#include "host/screen.h"
#include "host/script.h"
#include "host/web/pace.h"
#include "host/web/url.h"
#include "intro/container.h"
#include "platform/cp437.h"
#include "platform/bios.h"
#include "platform/dos_file.h"
#include "platform/memory.h"
#include "platform/heap.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/vga.h"

// The page side (host/web/page.js) keeps the canvas, the end line and the
// test interface; these are the calls across.
EM_JS(double, web_now, (), { return performance.now(); });
EM_ASYNC_JS(void, web_animation_frame, (), { await Module.zorvexAnimationFrame(); });
EM_ASYNC_JS(void, web_yield, (), { await Module.zorvexYield(); });
EM_JS(void, web_show, (const uint8_t* rgba, int width, int height, int first_row, int end_row, uint32_t frame),
      { Module.zorvexShow(rgba, width, height, first_row, end_row, frame); });
EM_JS(uint32_t, web_virtual_target, (), { return Module.zorvexTarget(); });
EM_ASYNC_JS(void, web_virtual_pause, (uint32_t frame), { await Module.zorvexPause(frame); });
EM_ASYNC_JS(void, web_ended, (int code, const char* note), { await Module.zorvexEnded(code, UTF8ToString(note)); });
EM_JS(void, web_refuse, (const char* why), { Module.zorvexRefuse(UTF8ToString(why)); });
EM_JS(void, web_toggle_fullscreen, (), { Module.zorvexToggleFullscreen(); });
EM_JS(int, web_lock_state, (), { return Module.zorvexLocks | 0; });
EM_JS(void, web_set_virtual, (int on), { Module.zorvexSetVirtual(!!on); });
EM_JS(int, web_hash_length, (), { return lengthBytesUTF8(Module.zorvexHash()); });
EM_JS(void, web_hash_copy, (char* to, int size), { stringToUTF8(Module.zorvexHash(), to, size); });
EM_JS(int, web_blocks_length, (), { return Module.zorvexBlocks().bytes.length; });
EM_JS(int, web_blocks_copy, (uint8_t* to, int32_t* offsets), {
    const b = Module.zorvexBlocks();
    HEAPU8.set(b.bytes, to);
    HEAP32[offsets >> 2] = b.textOffset;
    HEAP32[(offsets >> 2) + 1] = b.pictureOffset;
    HEAP32[(offsets >> 2) + 2] = b.textLength;
    return b.bytes.length;
});

namespace host {
namespace {

constexpr uint8_t kSpaceScan = 0x39;

class PageHost final : public pc::Host {
public:
    explicit PageHost(const PageSettings& settings) : settings_(settings) {}

    void start() {
        keys_ = std::make_unique<KeyScript>(settings_.keys);
        clock_.restart_at_next();
        waited_ = false;
        unseen_ = settings_.start_at_picture && !settings_.virtual_clock;
    }

    void retrace_start(uint32_t frame) override {
        keys_->deliver(frame);
        if (unseen_) {
            // The DOS screen runs on unseen until the picture's mode is set.
            if (pc::video_mode() != kPictureMode) {
                if (frame % kVirtualYieldFrames == 0) web_yield();
                return;
            }
            unseen_ = false;
            clock_.restart_at_next();
        }
        if (settings_.virtual_clock) {
            if (frame >= web_virtual_target()) {
                show(frame);
                web_virtual_pause(frame);
            } else if (frame % kVirtualYieldFrames == 0) {
                web_yield();  // the page stays responsive in a long run
            }
            return;
        }
        if (clock_.at_retrace(frame, web_now()) == PageClock::Step::RunOn) return;
        show(frame);
        do web_animation_frame();
        while (!clock_.next_due(frame, web_now()));
    }

    void wait_for_key() override {
        if (settings_.virtual_clock) {
            // As headless: on a virtual clock only the script brings keys.
            waited_ = true;
            throw pc::HostStop{kExitStopped};
        }
        // The screen goes on (the cursor blinks) until a key comes.
        uint32_t blink = pc::frame_number();
        PageClock clock;
        clock.restart(blink, web_now());
        while (pc::keys_waiting() == 0 && !pc::break_pending()) {
            web_animation_frame();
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

    // A tap on a touch screen is a press of the space bar.
    void tap() {
        if (live_keys()) pc::key_push(' ', kSpaceScan);
    }

    void show(uint32_t frame) {
        take_snapshot(frame, snapshot_);
        const size_t n = size_t(snapshot_.width) * snapshot_.height;
        const bool same_size = rgba_.size() == n * 4 && shown_width_ == snapshot_.width;
        previous_.swap(rgba_);
        rgba_.resize(n * 4);
        uint8_t* out = rgba_.data();
        const uint8_t* in = snapshot_.pixels.data();
        if (snapshot_.graphics) {
            for (size_t i = 0; i < n; ++i, out += 4) {
                const uint8_t* c = snapshot_.palette + 3 * in[i];
                out[0] = c[0], out[1] = c[1], out[2] = c[2], out[3] = 255;
            }
        } else {
            for (size_t i = 0; i < n; ++i, out += 4, in += 3) out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 255;
        }
        // Only the rows that changed since the last frame shown go to the
        // canvas (in the scroller the picture above it stays).
        const size_t row = size_t(snapshot_.width) * 4;
        int first = 0, end = snapshot_.height;
        if (same_size) {
            while (first < end && std::memcmp(&rgba_[first * row], &previous_[first * row], row) == 0) ++first;
            while (end > first && std::memcmp(&rgba_[(end - 1) * row], &previous_[(end - 1) * row], row) == 0) --end;
        }
        shown_width_ = snapshot_.width;
        web_show(rgba_.data(), snapshot_.width, snapshot_.height, first, end, frame);
    }

    bool waited() const { return waited_; }
    // Whether the program runs (keys of a person go to it).
    void set_running(bool running) { running_ = running; }

private:
    static constexpr uint32_t kVirtualYieldFrames = 500;
    static constexpr uint8_t kPictureMode = 0x13;

    bool live_keys() const { return running_ && !settings_.virtual_clock; }

    bool running_ = false;
    const PageSettings& settings_;
    std::unique_ptr<KeyScript> keys_;
    PageClock clock_;
    Snapshot snapshot_;
    std::vector<uint8_t> rgba_, previous_;
    int shown_width_ = 0;
    bool waited_ = false;
    bool unseen_ = false;
};

PageHost* g_host = nullptr;

EM_BOOL on_key(int, const EmscriptenKeyboardEvent* e, void*) { return g_host && g_host->key(*e); }

EM_BOOL on_touch(int, const EmscriptenTouchEvent*, void*) {
    if (g_host) g_host->tap();
    return true;  // no mouse events after it: a double tap is no double click
}

EM_BOOL on_double_click(int, const EmscriptenMouseEvent*, void*) {
    web_toggle_fullscreen();
    return true;
}

std::string page_hash() {
    std::string hash(size_t(web_hash_length()) + 1, '\0');
    web_hash_copy(hash.data(), int(hash.size()));
    hash.resize(hash.size() - 1);
    return hash;
}

// The blocks of the page as the file zorvex.exe: zeros where the program
// image lies, then the text block and the picture at their offsets. An
// intro from the link (checked already) takes the place of the page's own.
bool serve_blocks(std::vector<uint8_t> link_intro, std::string& error) {
    std::vector<uint8_t> blocks(static_cast<size_t>(web_blocks_length()));
    int32_t offsets[3] = {};
    web_blocks_copy(blocks.data(), offsets);
    if (!link_intro.empty()) blocks = std::move(link_intro);
    const int32_t text_offset = offsets[0], picture_offset = offsets[1], text_length = offsets[2];
    if (text_length != TextLength || picture_offset != text_offset + text_length || text_offset < 2 ||
        blocks.size() < size_t(text_length)) {
        error = "this page's blocks do not fit its program (made by another version of zorvex-pack?)";
        return false;
    }
    std::vector<uint8_t> file(size_t(text_offset), 0);
    file.insert(file.end(), blocks.begin(), blocks.end());
    pc::files_serve("zorvex.exe", std::move(file));
    UseContainerOffsets(text_offset, picture_offset);
    return true;
}

}  // namespace
}  // namespace host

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

int main() {
    using namespace host;
    std::string error;
    const auto settings = parse_page_settings(page_hash(), error);
    if (!settings) {
        web_refuse(("The address asks for something this page cannot do: " + error).c_str());
        return 0;
    }
    if (!serve_blocks(settings->intro, error)) {
        web_refuse(error.c_str());
        return 0;
    }
    web_set_virtual(settings->virtual_clock);
    static PageHost page(*settings);
    g_host = &page;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, on_key);
    emscripten_set_touchstart_callback("#screen", nullptr, true, on_touch);
    emscripten_set_dblclick_callback("#screen", nullptr, true, on_double_click);
    for (;;) {
        page.start();
        page.set_running(true);
        const int code = run_program(page, settings->memory_kib * 1024);
        page.set_running(false);
        page.show(pc::frame_number());  // the final text screen
        web_ended(code, page.waited() ? "the program waited for a key that no scripted key brings" : "");
    }
}
