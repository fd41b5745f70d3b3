// A program of the build run as a user runs it: its arguments, an optional
// limit on its address space and extra environment, its standard output
// and error caught whole.
#pragma once
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace command_test {

struct Ran {
    int code = -1;    // the exit code, or -1 when a signal ended it
    int signal = 0;   // the signal that ended it
    std::string out, err;
};

struct How {
    std::string folder;           // where it starts (the caller's folder by default)
    unsigned long address_space = 0;  // bytes; 0: no limit
    std::vector<std::string> environment;  // NAME=VALUE added
};

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline Ran run(const std::vector<std::string>& argv, const How& how = {}) {
    const std::filesystem::path tmp = std::filesystem::temp_directory_path() /
                                      ("zorvex-command-" + std::to_string(::getpid()));
    std::filesystem::create_directories(tmp);
    const std::string out = (tmp / "out").string(), err = (tmp / "err").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(o, 1);
        ::dup2(e, 2);
        if (!how.folder.empty() && ::chdir(how.folder.c_str()) != 0) ::_exit(126);
        for (const std::string& v : how.environment) ::putenv(const_cast<char*>(v.c_str()));
        if (how.address_space) {
            const rlimit limit{how.address_space, how.address_space};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Ran r;
    if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.out = slurp(out);
    r.err = slurp(err);
    std::filesystem::remove_all(tmp);
    return r;
}

}  // namespace command_test
