/*
 * Holds the option table and the prose around it, and puts them together as the usage text. The
 * lookup and the usage text read the same rows, so a row added to the table is at once found by
 * name and shown in the help. Nothing here parses a value or applies a default; a row only says
 * whether a value is to be named. All of it is constant data, so calls need no order.
 */
#include "share/share_options.h"

#include <algorithm>

namespace share {
namespace {

// Rows are shown in this order. The defaults in the help are plain text: 4096 MiB repeats
// ServiceConfig's int64_t{4} << 30 and 30 its posts_per_minute, so a change there needs one here.
constexpr ShareOption kRows[] = {
    {"--listen", "HOST:PORT",
     "the address to listen on (127.0.0.1:8080; [::1]:8080 for\n"
     "IPv6; port 0 lets the system choose, and the log names it)."},
    {"--db", "FILE",
     "the SQLite file the intros are kept in (intros.db), made\n"
     "when missing; a postgresql:// address selects PostgreSQL."},
    {"--postgres", "CONNINFO",
     "keeps the intros in PostgreSQL instead (libpq's connection\n"
     "string or address); any number of processes may share one\n"
     "database."},
    {"--pages", "DIR",
     "also serves the web pages in DIR (zorvex.html,\n"
     "zorvex-maker.html, ...), read when the service starts, so\n"
     "that one command runs the whole site."},
    {"--origin", "ORIGIN",
     "a page origin (https://example.org) whose pages may call\n"
     "the service; may be given more than once. The service's own\n"
     "pages need none."},
    {"--expire-days", "N", "removes intros N days after they were stored (0, the\ndefault: they are kept)."},
    {"--day-cap-mib", "N", "the most the service stores in one day, in MiB (4096);\n507 beyond it until the next day (UTC)."},
    {"--posts-per-minute", "N",
     "uploads and deletes one client may make in a minute (30),\n"
     "all at once or spread out; 429 with Retry-After beyond\n"
     "them, 0 for no limit. Counted in each process."},
    {"--trust-forwarded", nullptr,
     "counts the rate for the last address of X-Forwarded-For\n"
     "(behind a proxy that sets it) instead of the peer's."},
    {"--threads", "N", "threads that serve requests (the machine's cores, up to 16)."},
    {"--max-connections", "N", "open connections at most (4096); more are closed unanswered."},
    {"--header-timeout", "SECONDS", "time for a request's header (10); slower clients are dropped."},
    {"--body-timeout", "SECONDS", "time for a request's body, and for the answer (30)."},
    {"--help", nullptr, "this text."},
    {"--version", nullptr, "the program's version."},
};

// Past the widest option with its value ("--posts-per-minute N").
constexpr size_t kHelpColumn = 24;

}  // namespace

// The extern declarations in the header give these constants external linkage; without them a
// const at namespace scope would be private to this file.
const char* const kShareSynopsis[2] = {
    "zorvex-share [--pages DIR] [--db FILE] [--listen HOST:PORT] [options]",
    "zorvex-share --postgres CONNINFO [--pages DIR] [--listen HOST:PORT] [options]",
};

const char* const kShareIntro =
    "Keeps sealed intros for short links: POST /v1/intros stores one and\n"
    "answers its id and delete token, GET /v1/intros/ID gives it back,\n"
    "DELETE /v1/intros/ID with the token removes it, GET /v1/health checks\n"
    "the database. An intro is sealed with AES-128-GCM before it is sent; its\n"
    "key stays in the link (BASE/zorvex.html#s=ID.KEY), so the service keeps\n"
    "only what it cannot read.";

const char* const kShareOutro =
    "SIGTERM stops taking connections, answers every request already begun\n"
    "and then ends; an intro is answered 201 only once it is committed.\n"
    "Each request is one line on standard error, without bodies or keys.";

// The span views a static array, so it stays valid for the whole run.
std::span<const ShareOption> share_options() { return kRows; }

// Matches the whole name, dashes included: "--db" finds its row, "--d" or "--db=x" gives null.
const ShareOption* find_share_option(std::string_view name) {
    const auto* row = std::find_if(std::begin(kRows), std::end(kRows), [&](const ShareOption& o) { return o.name == name; });
    return row == std::end(kRows) ? nullptr : row;
}

std::string share_usage() {
    std::string text;
    // Both prefixes are seven characters wide, so the second form lines up under the first.
    for (const char* line : kShareSynopsis) text += std::string(text.empty() ? "usage: " : "       ") + line + "\n";
    text += std::string("\n") + kShareIntro + "\n\n";
    for (const ShareOption& row : kRows) {
        std::string left = std::string("  ") + row.name;
        if (row.value) left += std::string(" ") + row.value;
        // At least one space always follows the option: "  --header-timeout SECONDS" takes 26
        // characters, so it is padded to 27 rather than cut to 24.
        left.resize(std::max(kHelpColumn, left.size() + 1), ' ');
        text += left;
        for (const char* c = row.help; *c; ++c) {
            text += *c;
            // Indents continuation lines to the help column. A help text ending in a line end
            // would leave a line of spaces here, as the last line end is added after the loop.
            if (*c == '\n') text += std::string(kHelpColumn, ' ');
        }
        text += '\n';
    }
    return text + "\n" + kShareOutro + "\n";
}

}  // namespace share
