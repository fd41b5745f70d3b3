#include "share/server.h"

#include <unistd.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace share {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;
using std::chrono::steady_clock;

class Server;

// One line a request on standard error (the journal under systemd): when,
// the method, the path, the status, the bytes answered, the time taken.
// No body, no query, no header: the key never reaches the service anyway,
// it stays in the link's fragment.
void log_line(std::string_view method, std::string_view path, int status, size_t bytes,
              steady_clock::time_point start, const std::string& note) {
    char when[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
    const double ms = std::chrono::duration<double, std::milli>(steady_clock::now() - start).count();
    std::string line = std::string(when) + " " + std::string(method) + " ";
    // Only printable ASCII of the path, and not too much of it.
    for (char c : path.substr(0, 200)) line += (c > ' ' && c < 127) ? c : '?';
    char tail[96];
    std::snprintf(tail, sizeof tail, " %d %zu %.1fms", status, bytes, ms);
    line += tail;
    if (!note.empty()) line += " (" + note + ")";
    line += '\n';
    // One write, so that the lines of several threads never interleave.
    [[maybe_unused]] ssize_t written = ::write(2, line.data(), line.size());
}

// The client a rate is kept for: the address, an IPv6 one by its /64
// (one subscriber's network).
std::string client_key(const tcp::endpoint& peer) {
    const net::ip::address address = peer.address();
    if (address.is_v6() && !address.to_v6().is_v4_mapped()) {
        net::ip::address_v6::bytes_type bytes = address.to_v6().to_bytes();
        std::fill(bytes.begin() + 8, bytes.end(), 0);
        return net::ip::address_v6(bytes).to_string() + "/64";
    }
    return address.is_v6() ? net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6()).to_string()
                           : address.to_string();
}

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, Server& server);
    void start();
    // SIGTERM: an idle connection is closed now, a busy one after its answer.
    void drain();
    ~Session();

private:
    void read_header();
    void on_header(beast::error_code ec);
    void on_body(beast::error_code ec);
    void store_upload(const std::string& client);
    void answer(Response response);
    void on_written(beast::error_code ec, bool close);
    void refuse(http::status status, std::string_view message);
    void close();

    beast::tcp_stream stream_;
    Server& server_;
    std::string peer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<Response> response_;
    std::shared_ptr<http::response<http::empty_body>> go_on_;
    std::string method_, path_, note_;
    steady_clock::time_point start_{};
    bool busy_ = false;
    bool draining_ = false;
};

class Server {
public:
    Server(Service& service, const ServerConfig& config) : service_(service), config_(config), acceptor_(io_),
        signals_(io_, SIGTERM, SIGINT), purge_timer_(io_), drain_timer_(io_), writers_(config.writers) {}

    int run(std::string& error) {
        beast::error_code ec;
        const net::ip::address address = net::ip::make_address(config_.host, ec);
        if (ec) {
            error = "not an address to listen on: " + config_.host;
            return 1;
        }
        const tcp::endpoint endpoint(address, config_.port);
        acceptor_.open(endpoint.protocol(), ec);
        if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
        if (!ec) acceptor_.bind(endpoint, ec);
        if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
        if (ec) {
            error = "cannot listen on " + config_.host + ":" + std::to_string(config_.port) + ": " + ec.message();
            return 1;
        }
        const tcp::endpoint bound = acceptor_.local_endpoint();
        const std::string host = bound.address().is_v6() ? "[" + bound.address().to_string() + "]"
                                                         : bound.address().to_string();
        std::fprintf(stderr, "zorvex-share: listening on http://%s:%u\n", host.c_str(), bound.port());
        std::fflush(stderr);
        accept();
        signals_.async_wait([this](beast::error_code e, int) {
            if (!e) drain();
        });
        schedule_purge();
        std::vector<std::thread> threads;
        for (int i = 1; i < config_.threads; ++i) threads.emplace_back([this] { io_.run(); });
        io_.run();
        for (std::thread& t : threads) t.join();
        return 0;
    }

    Service& service() { return service_; }
    net::thread_pool& writers() { return writers_; }
    const ServerConfig& config() const { return config_; }
    bool draining() const { return draining_; }

