// A video of the show, made in the page: the show is run afresh on a virtual
// clock with a key script of its own, and every retrace is scaled as the
// recorder scales it (960 x 600, or 640 x 400 for chats; pixels 5:6 wide) and handed to the page's
// encoder, which holds the run back while it is busy.
#pragma once
#include <cstdint>

#include "host/web/url.h"

namespace host::video {

// The video's frame, the recorder's crisp scale of the screen: 960 x 600
// at its best; for chats 640 x 400, each PC pixel 2 x 2, which the
// browsers' encoders keep sharp within 8 MB for the whole show (at 960 x
// 600 chromium's H.264 falls to 32 dB at that size).
inline constexpr int kBestWidth = 960, kBestHeight = 600;
inline constexpr int kChatWidth = 640, kChatHeight = 400;

// Whether the page asked for a video: the show that plays stops at its next
// retrace so that the video can start from the beginning.
bool wanted();

// Makes the asked-for video on a machine of `settings.memory_kib`: first a
// quick run without pictures that counts the frames, then the run whose
// frames go to the encoder. Without keys of its own the video takes the
// page's, else a space when the first pass of the text has left the
// screen, as the recorder does. Returns when the video is done or cancelled.
void run(const PageSettings& settings);

}  // namespace host::video
