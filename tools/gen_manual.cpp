// gen-manual VERSION PROGRAM_FOLDER OUT_DIR
//
// Writes the manual pages zorvex.6 and zorvex-pack.1 and the bash
// completions zorvex.bash and zorvex-pack.bash into OUT_DIR, all made from
// the same option tables as the programs' --help, so that none of them can
// name an option the programs do not take or leave one out. PROGRAM_FOLDER
// is where the installed show keeps its zorvex.exe.
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "files/output.h"
#include "host/exit_codes.h"
#include "host/options.h"
#include "pack/pack_options.h"
#include "tools/roff.h"

namespace {

using tools::entry;
using tools::roff;

// Fixed prose with one generated part, the options, which are walked in table order and grouped
// under headings. The version goes into the quoted .TH argument as it is, so it must hold no
// double quote; the literals carry their own roff escapes, while text from the tables and the
// folder passes through roff().
std::string zorvex_page(const std::string& version, const std::string& folder) {
    std::string page = ".TH ZORVEX 6 \"\" \"zorvex " + version + "\" \"Games\"\n";
    page +=
        ".SH NAME\n"
        "zorvex \\- a classic MS\\-DOS VGA intro on a stand\\-in PC of its own\n"
        ".SH SYNOPSIS\n"
        ".B zorvex\n"
        "[\\fIoptions\\fR]\n"
        ".SH DESCRIPTION\n"
        ".B zorvex\n"
        "wipes the DOS text screen toward its middle, switches to 320x200 with 256\n"
        "colours, opens its picture from the centre outward and runs a bouncing,\n"
        "mirrored text scroller over a star field. A key press fades it out and\n"
        "returns to the DOS prompt. With no options it plays in a window;\n"
        ".B \\-\\-headless\n"
        "runs it on a virtual clock for traces and frame dumps, and\n"
        ".B \\-\\-record\n"
        "makes a video of it with FFmpeg.\n"
        ".PP\n"
        "Every file a run writes (traces, frame dumps, videos, screenshots) goes\n"
        "into the folder it was started from.\n"
        ".SH OPTIONS\n";
    // Null matches no section's heading, so the first option opens a section. The comparison below
    // is of pointers, not text: option_section must return the same pointer for options of one
    // section, and those options must stand together in the table, or the heading is printed
    // again.
    const char* heading = nullptr;
    const char* note = "";
    for (const host::OptionSpec& spec : host::option_table()) {
        const host::OptionSection section = host::option_section(spec.fronts);
        if (section.heading != heading) {
            // This is still the note of the section just finished, since it belongs after that
            // section's options; before the first heading it is empty and nothing is printed. The
            // .PP ends the indentation of the option entries.
            if (*note) page += ".PP\n" + roff(note) + "\n";
            std::string title = section.heading;
            // One trailing colon is dropped, so that a heading such as "Output:" becomes the
            // subsection title "Output".
            if (!title.empty() && title.back() == ':') title.pop_back();
            page += ".SS " + roff(title) + "\n";
            heading = section.heading;
            note = section.note;
        }
        page += entry(spec.name, spec.alias, spec.shown, spec.help);
    }
    // The last section has no following heading to bring its note out, so that is done here.
    if (*note) page += ".PP\n" + roff(note) + "\n";
    // The statuses named by host constants follow a change there; 0 and 203 are written out as
    // text and have to be changed by hand.
    page += ".SH EXIT STATUS\n"
            ".TP\n.B 0\nthe show ran to its end.\n"
            ".TP\n.B " + std::to_string(host::kExitFailed) +
            "\nan output could not be written, or the front end could not start.\n"
            ".TP\n.B " + std::to_string(host::kExitUsage) +
            "\na bad option, or one the chosen front end does not use; nothing was run.\n"
            ".TP\n.B " + std::to_string(host::kExitStopped) +
            "\n\\-\\-max\\-frames stopped the run, or it waited for a key no frame could bring.\n"
            ".TP\n.B 203\nthe stand\\-in PC ran out of memory (\"Runtime error 203\").\n"
            ".TP\n.B " + std::to_string(host::kExitInterrupted) +
            "\nCtrl\\-Break, a signal or a closed window interrupted the show.\n";
    page += ".SH ENVIRONMENT\n"
            ".TP\n.B ZORVEX_PRESENT\nauto, gpu or software, as \\-\\-present.\n";
    page += ".SH FILES\n"
            ".TP\n.I " + roff(folder) + "/zorvex.exe\n"
            "the program; the show reads its picture and text from the file of this\n"
            "name in its own folder.\n";
    page += ".SH SEE ALSO\n.BR zorvex\\-pack (1)\n";
    return page;
}

std::string pack_page(const std::string& version) {
    std::string page = ".TH ZORVEX-PACK 1 \"\" \"zorvex " + version + "\" \"User Commands\"\n";
    page += ".SH NAME\nzorvex\\-pack \\- make an intro of your own for zorvex, or its web page\n.SH SYNOPSIS\n";
    for (size_t i = 0; i < std::size(pack::kPackSynopsis); ++i) {
        // Without a break between them, man would fill the synopsis lines into one paragraph. The
        // first line needs none before it.
        if (i) page += ".br\n";
        page += roff(pack::kPackSynopsis[i]) + "\n";
    }
    page += ".SH DESCRIPTION\n" + roff(pack::kPackIntro) + "\n.SH OPTIONS\n";
    for (const pack::PackOption& row : pack::pack_options())
        page += entry(row.name, row.alias, row.value, row.help);
    page += ".SH NOTES\n" + roff(pack::kPackOutro) + "\n";
    page += ".SH EXIT STATUS\n0 when the output was written, 1 when an input was wrong or the output\n"
            "could not be written, 2 for a wrong command line.\n";
    page += ".SH SEE ALSO\n.BR zorvex (6)\n";
    return page;
}

// A completion function: the options, and after one that takes a value,
// file names, folder names or one of its words.
struct Completing {
    // The command's name; completion() derives the shell function's name from it.
    std::string name;
    // Names of options that take a value, sorted by what is offered for it: file names, folder
    // names, or nothing at all, as the value is free text.
    std::vector<std::string> files{}, folders{}, anything{};
    std::vector<std::pair<std::string, std::string>> words{};  // option, its words
    // Everything offered where an option may stand, aliases included.
    std::vector<std::string> options{};
};

// The parts "--a" and "--b" with "|" between them give "--a|--b", a shell case pattern; no parts
// give an empty string.
std::string joined(const std::vector<std::string>& parts, const char* between) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : between) + p;
    return out;
}

