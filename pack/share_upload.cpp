// zorvex-pack-share.so: the part of zorvex-pack --share that needs TLS and
// libcrypto, loaded only when an intro is shared. The packer's ordinary
// runs then map no more than they did (libcrypto alone is 4.7 MB, more
// than the packer's run under a tight address space limit has room for).
#include "pack/share_upload.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

// Boost 1.74's awaitable.hpp (which GCC's C++20 brings in) uses
// std::exchange without its header.
#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace pack {
namespace {

constexpr int kNonceBytes = 12, kTagBytes = 16;

// The string value of "name" in a flat JSON object of strings without
// escapes, as the service answers.
std::string JsonField(const std::string& json, const std::string& name) {
    const std::string key = "\"" + name + "\":\"";
    const size_t at = json.find(key);
    if (at == std::string::npos) return {};
    const size_t start = at + key.size(), end = json.find('"', start);
    return end == std::string::npos ? std::string() : json.substr(start, end - start);
}

}  // namespace

std::optional<std::vector<uint8_t>> SealBlocks(std::span<const uint8_t> blocks, std::array<uint8_t, 16>& key,
                                               std::string& error) {
    std::vector<uint8_t> sealed(kNonceBytes + blocks.size() + kTagBytes);
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1 || RAND_bytes(sealed.data(), kNonceBytes) != 1) {
        error = "no random bytes for the seal";
        return std::nullopt;
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int written = 0, last = 0;
    const bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, key.data(), sealed.data()) == 1 &&
                    EVP_EncryptUpdate(ctx.get(), sealed.data() + kNonceBytes, &written, blocks.data(),
                                      static_cast<int>(blocks.size())) == 1 &&
                    EVP_EncryptFinal_ex(ctx.get(), sealed.data() + kNonceBytes + written, &last) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes,
                                        sealed.data() + kNonceBytes + blocks.size()) == 1;
    if (!ok) {
        error = "the intro could not be sealed";
        return std::nullopt;
    }
    return sealed;
}

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

struct Address {
    bool tls = false;
    std::string host, port, path;  // path: the service's prefix, without a last '/'
};

std::optional<Address> ParseAddress(const std::string& url) {
    Address a;
    std::string rest;
    if (url.starts_with("https://")) {
        a.tls = true;
        rest = url.substr(8);
    } else if (url.starts_with("http://")) {
        rest = url.substr(7);
    } else {
        return std::nullopt;
    }
    const size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    a.path = slash == std::string::npos ? "" : rest.substr(slash);
    while (!a.path.empty() && a.path.back() == '/') a.path.pop_back();
    if (authority.empty() || authority.find('@') != std::string::npos) return std::nullopt;
    const size_t bracket = authority.rfind(']'), colon = authority.rfind(':');
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        a.port = authority.substr(colon + 1);
        authority = authority.substr(0, colon);
    } else {
        a.port = a.tls ? "443" : "80";
    }
    if (authority.size() > 2 && authority.front() == '[' && authority.back() == ']')
        authority = authority.substr(1, authority.size() - 2);
    a.host = authority;
    return a;
}

// One request and its answer over `Stream`, step by step on the event
// loop (connect, the TLS handshake where there is one, write, read), every
// step under the stream's deadline. The steps are callbacks rather than a
// coroutine so that clang 14 with GCC's library builds them too.
template <class Stream>
struct Exchange : std::enable_shared_from_this<Exchange<Stream>> {
    Stream stream;
    const http::request<http::vector_body<uint8_t>>& request;
    http::response<http::string_body>& response;
    beast::error_code& failure;
    beast::flat_buffer buffer{};
    http::response_parser<http::string_body> parser{};

    template <class... Args>
    Exchange(const http::request<http::vector_body<uint8_t>>& r, http::response<http::string_body>& a,
             beast::error_code& f, Args&&... args)
        : stream(std::forward<Args>(args)...), request(r), response(a), failure(f) {
        // A share service's answer is a few dozen bytes.
        parser.body_limit(64 * 1024);
    }

    beast::tcp_stream& tcp() { return beast::get_lowest_layer(stream); }

