/*
 * Opens SDL2 at run time and fills the global table of its functions, which must succeed before
 * any call through that table.
 */
#include "host/window/sdl.h"

#include <dlfcn.h>

namespace host {

SdlApi sdl;

bool load_sdl(std::string& why) {
    static void* library = nullptr;
    if (library) return true;
    void* lib = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* e = ::dlerror();
        why = e ? e : "libSDL2-2.0.so.0 cannot be loaded";
        return false;
    }
    // Filled aside and copied only when complete, so a missing function leaves the global table
    // untouched.
    SdlApi api;
#define ZORVEX_SDL_LOAD(name)                                                      \
    api.name = reinterpret_cast<decltype(api.name)>(::dlsym(lib, #name));          \
    if (!api.name) {                                                               \
        why = "the SDL2 library has no " #name " (SDL 2.0.16 or later is needed)"; \
        ::dlclose(lib);                                                            \
        return false;                                                              \
    }
    ZORVEX_SDL_FUNCTIONS(ZORVEX_SDL_LOAD)
#undef ZORVEX_SDL_LOAD
    sdl = api;
    // Set only on success: a failed load can be tried again, and a loaded library is never closed.
    library = lib;
    return true;
}

}  // namespace host
