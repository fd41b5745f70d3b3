// SDL2, loaded only when a window opens: the headless host and the recorder
// never load it or the libraries it needs (audio, Wayland, D-Bus, ...).
// The window calls SDL through this table, e.g. sdl.SDL_Init(SDL_INIT_VIDEO).
#pragma once
#include <SDL.h>

#include <string>

namespace host {

#define ZORVEX_SDL_FUNCTIONS(X)                                                                     \
    X(SDL_Init) X(SDL_Quit) X(SDL_GetError) X(SDL_SetHint) X(SDL_GetCurrentVideoDriver)            \
    X(SDL_GetDisplayUsableBounds) X(SDL_GetWindowDisplayIndex) X(SDL_GetCurrentDisplayMode)        \
    X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_ShowWindow) X(SDL_SetWindowMinimumSize)         \
    X(SDL_SetWindowFullscreen) X(SDL_ShowCursor) X(SDL_StopTextInput)       \
    X(SDL_DisableScreenSaver) X(SDL_EnableScreenSaver)                           \
    X(SDL_PumpEvents) X(SDL_PeepEvents) X(SDL_WaitEventTimeout)                                                       \
    X(SDL_GetWindowSurface) X(SDL_UpdateWindowSurface) X(SDL_UpdateWindowSurfaceRects)             \
    X(SDL_LockSurface) X(SDL_UnlockSurface) X(SDL_ConvertPixels)                                   \
    X(SDL_CreateRenderer) X(SDL_DestroyRenderer) X(SDL_GetRendererInfo) X(SDL_GetRendererOutputSize) \
    X(SDL_CreateTexture) X(SDL_DestroyTexture) X(SDL_UpdateTexture) X(SDL_SetTextureScaleMode)     \
    X(SDL_SetTextureBlendMode) X(SDL_SetRenderTarget) X(SDL_RenderCopy) X(SDL_RenderClear)         \
    X(SDL_SetRenderDrawColor) X(SDL_RenderPresent) X(SDL_GL_GetCurrentContext) X(SDL_GL_GetProcAddress)  \
    X(SDL_LogSetOutputFunction)                                                                   \
    X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_OpenAudioDevice) X(SDL_CloseAudioDevice)      \
    X(SDL_PauseAudioDevice) X(SDL_QueueAudio) X(SDL_GetQueuedAudioSize) X(SDL_ClearQueuedAudio)

struct SdlApi {
#define ZORVEX_SDL_MEMBER(name) decltype(&::name) name = nullptr;
    ZORVEX_SDL_FUNCTIONS(ZORVEX_SDL_MEMBER)
#undef ZORVEX_SDL_MEMBER
};

// Filled by load_sdl.
extern SdlApi sdl;

// Loads the SDL2 library and every function of the table; false with the
// reason in `why` when it is not there.
bool load_sdl(std::string& why);

}  // namespace host
