// The share service's request handling on any bytes: Beast's parser with
// the limits the server sets, then the service's answer to what it
// parsed (several requests on one connection included), each answer
// serialised as the server would send it. Nothing may crash, and every
// answer must be a status the service gives.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <limits>
#include <sstream>
#include <string>

#include "share/service.h"
#include "share/store.h"

namespace {

share::Store& store() {
    static std::unique_ptr<share::Store> s = [] {
        std::string error;
        auto made = share::open_sqlite_store(":memory:", 1, error);
        if (!made) std::abort();
        return made;
    }();
    return *s;
}

share::Service& service() {
    static share::Service s = [] {
        share::ServiceConfig config;
        config.max_bytes = 4096;
        config.posts_per_minute = 0;
        config.expire_days = 30;
        config.origins = {"https://pages.example"};
        config.pages["zorvex.html"] = share::Page{"<!doctype html>", "text/html; charset=utf-8", "\"p\""};
        return share::Service(config, store(), [] { return int64_t{1700000000}; });
    }();
    return s;
}

void check(const share::Response& response) {
    const int status = response.result_int();
    if (status < 200 || status > 599) std::abort();
    std::ostringstream out;
    out << response;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace http = boost::beast::http;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (int requests = 0; requests < 4 && !input.empty(); ++requests) {
        http::request_parser<http::string_body> parser;
        parser.header_limit(8192);
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        parser.eager(false);
        boost::beast::error_code ec;
        size_t used = parser.put(boost::asio::buffer(input.data(), input.size()), ec);
        if (ec || !parser.is_header_done()) return 0;
        input.remove_prefix(used);
        std::optional<share::Response> early = service().answer_head(parser.get().base(), "198.51.100.7");
        if (early) {
            check(*early);
            if (!parser.is_done()) return 0;
            continue;
        }
        parser.body_limit(service().body_limit(parser.get().base()));
        while (!parser.is_done() && !input.empty()) {
            used = parser.put(boost::asio::buffer(input.data(), input.size()), ec);
            if (ec == http::error::need_more) break;
            if (ec) return 0;
            input.remove_prefix(used);
            if (used == 0) break;
        }
        if (!parser.is_done()) return 0;
        check(service().answer(parser.get(), "198.51.100.7"));
    }
    return 0;
}
