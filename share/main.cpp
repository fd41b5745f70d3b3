// zorvex-share: the share service for short links. See share_options.cpp
// for what it does and service.h for how it answers.
#include <openssl/sha.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#include "files/input.h"
#include "share/seal_ids.h"
#include "share/server.h"
#include "share/service.h"
#include "share/share_options.h"
#include "share/store.h"

#ifndef ZORVEX_VERSION
// Stands in when the build defines no version; --version prints it.
#define ZORVEX_VERSION "0"
#endif

namespace {

// Returns exit code 2 for a wrong command line, so that main can report and leave in one return
// statement.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "zorvex-share: %s\nTry 'zorvex-share --help'.\n", message.c_str());
    return 2;
}

// The counterpart for failures after the command line was accepted: exit code 1, without the hint
// at --help.
int fail(const std::string& message) {
    std::fprintf(stderr, "zorvex-share: %s\n", message.c_str());
    return 1;
}

// Accepts plain decimal digits only, so a sign, a space or an empty text is refused, while "007"
// reads as 7. The limit of ten digits keeps std::stol within a 64-bit long. value is already
// overwritten when the range check fails, so use it only after true.
bool number(const std::string& text, long low, long high, long& value) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stol(text);
    return value >= low && value <= high;
}

// Gives the content type for a file name, or null for a kind that is not served. The match is
// case-sensitive and sees only the last extension: "app.js.map" counts as ".map" and gets null.
// The result points at a string literal, so it stays valid for as long as the program runs.
const char* type_of(const std::filesystem::path& name) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"}, {".wasm", "application/wasm"},
        {".css", "text/css; charset=utf-8"}, {".json", "application/json"},
        {".webmanifest", "application/manifest+json"}, {".txt", "text/plain; charset=utf-8"},
        {".png", "image/png"}, {".gif", "image/gif"}, {".svg", "image/svg+xml"},
        {".ico", "image/vnd.microsoft.icon"}, {".jpg", "image/jpeg"},
    };
    const std::string ext = name.extension().string();
    for (const auto& [e, type] : kTypes)
        if (ext == e) return type;
    return nullptr;
}

// The pages of DIR: its regular files of the kinds a site serves, by plain
// names (no folder, no leading dot), read now so that a request never
// touches the file system.
bool load_pages(const std::string& dir, share::ServiceConfig& config, std::string& error) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) {
        error = "cannot read the pages in " + dir + ": " + ec.message();
        return false;
    }
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        // An entry whose file type cannot be determined also counts as not regular and is passed
        // over without an error.
        if (name.empty() || name[0] == '.' || !entry.is_regular_file(ec) ||
            name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-") !=
                std::string::npos)
            continue;
        const char* type = type_of(entry.path());
        if (!type) continue;
        // One page that cannot be read fails the whole load, unlike the entries skipped above.
        auto bytes = files::read_bounded(entry.path().string(), 64 * 1024 * 1024, "page", error);
        if (!bytes) return false;
        share::Page page{.bytes = std::string(bytes->begin(), bytes->end()), .type = type, .etag = "\""};
        // The tag comes from the content alone, so an unchanged file keeps its tag across
        // restarts. The first 12 bytes of the hash become 16 characters, 18 with the double quotes
        // that HTTP requires around an entity tag.
        const share::Hash hash = share::sha256(page.bytes);
        page.etag += share::base64url(std::span(hash).first(12));
        page.etag += '"';
        config.pages.emplace(name, std::move(page));
    }
    // Reached for an empty folder and also when every entry was skipped.
    if (config.pages.empty()) {
        error = "no pages in " + dir + " (make web builds them in build-web)";
        return false;
    }
    return true;
}

}  // namespace

