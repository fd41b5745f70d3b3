// F12: what the screen showed at the last retrace, at the PC's own
// resolution, as zorvex-0001.png, zorvex-0002.png, ... in the folder the
// show started in; never over an earlier one.
#pragma once
#include <ostream>
#include <string>

#include "host/screen.h"

namespace host {

enum class ShotResult { Written, WriteFailed, NoNameLeft };

class Screenshots {
public:
    // `folder` empty: the current folder.
    explicit Screenshots(std::string folder = {}) : folder_(std::move(folder)) {}

    // Writes `s` under the next free name and says what happened on `err`.
    ShotResult save(const Snapshot& s, std::ostream& err);

private:
    std::string folder_;
    int next_ = 1;
};

}  // namespace host
