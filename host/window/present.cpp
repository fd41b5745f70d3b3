/*
 * Shows snapshots of the PC's screen in a window through one of two presenters, with prepare
 * working ahead and show putting the result on the screen. One scales on the CPU into the window's
 * surface and gathers the changed rectangles for show to send. The other uploads the snapshot to a
 * texture in prepare and leaves the scaling to the renderer in show. resized and exposed draw
 * nothing themselves; they leave state that the next prepare or show acts on. A renderer from
 * create_gpu_renderer must outlive the presenter built on it.
 */
#include "host/window/present.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "host/scaler.h"
#include "host/window/pace.h"
#include "host/window/sdl.h"

namespace host {
namespace {

// At 4:3 the source's own shape is ignored: 320 x 200 filling 640 x 480 comes out 2 times wider
// but 2.4 times taller.
ContentRect content_for(int w, int h, int source_w, int source_h, bool square_pixels) {
    return square_pixels ? fit_content(w, h, source_w, source_h) : fit_content(w, h, 4, 3);
}

// The window is borrowed and the surface belongs to SDL, so neither is freed here. pending_
// gathers rectangles over several prepares if need be, until show sends them.
class SurfacePresenter final : public Presenter {
public:
    SurfacePresenter(SDL_Window* window, bool square_pixels, Look look)
        : window_(window), square_(square_pixels), look_(look) {}

    void prepare(const Snapshot& screen) override {
        const int width = screen.width, height = screen.height;
        // SDL's surface is no longer valid once the window changes size, so resized drops the
        // pointer and it is fetched anew here. A new surface holds none of our picture, hence
        // clear_.
        if (!surface_) {
            surface_ = sdl.SDL_GetWindowSurface(window_);
            if (!surface_) throw std::runtime_error(std::string("no window surface: ") + sdl.SDL_GetError());
            clear_ = true;
        }
        const ContentRect c = content_for(surface_->w, surface_->h, width, height, square_);
        if (c != content_ || width != scaler_.source_width() || height != scaler_.source_height()) {
            content_ = c;
            scaler_.configure(width, height, c.w, c.h, look_);
            check_look(look_, c.h);
            clear_ = true;
        }
        const Uint32 format = surface_->format->format;
        // Both formats keep red, green and blue in the same bits as the scaler's 32-bit output, so
        // it can draw straight into the surface. Other formats go through buffer_ and a conversion
        // of the changed rectangles.
        const bool direct = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
        // Without the lock the pixels must not be touched. A clear that was due stays due, as
        // clear_ is reset only further down.
        if (SDL_MUSTLOCK(surface_) && sdl.SDL_LockSurface(surface_) != 0) return;
        if (clear_) {
            // Black bars around the picture, and the picture drawn whole.
            std::memset(surface_->pixels, 0, size_t(surface_->pitch) * surface_->h);
            // The memset also wiped rows the scaler counts as drawn; without this it could skip
            // them as unchanged and leave them black.
            scaler_.invalidate();
            send_all_ = true;
            clear_ = false;
        }
        // The picture's top left corner: with c.x at 80 and 4 bytes a pixel, 320 bytes into row
        // c.y. Rows lie pitch bytes apart, which can be more than the pixels take.
        uint8_t* origin = static_cast<uint8_t*>(surface_->pixels) + size_t(c.y) * surface_->pitch +
                          size_t(c.x) * surface_->format->BytesPerPixel;
        if (direct) {
            scaler_.draw(screen, reinterpret_cast<uint32_t*>(origin), surface_->pitch, changed_);
        } else {
            buffer_.resize(size_t(c.w) * c.h);
            scaler_.draw(screen, buffer_.data(), c.w * 4, changed_);
            for (const PixelRect& r : changed_)
                sdl.SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, buffer_.data() + size_t(r.y) * c.w + r.x,
                                  c.w * 4, format,
                                  origin + size_t(r.y) * surface_->pitch + size_t(r.x) * surface_->format->BytesPerPixel,
                                  surface_->pitch);
        }
        if (SDL_MUSTLOCK(surface_)) sdl.SDL_UnlockSurface(surface_);
        for (const PixelRect& r : changed_) pending_.push_back({c.x + r.x, c.y + r.y, r.w, r.h});
    }

    void show() override {
        if (!surface_) return;
        int rc = 0;
        // The full update covers the pending rectangles too, so they are dropped below without
        // being sent.
        if (send_all_) {
            rc = sdl.SDL_UpdateWindowSurface(window_);
            send_all_ = false;
        } else if (!pending_.empty()) {
            rc = sdl.SDL_UpdateWindowSurfaceRects(window_, pending_.data(), int(pending_.size()));
        }
        pending_.clear();
        if (rc != 0) resized();  // the surface went stale under us: start over
    }

