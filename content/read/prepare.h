// A picture file made ready for the container: read (content/read/read.h)
// and, unless it is in the show's layout already, fitted and quantised
// (content/picture.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "content/picture.h"

namespace content {

struct PreparedPicture {
    std::vector<uint8_t> gif;  // in the reader's layout
    bool converted = false;    // false: the file was used as it is
    std::string format;        // "PNG", "JPEG", ... as the file's signature says
    int orientation = 1;       // the orientation tag that turned it upright
    int source_width = 0, source_height = 0;  // upright
    int colors = 0;            // entries the picture's pixels use
};

// A picture file made ready for the container. A GIF already in the
// reader's layout is used as it is (once it decodes; anything behind its
// trailer is left out) unless a framing is asked for; any other picture
// ReadPicture reads (PNG, JPEG, GIF, WebP, TIFF) is fitted into the picture
// as `framing` places it (see FitPicture), quantised into the entries the
// show leaves to the picture and written in the reader's layout. On
// failure `error` is one line that names the format found and what is
// wrong; memory that runs out on the way (for the pixels, in a format's
// library, in the quantiser) throws std::bad_alloc instead.
bool PreparePicture(const std::vector<uint8_t>& file, PreparedPicture& out, std::string& error,
                    const Framing& framing = {});

}  // namespace content
