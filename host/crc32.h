// CRC-32 (the one of zlib and PNG: reflected, polynomial 0xEDB88320), for
// builds that have no zlib. The native build takes zlib's faster crc32.
#pragma once
#include <cstddef>
#include <cstdint>

namespace host {

// `crc` is the value so far (0 to start); returns it with `bytes` taken in.
uint32_t crc32_update(uint32_t crc, const uint8_t* bytes, size_t length);

}  // namespace host