    void resized() override {
        surface_ = nullptr;
        pending_.clear();
    }

    // The surface still holds the picture, so sending it again is enough.
    void exposed() override { send_all_ = true; }
    bool waits_for_refresh() const override { return false; }
    const char* name() const override { return "window surface"; }

private:
    SDL_Window* window_;
    bool square_;
    Look look_;
    SDL_Surface* surface_ = nullptr;
    ContentRect content_;
    FrameScaler scaler_;
    std::vector<PixelRect> changed_;
    std::vector<SDL_Rect> pending_;
    std::vector<uint32_t> buffer_;
    bool clear_ = true;
    bool send_all_ = true;
};

// The picture goes to the card at its own size; the card widens it by whole
// pixels without blending (nearest), then stretches that smoothly to the
// window: the same crisp look as our own scaler. The VGA look lays the
// scanlines over it: a column of the rows' brightness, multiplied in.
class GpuPresenter final : public Presenter {
public:
    GpuPresenter(SDL_Renderer* renderer, bool square_pixels, bool waits, Look look)
        : renderer_(renderer), square_(square_pixels), waits_(waits), look_(look) {}
    // SDL frees a renderer's textures along with it, so this must run before SDL_DestroyRenderer;
    // close_screen resets the presenter first. The renderer itself is left to the caller.
    ~GpuPresenter() override {
        if (source_) sdl.SDL_DestroyTexture(source_);
        if (middle_) sdl.SDL_DestroyTexture(middle_);
        if (scanlines_) sdl.SDL_DestroyTexture(scanlines_);
    }

    void prepare(const Snapshot& screen) override {
        const int width = screen.width, height = screen.height;
        if (!source_ || width != source_w_ || height != source_h_) {
            if (source_) sdl.SDL_DestroyTexture(source_);
            source_ = sdl.SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
            if (!source_) throw std::runtime_error(std::string("no texture: ") + sdl.SDL_GetError());
            sdl.SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
            source_w_ = width;
            source_h_ = height;
            // The new texture has no content yet, so what pixels_ remembers of the old one must
            // not count as already uploaded.
            pixels_.forget();
        }
        // With no upload needed dirty_ keeps its value, so a redraw asked for by resized or
        // exposed still happens.
        if (!pixels_.take(screen)) return;
        sdl.SDL_UpdateTexture(source_, nullptr, pixels_.data(), width * 4);
        dirty_ = true;
    }

    void show() override {
        // With nothing new there is no SDL_RenderPresent, so show returns without waiting even
        // when waits_for_refresh is true.
        if (!dirty_ || !source_) return;
        int ow = 0, oh = 0;
        sdl.SDL_GetRendererOutputSize(renderer_, &ow, &oh);
        const ContentRect c = content_for(ow, oh, source_w_, source_h_, square_);
        // The largest whole multiple that fits, at least 1: 320 x 200 into 1280 x 960 gives 1280 x
        // 800 (960 / 200 is 4), and the smooth stretch then only has to turn 800 rows into 960.
        const int mw = source_w_ * std::max(1, c.w / source_w_);
        const int mh = source_h_ * std::max(1, c.h / source_h_);
        if (!middle_ || mw != middle_w_ || mh != middle_h_) {
            if (middle_) sdl.SDL_DestroyTexture(middle_);
            middle_ = sdl.SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, mw, mh);
            if (!middle_) throw std::runtime_error(std::string("no texture: ") + sdl.SDL_GetError());
            sdl.SDL_SetTextureScaleMode(middle_, SDL_ScaleModeLinear);
            middle_w_ = mw;
            middle_h_ = mh;
        }
        // The whole-pixel widening goes into middle_. The target must be the window again before
        // the clear, which would otherwise wipe what was just drawn.
        sdl.SDL_SetRenderTarget(renderer_, middle_);
        sdl.SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
        sdl.SDL_SetRenderTarget(renderer_, nullptr);
        sdl.SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        sdl.SDL_RenderClear(renderer_);
        const SDL_Rect to{c.x, c.y, c.w, c.h};
        sdl.SDL_RenderCopy(renderer_, middle_, nullptr, &to);
        check_look(look_, c.h);
        if (look_for_height(look_, c.h) == Look::Vga) {
            if (!scanlines_ || scanlines_h_ != c.h || scanlines_source_h_ != source_h_) make_scanlines(c.h);
            if (scanlines_) sdl.SDL_RenderCopy(renderer_, scanlines_, nullptr, &to);
        }
        sdl.SDL_RenderPresent(renderer_);
        dirty_ = false;
    }

