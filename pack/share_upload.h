// The interface between zorvex-pack and its share client module
// (zorvex-pack-share.so beside it), which seals an intro's blocks with
// AES-128-GCM (OpenSSL's libcrypto: a 12-byte random nonce, the
// ciphertext, the 16-byte tag, no additional data) and posts them to a
// share service over http or https (Boost.Beast, OpenSSL). Both are built
// together, so C++ types cross it; the version guards against a module of
// another build.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace pack {

inline constexpr int kShareUploadVersion = 1;

struct Shared {
    std::string id;
    std::string delete_token;
};

struct ShareUpload {
    int version = 0;
    // Draws `key`, seals `blocks` with it and POSTs them to
    // SERVICE/v1/intros; false with `error` in one line.
    bool (*seal_and_post)(const std::string& service, std::span<const uint8_t> blocks, std::array<uint8_t, 16>& key,
                          Shared& shared, std::string& error) = nullptr;
};

}  // namespace pack

extern "C" const pack::ShareUpload* zorvex_share_upload();
