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
        pc::DosBlockRead(File, SkipBuffer, piece, nullptr);
        left -= piece;
    }
}

}  // namespace

int16_t OpenResource(pc::DosFile& File, const std::string& Name, int32_t Offset) {
    const std::string name = Name;  // copied on entry
    if (Offset <= 1) {
        pc::DosOpen(File, name);
    } else {
        pc::DosOpen(File, name + ".exe");
        SkipBytes(File, Offset);
    }
    return pc::IOResult();
}

int16_t CloseResource(pc::DosFile& File) {
    pc::DosClose(File);
    return pc::IOResult();
}

void OpenScrollText(pc::DosFile& File, const std::string& Name, int32_t Offset) {
    const std::string name = Name + (Offset <= 1 ? ".dat" : ".exe");
    pc::DosOpen(File, name);
    if (Offset >= 2) SkipBytes(File, Offset);
}
