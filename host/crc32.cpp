/*
 * Extends a CRC-32 over more bytes, with its own tables under Emscripten and through zlib
 * elsewhere. Both builds take and return the finished value, so a caller starts from 0 and hands
 * each result to the next call.
 */
#include "host/crc32.h"

#include <array>

#ifndef __EMSCRIPTEN__
#include <zlib.h>
#endif

namespace host {
namespace {

#ifdef __EMSCRIPTEN__
// Eight tables: eight bytes at a time, each through its own table.
struct Tables {
    std::array<std::array<uint32_t, 256>, 8> t{};
    Tables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        // t[k][i] is the remainder of byte i followed by k zero bytes.
        for (uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
};
const Tables& tables() {
    static const Tables tables;
    return tables;
}
#endif

}  // namespace

uint32_t crc32_update(uint32_t crc, const uint8_t* p, size_t n) {
#ifdef __EMSCRIPTEN__
    const auto& t = tables().t;
    // Undoes the final inversion of the previous call, so that the pieces join up.
    uint32_t c = ~crc;
    while (n >= 8) {
        const uint32_t lo = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        // p[0] has seven bytes after it in the group, hence t[7]; p[7] has none, hence t[0].
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]] ^
            t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        n -= 8;
    }
    while (n--) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
#else
    // zlib takes lengths of unsigned int: feed it in pieces.
    while (n) {
        const uInt piece = n > 0x40000000 ? 0x40000000 : uInt(n);
        crc = uint32_t(::crc32(crc, p, piece));
        p += piece;
        n -= piece;
    }
    return crc;
#endif
}

}  // namespace host
