/*
 * Saves a snapshot as a PNG under the first free number, claiming the name with an exclusive
 * create before the image is written over the empty file. Every outcome is told on the stream as
 * well as returned.
 */
#include "host/window/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/output.h"

namespace host {

ShotResult Screenshots::save(const Snapshot& s, std::ostream& err) {
    for (int n = next_; n <= 9999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "zorvex-%04d.png", n);
        const std::string path = folder_.empty() ? name : folder_ + "/" + name;
        // Claim the name first, so that no earlier screenshot is overwritten.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            err << "zorvex: cannot write a screenshot here: " << std::strerror(errno) << '\n';
            return ShotResult::WriteFailed;
        }
        ::close(fd);
        // Later calls start after this number, so names already passed are not tried again. A
        // write that fails below removes its file but still uses up the number.
        next_ = n + 1;
        std::string error;
        if (!files::write_file(path, snapshot_png(s), error)) {
            ::unlink(path.c_str());
            err << "zorvex: " << error << '\n';
            return ShotResult::WriteFailed;
        }
        err << "zorvex: screenshot " << path << " (" << s.width << 'x' << s.height
            << (s.graphics ? ", mode 13h" : ", text mode") << ")\n";
        return ShotResult::Written;
    }
    err << "zorvex: no free screenshot name left (zorvex-0001.png to zorvex-9999.png)\n";
    return ShotResult::NoNameLeft;
}

}  // namespace host
