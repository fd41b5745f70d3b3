// zorvex-share's command line: one row per option, from which its usage
// text and its manual page are made.
#pragma once
#include <span>
#include <string>
#include <string_view>

namespace share {

struct ShareOption {
    const char* name = nullptr;
    const char* value = nullptr;  // the value's name as shown; none for a switch
    const char* help = "";        // lines, each ended by a line end but the last
};

std::span<const ShareOption> share_options();
const ShareOption* find_share_option(std::string_view name);

extern const char* const kShareSynopsis[2];
extern const char* const kShareIntro;
extern const char* const kShareOutro;

std::string share_usage();

}  // namespace share