// bash-completion's own helpers read the line: _init_completion -s splits
// --name=value as the programs do, and _filedir completes names with
// blanks, quotes and line ends in them (compgen's words, split by the
// shell, cannot hold a blank).
std::string completion(const Completing& c, const std::vector<std::string>& commands) {
    // The dashes become underscores: zorvex-pack gets the function _zorvex_pack.
    std::string fn = "_" + c.name;
    for (char& ch : fn)
        if (ch == '-') ch = '_';
    std::string out = "# bash completion for " + c.name + ", made from its options table\n";
    out += fn + "()\n{\n"
                "    local cur prev words cword split\n"
                "    _init_completion -s || return\n"
                "    case $prev in\n";
    // An empty list must leave its branch out altogether, because a case branch without a pattern
    // is a syntax error in the shell.
    if (!c.files.empty()) out += "        " + joined(c.files, "|") + ")\n            _filedir\n            return ;;\n";
    if (!c.folders.empty())
        out += "        " + joined(c.folders, "|") + ")\n            _filedir -d\n            return ;;\n";
    // Each of these options needs a branch of its own, as the word lists differ. The words land
    // inside double quotes in the script, separated by blanks, so none may hold a quote, a dollar
    // sign or a blank.
    for (const auto& [option, words] : c.words)
        out += "        " + option + ")\n            COMPREPLY=($(compgen -W \"" + words +
               "\" -- \"$cur\"))\n            return ;;\n";
    // Returning with no suggestions keeps the option names below from being offered as the value.
    if (!c.anything.empty()) out += "        " + joined(c.anything, "|") + ")\n            return ;;\n";
    // split holds true or false and is run as a command. It is true after --name=value, where a
    // list of options would be wrong even if no branch above matched.
    out += "    esac\n"
           "    $split && return\n"
           "    COMPREPLY=($(compgen -W \"" + joined(c.options, " ") + "\" -- \"$cur\"))\n}\n";
    out += "complete -F " + fn + " " + joined(commands, " ") + "\n";
    return out;
}

std::string zorvex_completion() {
    Completing c{.name = "zorvex"};
    for (const host::OptionSpec& spec : host::option_table()) {
        c.options.push_back(spec.name);
        if (spec.alias) c.options.push_back(spec.alias);
        switch (spec.kind) {
        case host::ValueKind::None:
            break;
        // The view makes this a comparison of text rather than of pointers. Exactly "folder" gets
        // folder names; any other wording gets file names.
        case host::ValueKind::Name:
            (std::string_view(spec.wants) == "folder" ? c.folders : c.files).push_back(spec.name);
            break;
        case host::ValueKind::Word: {
            std::vector<std::string> words;
            // Entries with a null word have nothing to type and are passed over.
            for (const host::OptionWord& w : spec.words)
                if (w.word) words.push_back(w.word);
            c.words.emplace_back(spec.name, joined(words, " "));
            break;
        }
        // Every other kind takes a value that cannot be listed, and a kind added later lands here
        // too until it gets its own case.
        default:
            c.anything.push_back(spec.name);
        }
    }
    return completion(c, {"zorvex", "zorvex.exe"});
}

std::string pack_completion() {
    Completing c{.name = "zorvex-pack"};
    for (const pack::PackOption& row : pack::pack_options()) {
        c.options.push_back(row.name);
        if (row.alias) c.options.push_back(row.alias);
        // A null value marks a plain switch: the next word is an ordinary one, so no branch is
        // needed.
        if (!row.value) continue;
        // A word list wins over the file flag. It is already one blank-separated string here, so
        // it needs no joining.
        if (row.words)
            c.words.emplace_back(row.name, row.words);
        else
            (row.file ? c.files : c.anything).push_back(row.name);
    }
    return completion(c, {"zorvex-pack"});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: gen-manual VERSION PROGRAM_FOLDER OUT_DIR\n");
        return 2;
    }
    const std::string version = argv[1], folder = argv[2], dir = argv[3];
    // All four texts are built before the first one is written.
    const std::pair<const char*, std::string> outputs[] = {
        {"zorvex.6", zorvex_page(version, folder)},
        {"zorvex-pack.1", pack_page(version)},
        {"zorvex.bash", zorvex_completion()},
        {"zorvex-pack.bash", pack_completion()},
    };
    for (const auto& [name, text] : outputs) {
        std::string error;
        // The span only views the text, which outputs keeps alive through the loop.
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        // The first failure ends the run with status 1; files written before it stay in the
        // folder.
        if (!files::write_file(dir + "/" + name, bytes, error)) {
            std::fprintf(stderr, "gen-manual: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
