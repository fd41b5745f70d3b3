// The manual pages and bash completions the build wrote name exactly the
// options of the programs' tables, with the words a word option takes.
#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/options.h"
#include "pack/pack_options.h"

namespace {

std::string Slurp(const std::string& name) {
    std::ifstream in(std::string(ZORVEX_BINARY_DIR) + "/dist/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Unroff(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '-') ++i;
        out += text[i];
    }
    return out;
}

// The option names of the entries of a manual page: each .TP is followed by
// a line ".B NAME[\fR, \fBALIAS][ \fIVALUE\fR]".
std::multiset<std::string> PageOptions(const std::string& page) {
    std::multiset<std::string> names;
    std::istringstream lines(page);
    std::string line, before;
    for (; std::getline(lines, line); before = line) {
        if (before != ".TP" || line.rfind(".B \\-", 0) != 0) continue;
        std::string text = Unroff(line.substr(3));
        text = text.substr(0, text.find(" \\fI"));
        for (size_t from = 0;;) {
            const size_t comma = text.find("\\fR, \\fB", from);
            names.insert(text.substr(from, comma - from));
            if (comma == std::string::npos) break;
            from = comma + 8;
        }
    }
    return names;
}

// A completion's options (the words offered where no value is due) and,
// for each option whose value is one of some words, those words.
struct Completion {
    std::multiset<std::string> options;
    std::map<std::string, std::string> words;
};
Completion CompletionOf(const std::string& script) {
    Completion c;
    std::istringstream lines(script);
    std::string line, branch;
    while (std::getline(lines, line)) {
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        if (line.compare(start, 2, "--") == 0 && line.back() == ')') branch = line.substr(start, line.size() - start - 1);
        const size_t w = line.find("compgen -W \"");
        if (w == std::string::npos) continue;
        const std::string list = line.substr(w + 12, line.find('"', w + 12) - w - 12);
        if (list.rfind("--", 0) != 0) {
            c.words[branch] = list;
            continue;
        }
        std::istringstream names(list);
        for (std::string name; names >> name;) c.options.insert(name);
    }
    return c;
}

struct Tool {
    const char* page;
    const char* completion;
    std::multiset<std::string> options;
    std::map<std::string, std::string> words;
};

std::vector<Tool> Tools() {
    Tool show{"zorvex.6", "zorvex.bash", {}, {}};
    for (const host::OptionSpec& spec : host::option_table()) {
        show.options.insert(spec.name);
        if (spec.alias) show.options.insert(spec.alias);
        if (spec.kind != host::ValueKind::Word) continue;
        std::string words;
        for (const host::OptionWord& w : spec.words)
            if (w.word) {
                if (!words.empty()) words += ' ';
                words += w.word;
            }
        show.words[spec.name] = words;
    }
    Tool pack{"zorvex-pack.1", "zorvex-pack.bash", {}, {}};
    for (const pack::PackOption& row : pack::pack_options()) {
        pack.options.insert(row.name);
        if (row.alias) pack.options.insert(row.alias);
        if (row.words) pack.words[row.name] = row.words;
    }
    return {show, pack};
}

TEST(Manual, EachPageHasAnEntryForEveryOptionOnce) {
    for (const Tool& tool : Tools()) EXPECT_EQ(PageOptions(Slurp(tool.page)), tool.options) << tool.page;
}

TEST(Manual, EachCompletionOffersEveryOptionOnceAndTheWordsOfEach) {
    for (const Tool& tool : Tools()) {
        const Completion c = CompletionOf(Slurp(tool.completion));
        EXPECT_EQ(c.options, tool.options) << tool.completion;
        EXPECT_EQ(c.words, tool.words) << tool.completion;
    }
}

// Every word an option takes is named with it, in its manual entry and in
// --help: in the value shown ("crisp|vga"), or where the value is a
// placeholder ("HOW"), in what it does (--aspect and --pace showed one of
// their two words, as though it were the only one).
TEST(Manual, EveryWordAnOptionTakesIsNamedInItsEntryAndItsHelp) {
    const std::string page = Unroff(Slurp("zorvex.6"));
    const std::string usage = host::usage_text();
    for (const host::OptionSpec& spec : host::option_table()) {
        if (spec.kind != host::ValueKind::Word) continue;
        const std::string name = spec.name, shown = spec.shown;
        const bool placeholder = std::all_of(shown.begin(), shown.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
        // The entry: its value on the .B line, what it does after it.
        const size_t at = page.find(".B " + name + " ");
        ASSERT_NE(at, std::string::npos) << name;
        const size_t entry_end = page.find(".TP", at);
        const std::string value = page.substr(at, page.find('\n', at) - at);
        const std::string entry = placeholder ? page.substr(at, entry_end - at) : value;
        // The usage: its value after the name, its lines up to the next option.
        const size_t line_at = usage.find("\n  " + name + " ");
        ASSERT_NE(line_at, std::string::npos) << name;
        const size_t value_at = line_at + 3 + name.size() + 1;
        const std::string line = placeholder
                                     ? usage.substr(value_at, usage.find("\n  -", value_at) - value_at)
                                     : usage.substr(value_at, usage.find(' ', value_at) - value_at);
        for (const host::OptionWord& w : spec.words) {
            if (!w.word) continue;
            EXPECT_NE(entry.find(w.word), std::string::npos) << name << " " << w.word << " in its entry: " << entry;
            EXPECT_NE(line.find(w.word), std::string::npos) << name << " " << w.word << " in --help: " << line;
        }
    }
}

// The readers above find what they look for: a fixture with an option
// given twice, one missing and a word list of its own.
TEST(Manual, TheReadersSeeWhatTheFilesSay) {
    const std::string page = ".SH OPTIONS\n.TP\n.B \\-\\-a \\fIN\\fR\ntext\n.TP\n.B \\-\\-b\\fR, \\fB\\-b\nx\n"
                             ".B \\-\\-not\n.TP\n.B \\-\\-a\n";
    EXPECT_EQ(PageOptions(page), (std::multiset<std::string>{"--a", "--a", "--b", "-b"}));
    const std::string script = "    case $prev in\n        --look)\n"
                               "            COMPREPLY=($(compgen -W \"crisp vga\" -- \"$cur\"))\n"
                               "    esac\n    COMPREPLY=($(compgen -W \"--look --x --x\" -- \"$cur\"))\n";
    const Completion c = CompletionOf(script);
    EXPECT_EQ(c.options, (std::multiset<std::string>{"--look", "--x", "--x"}));
    EXPECT_EQ(c.words, (std::map<std::string, std::string>{{"--look", "crisp vga"}}));
}

}  // namespace
