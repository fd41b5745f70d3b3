/*
 * Picks the scripted keys: the caller's when given, even if empty, otherwise space at
 * kFirstPassEndFrame.
 */
#include "host/record/record.h"

namespace host {

std::vector<ScriptedKey> recording_keys(const Options& options) {
    if (options.keys_given) return options.keys;
    ScriptedKey space = *key_by_name("space");
    space.frame = kFirstPassEndFrame;
    return {space};
}

}  // namespace host
