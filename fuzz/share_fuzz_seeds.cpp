// share_fuzz-seeds DIR: writes the share target's seed corpus: one of each
// request the service answers, and two on one connection.
#include <cstdio>
#include <string>
#include <vector>

#include "gifgen.h"

// Builds raw HTTP requests as strings and writes each to its own numbered file, whose bytes the
// share target parses as one connection.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: share_fuzz-seeds DIR\n");
        return 2;
    }
    const std::string id = "AAAAAAAAAAAAAAAAAAAAAA";
    // Content-Length must equal the body, here 40 bytes of 's': a larger count would swallow the
    // start of the GET that follows in the last seed.
    const std::string post =
        "POST /v1/intros HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\nContent-Length: 40\r\n\r\n" +
        std::string(40, 's');
    // Chunk sizes are hexadecimal, so 20 announces the 32 bytes of 'c' and size 0 ends the body.
    // The origin and page name match the target's configuration.
    const std::string seeds[] = {
        post,
        "GET /v1/intros/" + id + " HTTP/1.1\r\nHost: x\r\nIf-None-Match: \"" + id + "\"\r\n\r\n",
        "DELETE /v1/intros/" + id + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer abc\r\n\r\n",
        "OPTIONS /v1/intros HTTP/1.1\r\nHost: x\r\nOrigin: https://pages.example\r\n\r\n",
        "GET /v1/health HTTP/1.0\r\n\r\n",
        "HEAD /zorvex.html HTTP/1.1\r\nHost: x\r\n\r\n",
        "POST /v1/intros HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n"
        "Transfer-Encoding: chunked\r\n\r\n20\r\n" + std::string(32, 'c') + "\r\n0\r\n\r\n",
        post + "GET /v1/intros/" + id + " HTTP/1.1\r\nHost: x\r\n\r\n",
    };
    int n = 0;
    for (const std::string& s : seeds) {
        // Files run from seed-1 to seed-8; the first failed write ends the run with status 1,
        // keeping those already written.
        if (!gifgen::write_file(std::string(argv[1]) + "/seed-" + std::to_string(++n), std::vector<uint8_t>(s.begin(), s.end()))) return 1;
    }
    return 0;
}
