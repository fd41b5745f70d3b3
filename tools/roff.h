// Text for the manual pages that tools/gen_manual.cpp and
// share/gen_share_manual.cpp write from the programs' option tables.
#pragma once
#include <cctype>
#include <string>
#include <string_view>

namespace tools {

// Text for roff: a backslash as \e, a minus that starts an option as \-
// (a hyphen inside a word stays one), the help's line breaks and the
// usage text's indents as single blanks, and no line that starts with a
// control character.
inline std::string roff(std::string_view text) {
    std::string out;
    char before = ' ';
    for (char c : text) {
        if ((c == ' ' || c == '\n') && (before == ' ' || before == '\n')) continue;
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-' && !(std::isalnum(static_cast<unsigned char>(before)))) {
            out += "\\-";
        } else if (c == '\n') {
            out += ' ';
        } else {
            if ((c == '.' || c == '\'') && (out.empty() || out.back() == '\n')) out += "\\&";
            out += c;
        }
        before = c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// One option's entry: its name (and alias) in bold, its value in italics.
inline std::string entry(const char* name, const char* alias, const char* value, const char* help) {
    std::string out = ".TP\n.B " + roff(name);
    if (alias) out += "\\fR, \\fB" + roff(alias);
    if (value) out += " \\fI" + roff(value) + "\\fR";
    return out + "\n" + roff(help) + "\n";
}

}  // namespace tools
