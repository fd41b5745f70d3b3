// The random names the service hands out and the one thing it keeps of a
// delete token: ids and tokens from OpenSSL's CSPRNG in base64url without
// padding, the token's SHA-256, and a comparison of two hashes whose time
// does not depend on where they first differ.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace share {

// 16 random bytes: 128 bits, far beyond guessing, in 22 characters.
inline constexpr size_t kIdBytes = 16;
inline constexpr size_t kIdChars = 22;
// 32 random bytes for a delete token (43 characters).
inline constexpr size_t kTokenBytes = 32;

using Hash = std::array<uint8_t, 32>;

std::string base64url(std::span<const uint8_t> bytes);
// `count` bytes from the CSPRNG in base64url; empty when it failed.
std::string random_name(size_t count);
// An id as random_name(kIdBytes) makes them: 22 characters of base64url
// whose last one carries no bits past the 128 (so each id has one spelling).
bool is_id(std::string_view text);
Hash sha256(std::string_view text);
bool same_hash(const Hash& a, const Hash& b);

}  // namespace share