    void start(const tcp::resolver::results_type& endpoints) {
        tcp().expires_after(std::chrono::seconds(60));
        tcp().async_connect(endpoints, [self = this->shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
            if (ec) return self->fail(ec);
            if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
                self->write();
            } else {
                self->stream.async_handshake(net::ssl::stream_base::client, [self](beast::error_code e) {
                    if (e) return self->fail(e);
                    self->write();
                });
            }
        });
    }

    void write() {
        http::async_write(stream, request, [self = this->shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return self->fail(ec);
            http::async_read(self->stream, self->buffer, self->parser, [self](beast::error_code e, size_t) {
                if (e) return self->fail(e);
                self->response = self->parser.release();
            });
        });
    }

    void fail(beast::error_code ec) { failure = ec; }
};

// Resolves the service's host and runs the exchange to its end.
beast::error_code Post(const Address& a, const http::request<http::vector_body<uint8_t>>& request,
                       http::response<http::string_body>& response) {
    net::io_context io;
    beast::error_code failure;
    tcp::resolver resolver(io);
    const auto endpoints = resolver.resolve(a.host, a.port, failure);
    if (failure) return failure;
    net::ssl::context tls(net::ssl::context::tls_client);
    if (!a.tls) {
        std::make_shared<Exchange<beast::tcp_stream>>(request, response, failure, io)->start(endpoints);
    } else {
        tls.set_default_verify_paths();
        tls.set_verify_mode(net::ssl::verify_peer);
        auto exchange = std::make_shared<Exchange<beast::ssl_stream<beast::tcp_stream>>>(request, response, failure,
                                                                                          io, tls);
        exchange->stream.set_verify_callback(net::ssl::host_name_verification(a.host));
        if (!SSL_set_tlsext_host_name(exchange->stream.native_handle(), a.host.c_str()))
            return beast::error_code(static_cast<int>(::ERR_get_error()), net::error::get_ssl_category());
        exchange->start(endpoints);
    }
    io.run();
    return failure;
}

}  // namespace

// The HTTP client is Beast's, the service's own library: it is only
// headers, so the packer maps no more shared libraries than libssl's for
// it (libcurl would bring thirty, more than a packer run under a tight
// address space limit has room for).
std::optional<Shared> PostSealed(const std::string& service, std::span<const uint8_t> sealed, std::string& error) {
    const auto address = ParseAddress(service);
    if (!address) {
        error = "not a share service's address: " + service;
        return std::nullopt;
    }
    const std::string url = service.substr(0, service.find_last_not_of('/') + 1) + "/v1/intros";
    http::request<http::vector_body<uint8_t>> request(http::verb::post, address->path + "/v1/intros", 11);
    const bool default_port = address->port == (address->tls ? "443" : "80");
    const std::string host = address->host.find(':') != std::string::npos ? "[" + address->host + "]" : address->host;
    request.set(http::field::host, default_port ? host : host + ":" + address->port);
    request.set(http::field::user_agent, "zorvex-pack");
    request.set(http::field::content_type, "application/octet-stream");
    request.body().assign(sealed.begin(), sealed.end());
    request.prepare_payload();
    http::response<http::string_body> response;
    if (const beast::error_code failure = Post(*address, request, response)) {
        error = "cannot reach the share service at " + url + ": " + failure.message();
        return std::nullopt;
    }
    if (response.result_int() != 201) {
        const std::string said = JsonField(response.body(), "error");
        error = "the share service answered " + std::to_string(response.result_int()) +
                (said.empty() ? "" : " (" + said + ")");
        return std::nullopt;
    }
    Shared shared{JsonField(response.body(), "id"), JsonField(response.body(), "deleteToken")};
    if (shared.id.size() != 22 || shared.id.find_first_not_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") != std::string::npos) {
        error = "the share service's answer holds no intro id";
        return std::nullopt;
    }
    return shared;
}

bool SealAndPost(const std::string& service, std::span<const uint8_t> blocks, std::array<uint8_t, 16>& key,
                 Shared& shared, std::string& error) {
    auto sealed = SealBlocks(blocks, key, error);
    if (!sealed) return false;
    auto posted = PostSealed(service, *sealed, error);
    if (!posted) return false;
    shared = *posted;
    return true;
}

}  // namespace pack

extern "C" __attribute__((visibility("default"))) const pack::ShareUpload* zorvex_share_upload() {
    static const pack::ShareUpload upload{.version = pack::kShareUploadVersion, .seal_and_post = pack::SealAndPost};
    return &upload;
}
