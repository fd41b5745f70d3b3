#include "picture/resource.h"

uint8_t SkipBuffer[SkipBufferSize];

namespace {

// Reads Offset bytes into the SkipBuffer, each piece a read that must
// deliver all its bytes. The status is left for the caller to query; every
// piece after a failure fails the same way, so the last code stands.
void SkipBytes(pc::DosFile& File, int32_t Offset) {
    int32_t left = Offset;
    while (left > 0) {
        const uint16_t piece = left < SkipBufferSize ? uint16_t(left) : SkipBufferSize;
        pc::dos_block_read(File, SkipBuffer, piece, nullptr);
        left -= piece;
    }
}

}  // namespace

int16_t OpenResource(pc::DosFile& File, const std::string& Name, int32_t Offset) {
    const std::string name = Name;  // copied on entry
    if (Offset <= 1) {
        pc::dos_open(File, name);
    } else {
        pc::dos_open(File, name + ".exe");
        SkipBytes(File, Offset);
    }
    return pc::io_result();
}

int16_t CloseResource(pc::DosFile& File) {
    pc::dos_close(File);
    return pc::io_result();
}

void OpenScrollText(pc::DosFile& File, const std::string& Name, int32_t Offset) {
    const std::string name = Name + (Offset <= 1 ? ".dat" : ".exe");
    pc::dos_open(File, name);
    if (Offset >= 2) SkipBytes(File, Offset);
}