// Reads the options into two configurations, then loads the pages, opens the store, builds the
// service on it and runs the server. Each stage returns its own exit code on failure, so nothing
// later starts.
int main(int argc, char** argv) {
    share::ServiceConfig config;
    share::ServerConfig server;
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1,
    // and 64 into 16. --threads can still set up to 256.
    server.threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    std::string db = "intros.db", postgres, pages;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const share::ShareOption* option = share::find_share_option(arg);
        if (!option) return usage_error("no option '" + arg + "'");
        // --help and --version act as soon as they are met: later arguments are not looked at, but
        // an earlier mistake has already ended the run with 2.
        if (arg == "--help") {
            std::fputs(share::share_usage().c_str(), stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("zorvex-share %s\n", ZORVEX_VERSION);
            return 0;
        }
        // This option takes no value, so it must be handled before the next argument is consumed
        // below.
        if (arg == "--trust-forwarded") {
            server.trust_forwarded = true;
            continue;
        }
        if (i + 1 >= argc) return usage_error(arg + " needs " + option->value);
        // The next argument is taken as it stands, even if it looks like an option itself.
        const std::string value = argv[++i];
        long n = 0;
        // Parses value into n and returns 0, or reports the error and returns exit code 2. n holds
        // a checked number only after a 0.
        auto count = [&](long low, long high) {
            if (!number(value, low, high, n))
                return usage_error(arg + " takes a number from " + std::to_string(low) + " to " + std::to_string(high) +
                                   ", not '" + value + "'");
            return 0;
        };
        if (arg == "--listen") {
            // The last colon separates the port, since an IPv6 host contains colons itself:
            // "[::1]:8080" gives port 8080 and, once the brackets are removed, host "::1".
            const size_t colon = value.rfind(':');
            long port = 0;
            if (colon == std::string::npos || !number(value.substr(colon + 1), 0, 65535, port))
                return usage_error("--listen takes HOST:PORT, not '" + value + "'");
            std::string host = value.substr(0, colon);
            if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
            server.host = host;
            server.port = static_cast<uint16_t>(port);
        } else if (arg == "--db") {
            db = value;
        } else if (arg == "--postgres") {
            postgres = value;
        } else if (arg == "--pages") {
            pages = value;
        } else if (arg == "--origin") {
            if (!value.starts_with("http://") && !value.starts_with("https://"))
                return usage_error("--origin takes an origin such as https://example.org, not '" + value + "'");
            // One trailing slash is dropped, because browsers send the Origin header without it.
            // The option may be repeated; each use adds an origin.
            config.origins.push_back(value.back() == '/' ? value.substr(0, value.size() - 1) : value);
        } else if (arg == "--expire-days") {
            if (int e = count(0, 36500)) return e;
            config.expire_days = static_cast<int>(n);
        } else if (arg == "--day-cap-mib") {
            if (int e = count(1, 1 << 30)) return e;
            // Widened to 64 bits before the shift from MiB to bytes: 5 becomes 5242880, and the
            // largest accepted value, 2^30, becomes 2^50.
            config.day_cap_bytes = static_cast<int64_t>(n) << 20;
        } else if (arg == "--posts-per-minute") {
            if (int e = count(0, 1000000)) return e;
            config.posts_per_minute = static_cast<int>(n);
        } else if (arg == "--threads") {
            if (int e = count(1, 256)) return e;
            server.threads = static_cast<int>(n);
        } else if (arg == "--max-connections") {
            if (int e = count(1, 1000000)) return e;
            server.max_connections = static_cast<int>(n);
        } else if (arg == "--header-timeout") {
            if (int e = count(1, 3600)) return e;
            server.header_timeout_s = static_cast<int>(n);
        } else if (arg == "--body-timeout") {
            if (int e = count(1, 3600)) return e;
            server.body_timeout_s = static_cast<int>(n);
        }
    }
    // A PostgreSQL URL given to --db replaces the value of --postgres, whatever their order,
    // because this runs after the loop.
    if (db.starts_with("postgresql://") || db.starts_with("postgres://")) postgres = db;

    std::string error;
    // Without --pages no folder is read and config.pages stays empty. Bad pages end the run before
    // a database is opened.
    if (!pages.empty() && !load_pages(pages, config, error)) return fail(error);
    // A write past the file size limit fails with EFBIG, answered 507,
    // instead of ending the process; a client gone away is a failed write.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    // A connection for each thread that may use the store at once.
    const int connections = server.threads + server.writers;
    std::unique_ptr<share::Store> store = postgres.empty() ? share::open_sqlite_store(db, connections, error)
                                                           : share::open_postgres_store(postgres, connections, error);
    if (!store) return fail("cannot open the database: " + error);
    // config is moved from here and must not be used afterwards. store is declared before service,
    // so it is destroyed after it. The lambda supplies the time in whole seconds.
    share::Service service(std::move(config), *store, [] { return static_cast<int64_t>(std::time(nullptr)); });
    // serve is found in namespace share through the types of its arguments.
    if (serve(service, server, error) != 0) return fail(error);
    return 0;
}
