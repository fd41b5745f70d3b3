// A short link's intro as the page fetched it: what went wrong, as the
// page's script tells it (negative numbers, which facts_main.cpp hands to
// the scripts), and the one line a person who was sent the link reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "content/link.h"

namespace host {

// The most bytes a short link's seal may come as: the largest blocks a
// link carries, the 12 bytes of the nonce and the 16 of the tag.
inline constexpr size_t kMostSealedBytes = content::kLinkBlocksLimit + 12 + 16;

enum class ShareFailure : int {
    NoService = -1,  // this copy of the page knows no share service
    Insecure = -2,   // no WebCrypto: a page over plain http
    Gone = -3,       // deleted, or expired (404)
    Changed = -4,    // the seal does not open with the link's key
    Offline = -5,    // the browser is offline
    Down = -6,       // the service does not answer, or answers an error
    Slow = -7,       // no whole answer within the page's time limit
};

// What the page shows for failure `code` (one of ShareFailure).
const char* share_failure_line(int code);

// What the page shows for a seal that opened but holds no intro the show
// can play (`why`: CheckLinkBlocks's reason).
std::string share_unplayable_line(const std::string& why);

}  // namespace host
