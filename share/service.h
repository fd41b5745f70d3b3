// What zorvex-share answers, apart from how the bytes travel: the API on
// sealed intros, the health check and the pages, as functions of a request.
// The server (server.h) reads each request's header first and asks
// answer_head, so that a request refused by its header alone (too large, a
// wrong path or method, a client over its rate) is answered before its
// body is read; the rest is read whole and goes to answer.
#pragma once
#include <boost/beast/http.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "content/link.h"
#include "share/store.h"

namespace share {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;
using RequestHead = http::request_header<>;

// The largest tune an intro may carry. The packer is to name its own limit;
// until it does, this figure is the service's: 256 KiB.
inline constexpr size_t kTuneMaxBytes = 256 * 1024;
// The seal adds a 12-byte nonce in front and a 16-byte tag behind.
inline constexpr size_t kSealBytes = 12 + 16;
// The largest sealed intro: the largest blocks the packer writes, a tune,
// the seal.
inline constexpr size_t kSealedMaxBytes = content::kLinkBlocksLimit + kTuneMaxBytes + kSealBytes;

// One page of the site (--pages), read when the service starts.
struct Page {
    std::string bytes;
    std::string type;
    std::string etag;
};

struct ServiceConfig {
    size_t max_bytes = kSealedMaxBytes;
    int expire_days = 0;  // 0: intros are kept
    int64_t day_cap_bytes = int64_t{4} << 30;
    // Uploads and deletes a client may make in a minute, all at once or
    // spread out (a token bucket refilled at this rate).
    int posts_per_minute = 30;
    std::vector<std::string> origins;  // page origins allowed by CORS
    std::map<std::string, Page, std::less<>> pages;
};

// The Content-Security-Policy of the pages the service serves: the pages
// run inline scripts and WebAssembly, start their worker and video script
// from blobs, and fetch nothing but from their own origin.
extern const char* const kPageSecurityPolicy;

// A per-client token bucket. It lives in the process: with several
// processes behind a balancer, each one limits on its own, so a client gets
// at most the rate times the processes.
class RateLimiter {
public:
    explicit RateLimiter(int per_minute) : per_minute_(per_minute) {}
    // 0 when the client may go on (its token is taken), else the seconds
    // until it may.
    int take(const std::string& client, std::chrono::steady_clock::time_point now);

private:
    struct Bucket {
        double tokens = 0;
        std::chrono::steady_clock::time_point at{};
    };
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    std::chrono::steady_clock::time_point swept_{};
    int per_minute_;
};

class Service {
public:
    using Clock = std::function<int64_t()>;  // seconds since 1970
    Service(ServiceConfig config, Store& store, Clock clock);

    std::optional<Response> answer_head(const RequestHead& head, const std::string& client);
    Response answer(const Request& request, const std::string& client);
    // The limit on a request's body that the server applies while reading.
    size_t body_limit(const RequestHead& head) const;
    // Removes the intros that expired; nothing without --expire-days.
    void purge();

    const ServiceConfig& config() const { return config_; }

private:
    Response post(const Request& request);
    Response get(const RequestHead& head, std::string_view id);
    Response remove(const RequestHead& head, std::string_view id);
    Response health(const RequestHead& head);
    Response page(const RequestHead& head, const Page& page);
    int64_t created_after() const;
    void finish(const RequestHead& head, Response& response) const;

    ServiceConfig config_;
    Store& store_;
    Clock clock_;
    RateLimiter limiter_;
};

// An error answer: the status and a JSON object that says what is wrong.
Response reply(const RequestHead& head, http::status status, std::string_view message);
// What the store said of the last failure on this thread, once, for the
// request's log line.
std::string take_note();

}  // namespace share
