#include "host/window/present.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "host/scaler.h"
#include "host/window/pace.h"

namespace host {
namespace {

ContentRect content_for(int w, int h, int source_w, int source_h, bool square_pixels) {
    return square_pixels ? fit_content(w, h, source_w, source_h) : fit_content(w, h, 4, 3);
}

bool same(const ContentRect& a, const ContentRect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

class SurfacePresenter final : public Presenter {
public:
    SurfacePresenter(SDL_Window* window, bool square_pixels) : window_(window), square_(square_pixels) {}

    void prepare(const uint32_t* src, int width, int height) override {
        if (!surface_) {
            surface_ = SDL_GetWindowSurface(window_);
            if (!surface_) throw std::runtime_error(std::string("no window surface: ") + SDL_GetError());
            clear_ = true;
        }
        const ContentRect c = content_for(surface_->w, surface_->h, width, height, square_);
        if (!same(c, content_) || width != scaler_.source_width() || height != scaler_.source_height()) {
            content_ = c;
            scaler_.configure(width, height, c.w, c.h);
            clear_ = true;
        }
        const Uint32 format = surface_->format->format;
        const bool direct = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
        if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return;
        if (clear_) {
            // Black bars around the picture, and the picture drawn whole.
            std::memset(surface_->pixels, 0, size_t(surface_->pitch) * surface_->h);
            scaler_.invalidate();
            send_all_ = true;
            clear_ = false;
        }
        uint8_t* origin = static_cast<uint8_t*>(surface_->pixels) + size_t(c.y) * surface_->pitch +
                          size_t(c.x) * surface_->format->BytesPerPixel;
        if (direct) {
            scaler_.draw(src, reinterpret_cast<uint32_t*>(origin), surface_->pitch, changed_);
        } else {
            buffer_.resize(size_t(c.w) * c.h);
            scaler_.draw(src, buffer_.data(), c.w * 4, changed_);
            for (const PixelRect& r : changed_)
                SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, buffer_.data() + size_t(r.y) * c.w + r.x,
                                  c.w * 4, format,
                                  origin + size_t(r.y) * surface_->pitch + size_t(r.x) * surface_->format->BytesPerPixel,
                                  surface_->pitch);
        }
        if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
        for (const PixelRect& r : changed_) pending_.push_back({c.x + r.x, c.y + r.y, r.w, r.h});
    }

    void show() override {
        if (!surface_) return;
        int rc = 0;
        if (send_all_) {
            rc = SDL_UpdateWindowSurface(window_);
            send_all_ = false;
        } else if (!pending_.empty()) {
            rc = SDL_UpdateWindowSurfaceRects(window_, pending_.data(), int(pending_.size()));
        }
        pending_.clear();
        if (rc != 0) resized();  // the surface went stale under us: start over
    }

    void resized() override {
        surface_ = nullptr;
        pending_.clear();
    }

    void exposed() override { send_all_ = true; }
    bool waits_for_refresh() const override { return false; }
    const char* name() const override { return "window surface"; }

private:
    SDL_Window* window_;
    bool square_;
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
// window: the same crisp look as our own scaler.
class GpuPresenter final : public Presenter {
public:
    GpuPresenter(SDL_Renderer* renderer, bool square_pixels, bool waits)
        : renderer_(renderer), square_(square_pixels), waits_(waits) {}
    ~GpuPresenter() override {
        if (source_) SDL_DestroyTexture(source_);
        if (middle_) SDL_DestroyTexture(middle_);
    }

    void prepare(const uint32_t* src, int width, int height) override {
        const size_t words = size_t(width) * height;
        if (!source_ || width != source_w_ || height != source_h_) {
            if (source_) SDL_DestroyTexture(source_);
            source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
            if (!source_) throw std::runtime_error(std::string("no texture: ") + SDL_GetError());
            SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
            source_w_ = width;
            source_h_ = height;
            previous_.clear();
        }
        if (previous_.size() == words && std::memcmp(previous_.data(), src, words * 4) == 0) return;
        previous_.assign(src, src + words);
        SDL_UpdateTexture(source_, nullptr, src, width * 4);
        dirty_ = true;
    }

    void show() override {
        if (!dirty_ || !source_) return;
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(renderer_, &ow, &oh);
        const ContentRect c = content_for(ow, oh, source_w_, source_h_, square_);
        const int mw = source_w_ * std::max(1, c.w / source_w_);
        const int mh = source_h_ * std::max(1, c.h / source_h_);
        if (!middle_ || mw != middle_w_ || mh != middle_h_) {
            if (middle_) SDL_DestroyTexture(middle_);
            middle_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, mw, mh);
            if (!middle_) throw std::runtime_error(std::string("no texture: ") + SDL_GetError());
            SDL_SetTextureScaleMode(middle_, SDL_ScaleModeLinear);
            middle_w_ = mw;
            middle_h_ = mh;
        }
        SDL_SetRenderTarget(renderer_, middle_);
        SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        const SDL_Rect to{c.x, c.y, c.w, c.h};
        SDL_RenderCopy(renderer_, middle_, nullptr, &to);
        SDL_RenderPresent(renderer_);
        dirty_ = false;
    }

    void resized() override { dirty_ = true; }
    void exposed() override { dirty_ = true; }
    bool waits_for_refresh() const override { return waits_; }
    const char* name() const override { return "hardware renderer"; }

private:
    SDL_Renderer* renderer_;
    bool square_;
    bool waits_;
    SDL_Texture* source_ = nullptr;
    SDL_Texture* middle_ = nullptr;
    int source_w_ = 0, source_h_ = 0, middle_w_ = 0, middle_h_ = 0;
    std::vector<uint32_t> previous_;
    bool dirty_ = true;
};

bool software_gl() {
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    if (!SDL_GL_GetCurrentContext()) return false;
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* text = get ? get(kGlRenderer) : nullptr;
    if (!text) return true;  // cannot tell: do not trust it
    const std::string name(reinterpret_cast<const char*>(text));
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software", "SWR", "lavapipe"})
        if (name.find(soft) != std::string::npos) return true;
    return false;
}

}  // namespace

std::unique_ptr<Presenter> make_surface_presenter(SDL_Window* window, bool square_pixels) {
    return std::make_unique<SurfacePresenter>(window, square_pixels);
}

std::unique_ptr<Presenter> make_gpu_presenter(SDL_Renderer* renderer, bool square_pixels, bool waits_for_refresh) {
    return std::make_unique<GpuPresenter>(renderer, square_pixels, waits_for_refresh);
}

SDL_Renderer* create_gpu_renderer(SDL_Window* window, bool vsync, bool accept_software, std::string& why) {
    Uint32 flags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
    if (vsync) flags |= SDL_RENDERER_PRESENTVSYNC;
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, flags);
    if (!renderer) {
        why = SDL_GetError();
        return nullptr;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    const std::string name = info.name ? info.name : "";
    if (name == "software" || !(info.flags & SDL_RENDERER_TARGETTEXTURE)) {
        why = "the renderer (" + name + ") has no hardware or no render targets";
    } else if (!accept_software && name.rfind("opengl", 0) == 0 && software_gl()) {
        why = "OpenGL renders in software here";
    } else {
        return renderer;
    }
    SDL_DestroyRenderer(renderer);
    return nullptr;
}

}  // namespace host
