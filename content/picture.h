// A picture in memory made into the show's GIF: fitted into 320x200 and
// quantised into the palette entries the show leaves to it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace content {

// How a picture is placed in the 320x200 frame. The default is the whole
// picture, centred, with black bars where its shape differs from the
// screen's.
enum class Fit {
    Contain,  // the whole picture inside the frame
    Cover,    // the frame filled, the picture's overhang cut off
};

struct Framing {
    Fit fit = Fit::Contain;
    // Times the size the fit gives: above 1 the picture is enlarged and cut
    // at the frame's edges, below 1 it is made smaller inside wider bars.
    double zoom = 1;
    // The point of the picture to keep in view, as parts of its width and
    // height from its top-left corner: where the picture overhangs the
    // frame, the frame is centred on this point as far as the picture
    // reaches. Along a side the picture does not fill, it stays centred.
    double focus_x = 0.5, focus_y = 0.5;

    bool operator==(const Framing&) const = default;
};

constexpr double kMinZoom = 0.1, kMaxZoom = 10;

// True for a framing FitPicture takes; else false and why, in one line.
bool CheckFraming(const Framing& framing, std::string& error);

// Fits an RGBA image into 320x200 RGB, keeping its shape as the picture is
// shown (320x200 fill a 4:3 screen, so its pixels are 1.2 times as high as
// wide), placed as `framing` says; the frame's uncovered parts and the
// picture's transparent parts show black. An image of exactly 320x200 is
// made for this screen: its pixels are the screen's, and unframed it is
// taken pixel for pixel. An image without pixels (a side of 0) gives an
// empty vector, and so does one the resampler found no memory for. A
// framing CheckFraming refuses is taken as the nearest one it accepts.
std::vector<uint8_t> FitPicture(const uint8_t* rgba, int width, int height, const Framing& framing = {});

// Quantises 320x200 RGB into a palette whose entries 192..223 keep the text
// gradient: the picture gets entry 0 (black) and entries 1..191 and
// 224..255. Returns the GIF, or an empty vector with `error`; when memory
// ran out, `out_of_memory` (where given) is set too. The quantiser runs on
// one thread.
std::vector<uint8_t> QuantiseToReaderGif(const std::vector<uint8_t>& rgb, int& colors, std::string& error,
                                         bool* out_of_memory = nullptr);

// For tests: from now on, allocation `n` (0 the first) of each quantising
// fails as if memory had run out; -1 lets every one through.
void FailQuantiserAllocation(long n);

// True for the palette entries a converted picture may use.
inline bool IsPictureEntry(int index) { return index < 192 || index > 223; }

}  // namespace content
