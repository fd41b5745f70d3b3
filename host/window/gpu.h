// Whether the window draws with the graphics card: as --present or
// ZORVEX_PRESENT ask, else only where a card may be there. Without one,
// probing for a renderer would only load OpenGL in software (tens of
// megabytes, a thread a core, a shader cache in the home folder).
#pragma once
#include <optional>
#include <string>

#include "host/options.h"

namespace host {

struct Presentation {
    Present how = Present::Software;  // Gpu or Software
    // Asked for by name: a renderer that draws in software will do, and
    // when there is none the window says so.
    bool gpu_forced = false;
};

// `asked` is --present; `env` the value of ZORVEX_PRESENT (auto, gpu,
// software, or surface for software), read only when --present leaves it
// open; `card_there` is asked only when both do. Nothing, with the reason
// in `error`, when ZORVEX_PRESENT holds anything else.
std::optional<Presentation> choose_presentation(Present asked, const char* env, bool (*card_there)(),
                                                std::string& error);

// A DRM render node in `dri_folder`, and neither LIBGL_ALWAYS_SOFTWARE nor
// GALLIUM_DRIVER (their values, or null) asking OpenGL for software.
bool graphics_card_may_exist(const char* libgl_always_software, const char* gallium_driver,
                             const std::string& dri_folder);
// The same for this process's environment and /dev/dri.
bool graphics_card_may_exist();

}  // namespace host