    void add(const std::shared_ptr<Session>& session) {
        std::lock_guard lock(mutex_);
        // Ended sessions are swept now and then, so the list stays near the
        // number of open connections.
        if (sessions_.size() > 2 * static_cast<size_t>(count_) + 64)
            std::erase_if(sessions_, [](const std::weak_ptr<Session>& w) { return w.expired(); });
        sessions_.push_back(session);
    }
    void forget() { --count_; }

private:
    void accept() {
        acceptor_.async_accept(net::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
            if (draining_) return;
            if (!ec) {
                if (count_ >= config_.max_connections) {
                    // Full: the connection is closed unanswered; its client tries again.
                    beast::error_code ignored;
                    socket.close(ignored);
                } else {
                    ++count_;
                    auto session = std::make_shared<Session>(std::move(socket), *this);
                    add(session);
                    session->start();
                }
            }
            accept();
        });
    }

    void schedule_purge() {
        service_.purge();
        purge_timer_.expires_after(std::chrono::seconds(config_.purge_interval_s));
        purge_timer_.async_wait([this](beast::error_code ec) {
            if (!ec && !draining_) schedule_purge();
        });
    }

    void drain() {
        draining_ = true;
        std::fprintf(stderr, "zorvex-share: draining the requests in flight\n");
        beast::error_code ignored;
        acceptor_.close(ignored);
        purge_timer_.cancel();
        std::vector<std::weak_ptr<Session>> sessions;
        {
            std::lock_guard lock(mutex_);
            sessions.swap(sessions_);
        }
        for (const auto& weak : sessions)
            if (auto s = weak.lock()) s->drain();
        // Past the deadline the last slow clients are dropped.
        drain_timer_.expires_after(std::chrono::seconds(config_.drain_s));
        drain_timer_.async_wait([this](beast::error_code ec) {
            if (!ec) io_.stop();
        });
        // Once the last session has ended, nothing keeps the loop running
        // but the timer: it is cancelled then.
        wait_for_sessions();
    }

    void wait_for_sessions() {
        if (count_ == 0) {
            drain_timer_.cancel();
            return;
        }
        auto timer = std::make_shared<net::steady_timer>(io_, std::chrono::milliseconds(20));
        timer->async_wait([this, timer](beast::error_code) { wait_for_sessions(); });
    }

    Service& service_;
    ServerConfig config_;
    net::io_context io_;
    tcp::acceptor acceptor_;
    net::signal_set signals_;
    net::steady_timer purge_timer_, drain_timer_;
    std::atomic<bool> draining_{false};
    std::atomic<int> count_{0};
    std::mutex mutex_;
    std::vector<std::weak_ptr<Session>> sessions_;
    net::thread_pool writers_;
};

Session::Session(tcp::socket socket, Server& server) : stream_(std::move(socket)), server_(server) {
    beast::error_code ec;
    const tcp::endpoint peer = stream_.socket().remote_endpoint(ec);
    peer_ = ec ? std::string("?") : client_key(peer);
}

Session::~Session() { server_.forget(); }

void Session::start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read_header(); });
}

void Session::drain() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
        self->draining_ = true;
        if (!self->busy_ && !(self->parser_ && self->parser_->got_some())) self->close();
    });
}

void Session::read_header() {
    if (draining_ || server_.draining()) return close();
    parser_.emplace();
    parser_->header_limit(server_.config().header_limit_bytes);
    // The body's limit is set once its header has been seen: until then a
    // large Content-Length is no error, so that it can be answered 413.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    busy_ = false;
    stream_.expires_after(std::chrono::seconds(server_.config().header_timeout_s));
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, size_t) { self->on_header(ec); });
}

