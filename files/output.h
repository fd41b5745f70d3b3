// Output files written the one safe way, by every program here.
//
// A target must be a regular file or a name that does not exist yet:
// devices, FIFOs, sockets and folders are refused. A symbolic link is
// followed and its target written (the link stays). An existing file keeps
// its mode (and, for root, its owner); a file the user running the program
// could not write is refused, as cp would refuse it. Files a program
// protects (its own file, the container the show reads, its inputs) are
// never written over, and neither is any file that holds the show's
// container (a zorvex program with its picture and text, whatever its name
// and wherever it lies): only a program output (zorvex-pack --out) may
// replace one, and a program output replaces nothing else.
//
// The bytes go to a hidden temporary beside the target,
// ".NAME.zorvex-PID-XXXXXX", renamed onto the target only when complete; a
// target with more than one hard link is instead overwritten in place once
// the temporary is complete, so every name of it sees the new bytes.
// The writer holds a lock (flock) on its temporary for as long as it
// exists; the next run that writes into the same folder removes the
// temporaries nobody holds, whichever PID namespace their writer ran in.
// The node build has no locks: its temporaries are
// ".NAME.zorvex-node-XXXXXX" and are removed once untouched for a day.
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

// How an output may treat a file that holds the show's container.
enum class Replaces {
    NoProgram,  // refused: every output but a program
    Program,    // replaced: a new program (zorvex-pack --out), which replaces
                // nothing else that exists and runs whatever the old mode
};

// Checks a path as an output before anything is written. On refusal
// returns nullopt and the reason (no path, no program name) in `reason`.
std::optional<Target> check_target(const std::string& path, TargetKind kind, std::string& reason,
                                   Replaces replaces = Replaces::NoProgram);

// True when the regular file at `path` holds the show's container: the
// offset slot's marker, the slot patched, and a GIF picture where the slot
// says the picture lies (within the first 64 MiB, where an image lies).
bool holds_container(const std::string& path);

// The temporary's name beside the target, with this process's PID:
// "<folder>/.<name>.zorvex-<pid>-<tag>XXXXXX" ("node" for the PID in the
// node build; the name cut short so the whole stays within the file
// system's name limit).
std::string temp_template(const Target& target, const std::string& tag = "");

// A temporary file or folder beside a target, made under a fresh name and
// held by a lock until this object goes (the entry itself stays; the owner
// moves or removes it first).
class Temporary {
public:
    Temporary() = default;
    ~Temporary();
    Temporary(Temporary&& other) noexcept;
    Temporary& operator=(Temporary&& other) noexcept;

    // False with a reason. For a file, `fd` (when not null) receives a
    // descriptor open for writing, which the caller closes.
    bool create(const Target& target, bool folder, std::string& reason, int* fd = nullptr,
                const std::string& tag = "");
    const std::string& path() const { return path_; }
    // Lets go of the lock (after the entry was moved or removed).
    void release();

private:
    std::string path_;
    int lock_fd_ = -1;
};

// Removes, once per folder and process, the temporaries no writer holds
// (files, or folders of files, of this user). Returns how many.
int remove_stale_temporaries(const std::string& folder);

// Removes a file, or a folder of files (no deeper), not following links.
void remove_entry(const std::string& path);

// True for a name of ours: ".<name>.zorvex-<pid>-<tag><6 characters>";
// sets `pid` to the writer's PID, or to 0 for the node build's
// ".<name>.zorvex-node-<tag><6 characters>".
bool is_temporary_name(const std::string& name, long& pid);

// Ignores SIGPIPE and SIGXFSZ in the whole program, so that a closed pipe
// or the file size limit fails the write that meets it ("Broken pipe",
// "File too large") and the writer says so and removes its temporary,
// instead of the program ending there and then. Every program calls it
// first; a child started later gets the defaults back where it needs them.
void ignore_write_signals();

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
    // the temporary. False with a one-line reason. An executable output is
    // a program: it gets an executable mode and may replace a program.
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
    Temporary held_;
    std::string temp_;
    int fd_ = -1;
    int error_ = 0;  // the first write error
    bool executable_ = false;
    std::unique_ptr<Buffer> buffer_;
    std::unique_ptr<std::ostream> stream_;
};

// Writes `bytes` to `path` whole or not at all. False with
// "cannot write PATH: REASON" in `error`. An executable output as with
// OutputFile::open.
bool write_file(const std::string& path, std::span<const uint8_t> bytes, std::string& error,
                bool executable = false);

// Gives a finished temporary (file) the target's mode and owner and moves
// it into place (in place for a hard-linked target). Used by OutputFile and
// by writers whose temporary another program fills (the recorder's ffmpeg).
bool install(const Target& target, const std::string& temp, bool executable, std::string& reason);

}  // namespace files
