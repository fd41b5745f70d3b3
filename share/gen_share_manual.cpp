// gen-share-manual VERSION OUT_DIR: writes zorvex-share.1 into OUT_DIR from
// the same option table as zorvex-share --help.
#include <cstdio>
#include <string>

#include "files/output.h"
#include "share/share_options.h"
#include "tools/roff.h"

// Builds the whole page in memory and writes it in one call at the end. Exit code 2 means a wrong
// argument count, 1 a failed write.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gen-share-manual VERSION OUT_DIR\n");
        return 2;
    }
    using tools::roff;
    const std::string version = argv[1];
    // The date field of .TH stays empty, so the page depends only on the version and the shared
    // option texts.
    std::string page = ".TH ZORVEX-SHARE 1 \"\" \"zorvex " + version + "\" \"User Commands\"\n";
    page += ".SH NAME\nzorvex\\-share \\- the share service for zorvex's short links\n.SH SYNOPSIS\n";
    // roff would fill the synopsis lines into one paragraph; .br goes before each line but the
    // first to keep them apart.
    for (size_t i = 0; i < std::size(share::kShareSynopsis); ++i) {
        if (i) page += ".br\n";
        page += roff(share::kShareSynopsis[i]) + "\n";
    }
    page += ".SH DESCRIPTION\n" + roff(share::kShareIntro) + "\n.SH OPTIONS\n";
    for (const share::ShareOption& row : share::share_options())
        page += tools::entry(row.name, nullptr, row.value, row.help);
    page += ".SH NOTES\n" + roff(share::kShareOutro) + "\n";
    page += ".SH EXIT STATUS\n0 after SIGTERM or SIGINT, once the requests in flight were answered;\n"
            "1 when the database or the pages could not be opened or the address\n"
            "not listened on; 2 for a wrong command line.\n";
    page += ".SH FILES\n.TP\n.I /lib/systemd/system/zorvex\\-share.service\n"
            "the service's unit; its options are set with\n.B systemctl edit zorvex\\-share\n"
            "(ZORVEX_SHARE_OPTIONS).\n";
    page += ".SH SEE ALSO\n.BR zorvex\\-pack (1),\n.BR zorvex (6)\n";
    std::string error;
    // The span only views page's buffer, so page must stay unchanged until write_file returns.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(page.data()), page.size());
    if (!files::write_file(std::string(argv[2]) + "/zorvex-share.1", bytes, error)) {
        std::fprintf(stderr, "gen-share-manual: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
