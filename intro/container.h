// Where the blocks lie in the program's own file (the layout and its
// constants: intro/container_format.h).
#pragma once
#include <cstdint>

#include "intro/container_format.h"

// Where the blocks lie in this image's container: read from the patched
// slot, so the compiler cannot fold them.
int32_t TextOffset();
int32_t PictureOffset();

// Host side: the show run from an image that is not the container itself
// (a test, a tool) reads the blocks at these offsets instead of its own
// slot's. Offsets of 1 or less select separate files.
void UseContainerOffsets(int32_t text_offset, int32_t picture_offset);
void ClearContainerOffsets();
