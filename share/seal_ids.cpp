/*
 * Makes and checks the text forms of random bytes and hashes used by the share service. Random
 * bytes pass through the base64url encoder to become names, and the ID check reads the same
 * alphabet backwards. The functions share no changing state, so they need no order of calls.
 */
#include "share/seal_ids.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <vector>

namespace share {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

}  // namespace

std::string base64url(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() * 4 + 2) / 3);
    uint32_t bits = 0;
    int count = 0;
    for (uint8_t b : bytes) {
        bits = (bits << 8) | b;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += kAlphabet[(bits >> count) & 63];
        }
    }
    // Left-over bits are padded with zeros on the right, without "=": the single byte FFh gives
    // "_w".
    if (count > 0) out += kAlphabet[(bits << (6 - count)) & 63];
    return out;
}

std::string random_name(size_t count) {
    std::vector<uint8_t> bytes(count);
    // An empty name means the random generator failed; callers must check for it.
    if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) return {};
    std::string name = base64url(bytes);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return name;
}

bool is_id(std::string_view text) {
    if (text.size() != kIdChars) return false;
    for (char c : text)
        if (digit(c) < 0) return false;
    // 22 characters carry 132 bits: the last one's low four are padding.
    return (digit(text.back()) & 15) == 0;
}

Hash sha256(std::string_view text) {
    Hash hash{};
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), hash.data());
    return hash;
}

// CRYPTO_memcmp takes the same time wherever the hashes differ.
bool same_hash(const Hash& a, const Hash& b) { return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0; }

}  // namespace share
