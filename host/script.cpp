/*
 * Groups the scripted keys by frame, keeping list order within a frame, and pushes a frame's group
 * when asked; a frame without keys does nothing.
 */
#include "host/script.h"

#include "platform/keyboard.h"

namespace host {

KeyScript::KeyScript(const std::vector<ScriptedKey>& keys) {
    for (const ScriptedKey& k : keys) by_frame_[k.frame].push_back(k);
}

void KeyScript::deliver(uint32_t frame) const {
    auto it = by_frame_.find(frame);
    if (it == by_frame_.end()) return;
    for (const ScriptedKey& k : it->second) {
        if (k.ctrl_break)
            pc::key_ctrl_break();
        else
            pc::key_push(k.character, k.scan);
    }
}

}  // namespace host
