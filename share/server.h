// The HTTP side of zorvex-share, on Boost.Beast.
//
// Beast was chosen over cpp-httplib for slow and hostile clients: every
// connection is served asynchronously, so a client that trickles its
// header or body holds a few kilobytes, not one of a fixed number of
// threads (cpp-httplib 0.11 gives each connection a pool thread for as
// long as it stays open, and its timeouts apply to each read, so a byte
// every few seconds keeps a thread for ever). Beast's stream takes a
// deadline for a whole operation (the header in so many seconds, then the
// body in so many), its parser takes limits on the header's size and the
// body's before reading them, and it is strict about the message's form.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "share/service.h"

namespace share {

struct ServerConfig {
    std::string host = "127.0.0.1";
    uint16_t port = 8080;
    int threads = 4;
    int writers = 32;  // threads that wait for uploads' commits
    int header_timeout_s = 10;  // from the connection (or the last answer) to the header's end
    int body_timeout_s = 30;    // from the header's end to the body's end; the answer's writing too
    uint32_t header_limit_bytes = 8192;
    int max_connections = 4096;
    bool trust_forwarded = false;  // the client is X-Forwarded-For's last address
    int drain_s = 30;              // how long SIGTERM waits for requests in flight
    int purge_interval_s = 600;
};

// Serves until SIGTERM or SIGINT, then drains: no new connections, every
// request already begun is answered, idle connections are closed. Writes
// "zorvex-share: listening on http://HOST:PORT" to standard error once it
// listens (the port chosen by the system when 0 was given). 0 when it
// drained, 1 with `error` when it could not listen.
int serve(Service& service, const ServerConfig& config, std::string& error);

}  // namespace share
