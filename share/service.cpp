/*
 * Answers the requests of the intro service: it checks them, limits how often a client writes,
 * calls the store and builds the responses. A request comes in two steps: answer_head judges the
 * header alone and either returns a finished response or, for an acceptable upload, nothing; the
 * caller then reads the body under body_limit and passes the whole request to answer, which stores
 * it. In both steps finish must come last, since it sets the length from the final body. When the
 * store fails, its error text goes into a thread-local note, which the caller has to collect with
 * take_note on the same thread. The rate limiter's table is shared between threads under its own
 * mutex.
 */
#include "share/service.h"

#include <algorithm>
#include <cmath>

namespace share {
namespace beast = boost::beast;
namespace {

using std::chrono::steady_clock;

constexpr std::string_view kIntros = "/v1/intros";
// The slash tells the path of one intro from the address for uploads. A GET of "/v1/intros/" with
// nothing after it is taken as an empty id and gets a 400, not a 404.
constexpr std::string_view kIntrosSlash = "/v1/intros/";
constexpr std::string_view kHealth = "/v1/health";
// 64 bits wide, so that expire_days times this is computed in 64 bits: in a 32-bit int the product
// would overflow from 24856 days on.
constexpr int64_t kDaySeconds = 86400;
// What a client waits before trying an unreachable database again.
constexpr int kRetryUnavailableS = 5;

// Media types and authentication schemes are compared without regard to case. The casts matter:
// std::tolower is undefined for a negative char.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips spaces and tabs, the optional blanks around header values. The result points into the
// caller's text and must not outlive it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Escapes quotes and backslashes only. That is enough for the fixed messages given to reply; text
// with control characters would not come out as valid JSON.
std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Whether a header's list of entity tags names this one (or is "*").
bool matches(std::string_view if_none_match, std::string_view etag) {
    // The list is cut at each comma and every piece trimmed, so the tags themselves must hold no
    // comma. An empty header matches nothing.
    while (!if_none_match.empty()) {
        const size_t comma = if_none_match.find(',');
        std::string_view tag = trim(if_none_match.substr(0, comma));
        // If-None-Match uses the weak comparison: W/"abc" matches "abc", as a cache or proxy may
        // have weakened the tag on the way.
        if (tag.starts_with("W/")) tag.remove_prefix(2);
        if (tag == "*" || tag == etag) return true;
        if (comma == std::string_view::npos) break;
        if_none_match.remove_prefix(comma + 1);
    }
    return false;
}

// The Origin's host[:port] when it is an http(s) origin.
std::string_view origin_host(std::string_view origin) {
    for (std::string_view scheme : {"http://", "https://"})
        if (origin.starts_with(scheme)) return origin.substr(scheme.size());
    return {};
}

// One note per thread: handlers set it deep inside a request without passing it through each
// return value. It has to be taken before the thread starts on another request, or it would be
// logged with the wrong one.
thread_local std::string t_note;

// HTTP/1.1 keeps the connection unless told to close it, HTTP/1.0 closes
// it unless told to keep it.
bool keeps_alive(const RequestHead& head) {
    const auto connection = head[http::field::connection];
    const bool close = beast::http::token_list{connection}.exists("close");
    // Beast writes the version as a number, 11 for HTTP/1.1 and 10 for HTTP/1.0.
    if (head.version() >= 11) return !close;
    return beast::http::token_list{connection}.exists("keep-alive");
}

}  // namespace

// page() sets this before finish runs, and finish puts its own much stricter policy only on
// responses that have none yet.
const char* const kPageSecurityPolicy =
    "default-src 'none'; script-src 'self' 'unsafe-inline' 'wasm-unsafe-eval' blob:; worker-src 'self' blob:; "
    "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; media-src 'self' data: blob:; "
    "connect-src 'self' data: blob:; font-src 'self' data:; frame-src 'self' blob:; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'self'; object-src 'none'";

// Taking the note also empties it, so an old error cannot show up in the log line of a later
// request.
std::string take_note() { return std::exchange(t_note, {}); }

// A token bucket for each client: it holds at most per_minute_ tokens, refills evenly and pays one
// token a request. Returns 0 when the request may go on, otherwise the whole seconds to wait. A
// limit of zero or less turns the limiter off.
int RateLimiter::take(const std::string& client, steady_clock::time_point now) {
    if (per_minute_ <= 0) return 0;
    const double rate_s = per_minute_ / 60.0, burst = per_minute_;
    std::lock_guard lock(mutex_);
    // Buckets that filled up again are dropped now and then, so that many
    // clients do not grow the table for ever.
    if (now - swept_ > std::chrono::minutes(1)) {
        // A bucket that would be full by now behaves just like a new one, so dropping it forgets
        // nothing. At 30 a minute, a bucket left with 10 tokens can go after 40 seconds. The sweep
        // walks the whole table under the lock, hence the minute between sweeps.
        std::erase_if(buckets_, [&](const auto& entry) {
            return std::chrono::duration<double>(now - entry.second.at).count() * rate_s + entry.second.tokens >= burst;
        });
        swept_ = now;
    }
    auto [it, fresh] = buckets_.try_emplace(client);
    Bucket& bucket = it->second;
    if (fresh) {
        bucket.tokens = burst;
    } else {
        bucket.tokens = std::min(burst, bucket.tokens + std::chrono::duration<double>(now - bucket.at).count() * rate_s);
    }
    // The refill has counted the time up to now, so the stamp moves even when the request is
    // refused; otherwise the same seconds would be credited twice.
    bucket.at = now;
    if (bucket.tokens >= 1) {
        bucket.tokens -= 1;
        return 0;
    }
    // The time until one whole token is there, rounded up: at 30 a minute (0.5 a second) and 0.25
    // tokens left, 0.75 / 0.5 = 1.5 gives 2. At least 1, because 0 means allowed.
    return std::max(1, static_cast<int>(std::ceil((1 - bucket.tokens) / rate_s)));
}

// Builds an error as JSON. It sets neither the length nor keep-alive: the caller must pass the
// response through finish or prepare the payload itself.
Response reply(const RequestHead& head, http::status status, std::string_view message) {
    Response response(status, head.version());
    response.set(http::field::content_type, "application/json; charset=utf-8");
    response.set(http::field::cache_control, "no-store");
    response.body() = "{\"error\":" + json_string(message) + "}\n";
    return response;
}

// The limiter takes its rate from the member config_, which therefore has to be declared before
// limiter_.
Service::Service(ServiceConfig config, Store& store, Clock clock)
    : config_(std::move(config)), store_(store), clock_(std::move(clock)), limiter_(config_.posts_per_minute) {}

// An upload without a Content-Length passes answer_head unmeasured; the limit set from this value
// is what stops it while it is read.
size_t Service::body_limit(const RequestHead& head) const {
    return head.method() == http::verb::post ? config_.max_bytes : 0;
}

// The creation time that separates expired intros from live ones: with 30 days, the clock less
// 2592000 seconds. INT64_MIN stands for no expiry. Reads and deletions pass the same bound as the
// purge, so they need not wait for the next purge to treat an intro as expired.
int64_t Service::created_after() const {
    return config_.expire_days > 0 ? clock_() - config_.expire_days * kDaySeconds : INT64_MIN;
}

void Service::purge() {
    if (config_.expire_days <= 0) return;
    int64_t removed = 0;
    // The result is not looked at: the server calls purge again at each interval, which gives a
    // failed one another try.
    store_.purge(created_after(), removed);
}

// The last step for each response of answer_head and answer: it adds the common headers, then
// settles keep-alive and the length. A body changed afterwards would no longer fit its
// Content-Length.
void Service::finish(const RequestHead& head, Response& response) const {
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Referrer-Policy", "no-referrer");
    if (response.find("Content-Security-Policy") == response.end())
        response.set("Content-Security-Policy", "default-src 'none'; frame-ancestors 'none'");
    const auto origin = head.find(http::field::origin);
    if (origin != head.end()) {
        const std::string_view value(origin->value().data(), origin->value().size());
        // Listed origins are compared as exact strings, scheme and port included. The ETag must be
        // exposed by name, or a script of another origin could not read it.
        if (std::find(config_.origins.begin(), config_.origins.end(), value) != config_.origins.end()) {
            response.set(http::field::access_control_allow_origin, std::string(value));
            response.set(http::field::access_control_expose_headers, "ETag");
        }
        response.set(http::field::vary, "Origin");
    }
    // Only the client's wish: the session may still close the connection, for instance when a body
    // was left unread or the server is draining.
    response.keep_alive(keeps_alive(head));
    if (head.method() == http::verb::head) {
        // HEAD says the length that GET would send, so the size is taken before the body is
        // cleared: for a healthy service, Content-Length 16 and no body.
        const size_t size = response.body().size();
        response.body().clear();
        response.content_length(size);
    } else {
        // Beast throws here if a 204 or 304 has a body, so the handlers must leave it empty for
        // those.
        response.prepare_payload();
        // No body follows these, and no length is said for one.
        if (response.result() == http::status::not_modified || response.result() == http::status::no_content)
            response.erase(http::field::content_length);
    }
}

// The order of the checks matters: address, origin and preflight come before the routes. Nothing
// is returned only for a POST of an intro that passed type, declared size and rate; the caller
// must then read the body and call answer. Everything else is settled here without the body.
std::optional<Response> Service::answer_head(const RequestHead& head, const std::string& client) {
    const std::string_view target(head.target().data(), head.target().size());
    const std::string_view path = target.substr(0, target.find('?'));
    const http::verb method = head.method();
    const bool reads = method == http::verb::get || method == http::verb::head;
    auto done = [&](Response response) {
        finish(head, response);
        return std::optional<Response>(std::move(response));
    };
    if (std::any_of(target.begin(), target.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return done(reply(head, http::status::bad_request, "the address holds bytes that are not ASCII"));

    // Cross-origin requests: a page of another origin may call only when
    // --origin names it; the service's own pages are of its own origin.
    const auto origin = head.find(http::field::origin);
    // Without an Origin header, as from command-line clients, a request is not foreign. With one,
    // it must be listed or name the same host and port as the Host header; "null" or a missing
    // Host therefore counts as foreign. The scheme is not compared.
    bool foreign = false;
    if (origin != head.end()) {
        const std::string_view value(origin->value().data(), origin->value().size());
        const std::string_view host(head[http::field::host].data(), head[http::field::host].size());
        const bool listed = std::find(config_.origins.begin(), config_.origins.end(), value) != config_.origins.end();
        foreign = !listed && (host.empty() || origin_host(value) != host);
    }
    const bool api = path == kIntros || path.starts_with(kIntrosSlash) || path == kHealth;
    // A browser's preflight asks before the real request, so it is answered ahead of the routes,
    // which would refuse OPTIONS as a wrong method.
    if (api && method == http::verb::options) {
        if (foreign) return done(reply(head, http::status::forbidden, "this page's origin may not use the service"));
        Response response(http::status::no_content, head.version());
        response.set(http::field::access_control_allow_methods, "GET, HEAD, POST, DELETE");
        response.set(http::field::access_control_allow_headers, "Authorization, Content-Type");
        response.set(http::field::access_control_max_age, "86400");
        return done(std::move(response));
    }
    // Foreign reads go on, but without an Access-Control-Allow-Origin header the browser keeps the
    // answer from the page. A write has to be stopped here, since hiding its answer would not undo
    // it.
    if (foreign && !reads)
        return done(reply(head, http::status::forbidden, "this page's origin may not use the service"));

    if (path == kIntros) {
        if (method != http::verb::post) {
            Response response = reply(head, http::status::method_not_allowed, "intros are posted here");
            response.set(http::field::allow, "POST, OPTIONS");
            return done(std::move(response));
        }
        const std::string_view type(head[http::field::content_type].data(), head[http::field::content_type].size());
        // Parameters after a semicolon are ignored, and case does not matter:
        // "Application/Octet-Stream; x=1" is accepted.
        if (!iequals(trim(type.substr(0, type.find(';'))), "application/octet-stream"))
            return done(reply(head, http::status::unsupported_media_type, "a sealed intro is application/octet-stream"));
        const auto length = head.find(http::field::content_length);
        if (length != head.end()) {
            // The cap of 12 digits comes first and keeps std::stoull, which throws when out of
            // range, to 999999999999 at most.
            const std::string_view digits(length->value().data(), length->value().size());
            // The parser took the number; a body too large is refused unread.
            if (digits.size() > 12 || std::stoull(std::string(digits)) > config_.max_bytes)
                return done(reply(head, http::status::payload_too_large, "larger than any sealed intro"));
        }
        // The rate is charged last, so an upload refused for its type or declared size costs the
        // client no token.
        if (int wait_s = limiter_.take(client, steady_clock::now())) {
            Response response = reply(head, http::status::too_many_requests, "too many uploads; wait a little");
            response.set(http::field::retry_after, std::to_string(wait_s));
            return done(std::move(response));
        }
        return std::nullopt;
    }
    if (path.starts_with(kIntrosSlash)) {
        const std::string_view id = path.substr(kIntrosSlash.size());
        if (!reads && method != http::verb::delete_) {
            Response response = reply(head, http::status::method_not_allowed, "an intro is read or deleted");
            response.set(http::field::allow, "GET, HEAD, DELETE, OPTIONS");
            return done(std::move(response));
        }
        // Checked before the store is asked. Whatever follows the prefix counts as the id, so a
        // path with a further slash fails here too.
        if (!is_id(id)) return done(reply(head, http::status::bad_request, "not an intro's id"));
        if (reads) return done(get(head, id));
        // Deletions draw on the same buckets as uploads, so guessing at tokens is slowed as well;
        // reads are not limited.
        if (int wait_s = limiter_.take(client, steady_clock::now())) {
            Response response = reply(head, http::status::too_many_requests, "too many requests; wait a little");
            response.set(http::field::retry_after, std::to_string(wait_s));
            return done(std::move(response));
        }
        return done(remove(head, id));
    }
    if (path == kHealth) {
        if (!reads) return done(reply(head, http::status::method_not_allowed, "the health check is read"));
        return done(health(head));
    }
    if (!config_.pages.empty() && reads) {
        if (path == "/") {
            Response response(http::status::found, head.version());
            response.set(http::field::location, "/zorvex.html");
            response.set(http::field::cache_control, "no-cache");
            return done(std::move(response));
        }
        // A target need not start with '/' ("GET ?x", "GET *"): no page then.
        const auto page = path.starts_with('/') ? config_.pages.find(path.substr(1)) : config_.pages.end();
        // Pages are keyed without the leading slash: "/zorvex.html" is looked up as "zorvex.html".
        // Only exact keys match, and no file is opened here.
        if (page != config_.pages.end()) return done(this->page(head, page->second));
    }
    return done(reply(head, http::status::not_found, "no such address"));
}

// The client goes unused because answer_head has already charged its rate. The server calls this
// on a writer thread, as the store may block, and takes the note there too.
Response Service::answer(const Request& request, const std::string&) {
    Response response = post(request);
    finish(request, response);
    return response;
}

Response Service::post(const Request& request) {
    const std::string& body = request.body();
    if (body.size() > config_.max_bytes)
        return reply(request, http::status::payload_too_large, "larger than any sealed intro");
    // A body of exactly kSealBytes is refused as well; at least one byte more is needed.
    if (body.size() <= kSealBytes)
        return reply(request, http::status::bad_request, "too short to be a sealed intro");
    const std::string token = random_name(kTokenBytes);
    NewIntro intro{.id = {}, .bytes = body, .token_hash = sha256(token), .created_s = clock_()};
    // Starting as Duplicate lets the loop draw its first id. After three taken ids the status is
    // still Duplicate and ends in the default case, a 503.
    StoreStatus status = StoreStatus::Duplicate;
    std::string id;
    // A taken id is as likely as guessing one; a new one is drawn.
    for (int attempt = 0; attempt < 3 && status == StoreStatus::Duplicate; ++attempt) {
        id = random_name(kIdBytes);
        // random_name gives an empty string when it fails; checking before put means nothing is
        // stored under a name or token that was not random.
        if (id.empty() || token.empty()) return reply(request, http::status::internal_server_error, "no random bytes");
        intro.id = id;
        status = store_.put(intro, config_.day_cap_bytes);
    }
    switch (status) {
    case StoreStatus::Ok: {
        Response response(http::status::created, request.version());
        response.set(http::field::content_type, "application/json; charset=utf-8");
        response.set(http::field::cache_control, "no-store");
        response.set(http::field::location, std::string(kIntrosSlash) + id);
        // The only time the token is sent out; the store gets just its hash. Neither value needs
        // escaping, since base64url has no quote or backslash.
        response.body() = "{\"id\":\"" + id + "\",\"deleteToken\":\"" + token + "\"}\n";
        return response;
    }
    case StoreStatus::DayFull: {
        Response response = reply(request, http::status::insufficient_storage,
                                  "the service has taken all the intros it takes today; try again tomorrow");
        // The seconds to the next multiple of 86400, midnight UTC in Unix time: for 1000000 the
        // remainder is 49600, so the wait is 36800. Exactly at midnight it is a full day.
        response.set(http::field::retry_after, std::to_string(kDaySeconds - intro.created_s % kDaySeconds));
        return response;
    }
    case StoreStatus::StorageFull:
        t_note = store_.last_error();
        return reply(request, http::status::insufficient_storage, "the service's storage is full");
    default: {
        t_note = store_.last_error();
        Response response = reply(request, http::status::service_unavailable, "the service's database is unavailable");
        response.set(http::field::retry_after, std::to_string(kRetryUnavailableS));
        return response;
    }
    }
}

Response Service::get(const RequestHead& head, std::string_view id) {
    std::string bytes;
    // The store is asked even when the client names a matching tag, so that an expired or deleted
    // intro gives 404, not 304.
    const StoreStatus status = store_.get(id, created_after(), bytes);
    if (status == StoreStatus::NotFound) return reply(head, http::status::not_found, "no such intro, or it expired");
    if (status != StoreStatus::Ok) {
        t_note = store_.last_error();
        Response response = reply(head, http::status::service_unavailable, "the service's database is unavailable");
        response.set(http::field::retry_after, std::to_string(kRetryUnavailableS));
        return response;
    }
    // An id names one sealed intro for ever: it is its own entity tag.
    const std::string etag = "\"" + std::string(id) + "\"";
    const bool cached = matches(std::string_view(head[http::field::if_none_match].data(),
                                                 head[http::field::if_none_match].size()), etag);
    Response response(cached ? http::status::not_modified : http::status::ok, head.version());
    response.set(http::field::cache_control, "public, max-age=31536000, immutable");
    response.set(http::field::etag, etag);
    if (!cached) {
        response.set(http::field::content_type, "application/octet-stream");
        response.body() = std::move(bytes);
    }
    return response;
}

// Looks up the stored hash, checks the client's token against it, and only then deletes. An
// unknown id gives 404 before the token is looked at.
Response Service::remove(const RequestHead& head, std::string_view id) {
    Hash stored{};
    StoreStatus status = store_.token_hash(id, created_after(), stored);
    if (status == StoreStatus::NotFound) return reply(head, http::status::not_found, "no such intro, or it expired");
    if (status == StoreStatus::Ok) {
        const std::string_view auth(head[http::field::authorization].data(), head[http::field::authorization].size());
        const size_t blank = auth.find(' ');
        // Without a blank, bearer is false and the || below stops there, so blank + 1 is not
        // computed from npos, where it would wrap to 0.
        const bool bearer = blank != std::string_view::npos && iequals(auth.substr(0, blank), "Bearer");
        // The hashes are compared, in constant time: the token itself is
        // never kept.
        if (!bearer || !same_hash(sha256(trim(auth.substr(blank + 1))), stored))
            return reply(head, http::status::forbidden, "this is not the intro's delete token");
        status = store_.remove(id);
        // NotFound at this point means that another deletion or the purge came first. The intro is
        // gone, as the client wanted, so it counts as success.
        if (status == StoreStatus::Ok || status == StoreStatus::NotFound) {
            Response response(http::status::no_content, head.version());
            response.set(http::field::cache_control, "no-store");
            return response;
        }
    }
    // Reached when either the lookup of the hash or the deletion failed in the store.
    t_note = store_.last_error();
    Response response = reply(head, http::status::service_unavailable, "the service's database is unavailable");
    response.set(http::field::retry_after, std::to_string(kRetryUnavailableS));
    return response;
}

// Asks the store as well, so a running service whose database does not respond reports 503.
Response Service::health(const RequestHead& head) {
    if (store_.ping() != StoreStatus::Ok) {
        t_note = store_.last_error();
        return reply(head, http::status::service_unavailable, "the service's database is unavailable");
    }
    Response response(http::status::ok, head.version());
    response.set(http::field::content_type, "application/json; charset=utf-8");
    response.set(http::field::cache_control, "no-store");
    response.body() = "{\"status\":\"ok\"}\n";
    return response;
}

Response Service::page(const RequestHead& head, const Page& page) {
    const bool cached = matches(std::string_view(head[http::field::if_none_match].data(),
                                                 head[http::field::if_none_match].size()), page.etag);
    Response response(cached ? http::status::not_modified : http::status::ok, head.version());
    response.set(http::field::etag, page.etag);
    // Pages change with a new build: a cache asks each time.
    response.set(http::field::cache_control, "no-cache");
    response.set("Content-Security-Policy", kPageSecurityPolicy);
    // A 304 repeats the tag and the cache rule but carries neither type nor body.
    if (!cached) {
        response.set(http::field::content_type, page.type);
        response.body() = page.bytes;
    }
    return response;
}

}  // namespace share
