/*
 * Decides whether frames are presented through the GPU or in software. An explicit request wins,
 * then the environment's word, and only if both leave it at Auto is the machine probed for a card.
 */
#include "host/window/gpu.h"

#include <dirent.h>

#include <cstdlib>
#include <cstring>

namespace host {

std::optional<Presentation> choose_presentation(Present asked, const char* env, bool (*card_there)(),
                                                std::string& error) {
    Present how = asked;
    // The variable is not even read when the caller named a way, so a bad value there is refused
    // only under Auto.
    if (how == Present::Auto && env && *env) {
        const std::string want = env;
        if (want == "gpu") {
            how = Present::Gpu;
        } else if (want == "software" || want == "surface") {
            how = Present::Software;
        } else if (want != "auto") {
            error = "ZORVEX_PRESENT wants auto, gpu or software, not '" + want + "'";
            return std::nullopt;
        }
    }
    Presentation p;
    p.gpu_forced = how == Present::Gpu;  // by name, not found by looking
    // `card_there` is called only while `how` is still Auto.
    p.how = how != Present::Auto ? how : card_there() ? Present::Gpu : Present::Software;
    return p;
}

bool graphics_card_may_exist(const char* libgl_always_software, const char* gallium_driver,
                             const std::string& dri_folder) {
    // Any non-empty value but "0" counts as set, so even "false" rules the card out.
    if (libgl_always_software && *libgl_always_software && std::strcmp(libgl_always_software, "0") != 0) return false;
    if (gallium_driver)
        for (const char* soft : {"llvmpipe", "softpipe", "swrast"})
            if (std::strcmp(gallium_driver, soft) == 0) return false;
    DIR* dri = ::opendir(dri_folder.c_str());
    if (!dri) return false;
    bool found = false;
    // Matches render nodes such as renderD128; a card0 entry alone does not count.
    while (const dirent* e = ::readdir(dri))
        if (std::strncmp(e->d_name, "renderD", 7) == 0) found = true;
    ::closedir(dri);
    return found;
}

bool graphics_card_may_exist() {
    return graphics_card_may_exist(std::getenv("LIBGL_ALWAYS_SOFTWARE"), std::getenv("GALLIUM_DRIVER"), "/dev/dri");
}

}  // namespace host
