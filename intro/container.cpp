/*
 * Answers where the container's text and picture start: from the slot in the program's image, or
 * from values set at run time. One flag switches both offsets together, so they come from the same
 * source.
 */
#include "intro/container.h"

// The slot the build patches. Volatile: every read goes to the image.
extern const volatile ContainerSlot ZorvexContainerSlot;
[[gnu::used]] const volatile ContainerSlot ZorvexContainerSlot = {
    ZORVEX_CONTAINER_MARKER, 0, 0, TextLength, TextLead, ScrambleShift,
};

namespace {
bool g_override = false;
int32_t g_text_offset = 0;
int32_t g_picture_offset = 0;
}  // namespace

int32_t TextOffset() { return g_override ? g_text_offset : ZorvexContainerSlot.TextOffset; }
int32_t PictureOffset() { return g_override ? g_picture_offset : ZorvexContainerSlot.PictureOffset; }

void UseContainerOffsets(int32_t text_offset, int32_t picture_offset) {
    g_override = true;
    g_text_offset = text_offset;
    g_picture_offset = picture_offset;
}

// The values set earlier stay behind but are no longer read.
void ClearContainerOffsets() { g_override = false; }