void Session::on_header(beast::error_code ec) {
    start_ = steady_clock::now();
    if (ec) {
        // A client that went away, or was too slow, is dropped; one that sent
        // no valid header is told so, then dropped.
        if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted ||
            ec == net::error::connection_reset || ec == net::error::eof || !parser_->got_some()) {
            if (parser_->got_some()) log_line("-", "-", 0, 0, start_, "dropped: " + ec.message());
            return close();
        }
        method_ = "-";
        path_ = "-";
        if (ec == http::error::header_limit) return refuse(http::status::request_header_fields_too_large, "the header is too large");
        return refuse(http::status::bad_request, "not an HTTP request");
    }
    busy_ = true;
    const RequestHead& head = parser_->get().base();
    method_ = std::string(head.method_string());
    path_ = std::string(head.target().substr(0, head.target().find('?')));
    std::string client = peer_;
    if (server_.config().trust_forwarded) {
        const std::string_view forwarded(head["X-Forwarded-For"].data(), head["X-Forwarded-For"].size());
        if (!forwarded.empty()) {
            std::string_view last = forwarded.substr(forwarded.rfind(',') + 1);
            while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
            client = std::string(last);
        }
    }
    std::optional<Response> early;
    // A fault in answering one request ends that request, not the service.
    try {
        early = server_.service().answer_head(head, client);
    } catch (const std::exception& e) {
        note_ = e.what();
        return refuse(http::status::internal_server_error, "the service failed");
    }
    note_ = take_note();
    if (early) {
        // A body that was not read cannot be told from the next request.
        if (!parser_->is_done()) early->keep_alive(false);
        return answer(std::move(*early));
    }
    parser_->body_limit(server_.service().body_limit(head));
    // Room for the whole body at once (a sealed intro is at most a few
    // hundred KiB): read in small pieces, each piece would be one more
    // trip through the event loop.
    if (const auto length = parser_->content_length())
        buffer_.reserve(static_cast<size_t>(std::min<std::uint64_t>(*length, server_.service().config().max_bytes)) + 4096);
    stream_.expires_after(std::chrono::seconds(server_.config().body_timeout_s));
    auto read_body = [self = shared_from_this(), client] {
        http::async_read(self->stream_, self->buffer_, *self->parser_,
                         [self, client](beast::error_code e, size_t) {
                             if (e) return self->on_body(e);
                             self->store_upload(client);
                         });
    };
    // A client that asked first (curl does for large bodies) is told to go on.
    if (beast::iequals(head[http::field::expect], "100-continue") && !parser_->is_done()) {
        go_on_ = std::make_shared<http::response<http::empty_body>>(http::status::continue_, head.version());
        http::async_write(stream_, *go_on_, [self = shared_from_this(), read_body](beast::error_code e, size_t) {
            if (e) return self->close();
            read_body();
        });
        return;
    }
    read_body();
}

// An upload waits for its commit, which may take a few milliseconds and
// gathers the uploads that arrive meanwhile: it waits on a thread of the
// writers, so that the threads of the event loop go on reading and
// answering the other connections.
void Session::store_upload(const std::string& client) {
    net::post(server_.writers(), [self = shared_from_this(), client] {
        std::optional<Response> response;
        std::string note;
        try {
            response = self->server_.service().answer(self->parser_->get(), client);
            note = take_note();
        } catch (const std::exception& x) {
            note = x.what();
        }
        net::post(self->stream_.get_executor(), [self, response = std::move(response), note]() mutable {
            self->note_ = note;
            if (!response) return self->refuse(http::status::internal_server_error, "the service failed");
            self->answer(std::move(*response));
        });
    });
}

void Session::on_body(beast::error_code ec) {
    if (ec == http::error::body_limit) return refuse(http::status::payload_too_large, "larger than any sealed intro");
    if (ec == http::error::bad_chunk || ec == http::error::bad_chunk_extension)
        return refuse(http::status::bad_request, "not an HTTP request");
    log_line(method_, path_, 0, 0, start_, "dropped: " + ec.message());
    close();
}

void Session::refuse(http::status status, std::string_view message) {
    RequestHead head;
    head.version(11);
    Response response = reply(head, status, message);
    response.set("X-Content-Type-Options", "nosniff");
    response.keep_alive(false);
    response.prepare_payload();
    answer(std::move(response));
}

void Session::answer(Response response) {
    if (draining_ || server_.draining()) response.keep_alive(false);
    response_ = std::make_shared<Response>(std::move(response));
    const bool close = !response_->keep_alive();
    stream_.expires_after(std::chrono::seconds(server_.config().body_timeout_s));
    http::async_write(stream_, *response_, [self = shared_from_this(), close](beast::error_code ec, size_t) {
        self->on_written(ec, close);
    });
}

void Session::on_written(beast::error_code ec, bool close_after) {
    const size_t bytes = response_->body().size() ? response_->body().size()
                                                  : static_cast<size_t>(response_->payload_size().value_or(0));
    log_line(method_, path_, response_->result_int(), bytes, start_, note_);
    response_.reset();
    if (ec || close_after) return close();
    // An idle connection keeps no large buffer.
    if (buffer_.size() == 0 && buffer_.capacity() > 16384) buffer_.shrink_to_fit();
    read_header();
}

void Session::close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
}

}  // namespace

int serve(Service& service, const ServerConfig& config, std::string& error) {
    Server server(service, config);
    return server.run(error);
}

}  // namespace share