    void resized() override { dirty_ = true; }
    void exposed() override { dirty_ = true; }
    bool waits_for_refresh() const override { return waits_; }
    const char* name() const override { return "hardware renderer"; }

private:
    // One texel per row: the brightness the scanlines give it.
    void make_scanlines(int rows) {
        if (scanlines_) sdl.SDL_DestroyTexture(scanlines_);
        scanlines_ = sdl.SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 1, rows);
        scanlines_h_ = rows;
        scanlines_source_h_ = source_h_;
        if (!scanlines_) return;
        std::vector<uint32_t> column(static_cast<size_t>(rows));
        const std::vector<RowTap> taps = row_taps(source_h_, rows, Look::Vga);
        for (int i = 0; i < rows; ++i) {
            // The weights are in 256ths: a sum of 256 gives 255, which leaves the row as it is,
            // and 128 gives 127, about half. The cap keeps a larger sum from spilling into the
            // next colour's byte.
            const uint32_t v = std::min<uint32_t>(255, uint32_t(taps[size_t(i)].wa + taps[size_t(i)].wb) * 255 / 256);
            column[size_t(i)] = 0xFF000000u | v << 16 | v << 8 | v;
        }
        sdl.SDL_UpdateTexture(scanlines_, nullptr, column.data(), 4);
        sdl.SDL_SetTextureBlendMode(scanlines_, SDL_BLENDMODE_MOD);
        sdl.SDL_SetTextureScaleMode(scanlines_, SDL_ScaleModeNearest);
    }

    SDL_Renderer* renderer_;
    bool square_;
    bool waits_;
    Look look_;
    ScreenPixels pixels_;  // the screen as the texture holds it
    SDL_Texture* scanlines_ = nullptr;
    int scanlines_h_ = 0, scanlines_source_h_ = 0;
    SDL_Texture* source_ = nullptr;
    SDL_Texture* middle_ = nullptr;
    int source_w_ = 0, source_h_ = 0, middle_w_ = 0, middle_h_ = 0;
    bool dirty_ = true;
};

// Looks for known software drivers in the name OpenGL gives its renderer. It needs that renderer's
// context to be current, so it is asked right after creation; with no context the answer is false.
bool software_gl() {
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    if (!sdl.SDL_GL_GetCurrentContext()) return false;
    auto get = reinterpret_cast<GetString>(sdl.SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* text = get ? get(kGlRenderer) : nullptr;
    if (!text) return true;  // cannot tell: do not trust it
    const std::string name(reinterpret_cast<const char*>(text));
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software", "SWR", "lavapipe"})
        if (name.find(soft) != std::string::npos) return true;
    return false;
}

}  // namespace

std::unique_ptr<Presenter> make_surface_presenter(SDL_Window* window, bool square_pixels, Look look) {
    return std::make_unique<SurfacePresenter>(window, square_pixels, look);
}

std::unique_ptr<Presenter> make_gpu_presenter(SDL_Renderer* renderer, bool square_pixels, bool waits_for_refresh,
                                              Look look) {
    return std::make_unique<GpuPresenter>(renderer, square_pixels, waits_for_refresh, look);
}

// The caller owns the renderer returned. A refused one is destroyed here, but the window stays the
// caller's to reuse or destroy.
SDL_Renderer* create_gpu_renderer(SDL_Window* window, bool vsync, bool accept_software, std::string& why) {
    Uint32 flags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
    if (vsync) flags |= SDL_RENDERER_PRESENTVSYNC;
    SDL_Renderer* renderer = sdl.SDL_CreateRenderer(window, -1, flags);
    if (!renderer) {
        why = sdl.SDL_GetError();
        return nullptr;
    }
    SDL_RendererInfo info{};
    sdl.SDL_GetRendererInfo(renderer, &info);
    const std::string name = info.name ? info.name : "";
    // SDL's own software renderer is refused even with accept_software, which only lets through
    // OpenGL that draws in software. The prefix test below takes in opengl, opengles and opengles2
    // alike.
    if (name == "software" || !(info.flags & SDL_RENDERER_TARGETTEXTURE)) {
        why = "the renderer (" + name + ") has no hardware or no render targets";
    } else if (!accept_software && name.rfind("opengl", 0) == 0 && software_gl()) {
        why = "OpenGL renders in software here";
    } else {
        return renderer;
    }
    sdl.SDL_DestroyRenderer(renderer);
    return nullptr;
}

}  // namespace host
