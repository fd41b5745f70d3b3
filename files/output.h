// Output files written the one safe way, by every program here.
//
// A target must be a regular file or a name that does not exist yet:
// devices, FIFOs, sockets and folders are refused. A symbolic link is
// followed and its target written (the link stays). An existing file keeps
// its mode (and, for root, its owner); a file the user running the program
// could not write is refused, as cp would refuse it. Files a program
// protects (its own file, the container the show reads, its inputs) are
// never written over.
//
// The bytes go to a hidden temporary beside the target,
// ".NAME.zorvex-PID-XXXXXX", renamed onto the target only when complete; a
// target with more than one hard link is instead overwritten in place once
// the temporary is complete, so every name of it sees the new bytes.
// Temporaries left by runs that are no longer running (their PID is gone)
// are removed by the next run that writes into the same folder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <sys/stat.h>

namespace files {

// Never write over this file (compared by device and inode, so other names,
// hard links and symbolic links of it count too); `what` names it in the
// refusal ("it is WHAT"). A path that does not exist protects nothing.
// protect_own_program() protects the running executable.
void protect(const std::string& path, const std::string& what);
void protect_own_program();
// Forgets every protected file (for tests).
void clear_protected();

enum class TargetKind {
    File,    // a regular file, or a new name
    Folder,  // a folder (existing, or a new name); the caller checks what it holds
};

struct Target {
    std::string given;     // the path as given
    std::string path;      // absolute, the last component's symbolic links followed
    std::string folder;    // absolute folder of `path`
    std::string name;      // last component of `path`
    bool exists = false;
    struct stat st {};     // of the existing target
};

// Checks a path as an output before anything is written. On refusal
// returns nullopt and the reason (no path, no program name) in `reason`.
std::optional<Target> check_target(const std::string& path, TargetKind kind, std::string& reason);

// The temporary's name beside the target, with this process's PID:
// "<folder>/.<name>.zorvex-<pid>-<tag>XXXXXX" (the name cut short so the
// whole stays within the file system's name limit).
std::string temp_template(const Target& target, const std::string& tag = "");

// Removes, once per folder and process, the temporaries of runs that are
// no longer running (files, or folders of files). Returns how many.
int remove_stale_temporaries(const std::string& folder);

// Removes a file, or a folder of files (no deeper), not following links.
void remove_entry(const std::string& path);

// True for a name of ours: ".<name>.zorvex-<pid>-<tag><6 characters>";
// sets `pid` to the writer's PID.
bool is_temporary_name(const std::string& name, long& pid);

// The mode a new output gets: 0666 (0777 for an executable) less the umask.
mode_t new_file_mode(bool executable);

// One output file, written through a temporary.
class OutputFile {
public:
    OutputFile();
    ~OutputFile();  // discards what was not committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Checks the target, removes stale temporaries beside it and creates
    // the temporary. False with a one-line reason.
    bool open(const std::string& path, std::string& reason, bool executable = false);
    bool write(const void* data, size_t bytes);
    // A stream onto the file, buffered; its failures count as write failures.
    std::ostream& stream();
    // Completes the file: flushes, gives it the target's mode (and owner),
    // and moves it into place. False with a reason; the temporary is gone
    // either way.
    bool commit(std::string& reason);
    void discard();

    bool is_open() const { return fd_ >= 0; }
    const Target& target() const { return target_; }
    const std::string& temp_path() const { return temp_; }

private:
    class Buffer;
    bool fail(int err);

    Target target_;
    std::string temp_;
    int fd_ = -1;
    int error_ = 0;  // the first write error
    bool executable_ = false;
    std::unique_ptr<Buffer> buffer_;
    std::unique_ptr<std::ostream> stream_;
};

// Writes `bytes` to `path` whole or not at all. False with
// "cannot write PATH: REASON" in `error`.
bool write_file(const std::string& path, std::span<const uint8_t> bytes, std::string& error,
                bool executable = false);

// Gives a finished temporary (file) the target's mode and owner and moves
// it into place (in place for a hard-linked target). Used by OutputFile and
// by writers whose temporary another program fills (the recorder's ffmpeg).
bool install(const Target& target, const std::string& temp, bool executable, std::string& reason);

}  // namespace files
