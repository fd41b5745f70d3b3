// zorvex-pack's command line: one row per option, from which its usage
// text, its manual page and its shell completion are all made.
#pragma once
#include <span>
#include <string>
#include <string_view>

namespace pack {

struct PackOption {
    const char* name = nullptr;
    const char* alias = nullptr;
    const char* value = nullptr;  // the value's name as shown (FILE); none for a switch
    // What a missing value is said to be ("a file"), and what completes it:
    // a file name, or anything.
    const char* needs = nullptr;
    bool file = false;
    const char* help = "";        // lines, each ended by a line end but the last
    const char* words = nullptr;  // the values it takes, between blanks, where they are few
};

// Every option, in the order of the usage text.
std::span<const PackOption> pack_options();
// The row of `name` or of its alias, or none.
const PackOption* find_pack_option(std::string_view name);

// The ways the packer is called, one a line, without "usage:".
extern const char* const kPackSynopsis[5];
// What it does, before the options; what to keep in mind, after them.
extern const char* const kPackIntro;
extern const char* const kPackOutro;

std::string pack_usage();

}  // namespace pack
