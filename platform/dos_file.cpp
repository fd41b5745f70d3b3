/*
 * Gives the program DOS-style reading of files. A DosFile holds just an index into a table of
 * slots, and reads and closes find their slot through it. The data come from bytes the host has
 * served or, when the name is not among them, from the disk. Failures are not returned but left in
 * one shared result code until io_result fetches it. Beside this, a limited list of opens is kept
 * for the host to inspect.
 */
#include "platform/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace pc {
namespace {

// An open file: either a disk file or bytes the host serves from memory.
struct OpenFile {
    FILE* disk = nullptr;
    // Points into g_served, whose map entries stay in place when other names are added.
    const std::vector<uint8_t>* memory = nullptr;
    size_t position = 0;
    // An index and not a pointer, because g_uses may move its entries as it grows.
    int use = -1;  // its entry in g_uses, if it has one
};

constexpr int kMaxOpenFiles = 16;
OpenFile g_files[kMaxOpenFiles];
bool g_used[kMaxOpenFiles] = {};
int16_t g_result = 0;
std::map<std::string, std::vector<uint8_t>> g_served;
uint64_t g_bytes_read = 0;
uint64_t g_read_calls = 0;
std::string g_folder;
std::vector<FileUse> g_uses;

// A later failure replaces an earlier one, while a success leaves the code alone. When
// OpenResource skips bytes after an open that failed with 2, the reads set 103, and 103 is what it
// returns.
void fail(int16_t code) { g_result = code; }

// The used flag is tested as well as the range, because files_reset frees slots without touching
// the DosFile variables that name them.
OpenFile* lookup(const DosFile& f) {
    if (f.slot < 0 || f.slot >= kMaxOpenFiles || !g_used[f.slot]) return nullptr;
    return &g_files[f.slot];
}

// Where a name of the program's is looked for on the real machine.
std::string real_path(const std::string& name) {
    if (g_folder.empty() || name.empty() || name[0] == '/') return name;
    return g_folder.back() == '/' ? g_folder + name : g_folder + '/' + name;
}

FileUse* use_of(const OpenFile& f) { return f.use >= 0 ? &g_uses[size_t(f.use)] : nullptr; }

void note_past_end(OpenFile& f) {
    FileUse* u = use_of(f);
    // Only the first such read of each open is kept.
    if (!u || u->read_past_end) return;
    u->read_past_end = true;
    // Taken after the read has moved on: asking for 16 bytes of a 10-byte file that must all
    // arrive notes position 10.
    u->past_end_at = f.memory ? f.position : uint64_t(std::ftell(f.disk));
}

int16_t open_error(const std::string& name, int err) {
    switch (err) {
    case ENOENT: {
        // DOS tells a missing folder from a missing file.
        size_t slash = name.find_last_of('/');
        // A name directly under the root has no folder worth testing. For "data/a.dat" the result
        // is 3 when "data" is missing and 2 when only the file is.
        if (slash != std::string::npos && slash > 0) {
            struct stat st {};
            if (stat(name.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                return kIoPathNotFound;
        }
        return kIoFileNotFound;
    }
    case ENOTDIR:
        return kIoPathNotFound;
    default:
        return kIoAccessDenied;
    }
}

}  // namespace

void dos_open(DosFile& file, const std::string& given_name) {
    if (OpenFile* f = lookup(file)) {  // reopening closes first, as Reset does
        if (f->disk) std::fclose(f->disk);
        g_used[file.slot] = false;
    }
    file.slot = -1;
    const std::string name = given_name.substr(0, 255);
    FileUse* use = nullptr;
    int use_index = -1;
    // Once the list is full, files still open and read as usual but leave no record.
    if (g_uses.size() < kMaxFileUses) {
        use_index = int(g_uses.size());
        use = &g_uses.emplace_back();
        use->name = name;
    }
    // The variable was set to closed above, so each failure from here on leaves it closed.
    auto failed = [&](int16_t code) {
        if (use) use->open_error = code;
        fail(code);
    };
    int slot = 0;
    while (slot < kMaxOpenFiles && g_used[slot]) ++slot;
    if (slot == kMaxOpenFiles) return failed(4);  // too many open files
    OpenFile opened;
    opened.use = use_index;
    // Matched against the name as given, before the current folder is applied.
    if (auto it = g_served.find(name); it != g_served.end()) {
        opened.memory = &it->second;
        if (use) {
            use->path = name;
            use->size = it->second.size();
        }
    } else {
        const std::string path = real_path(name);
        if (use) use->path = path;
        if (name.empty()) return failed(kIoFileNotFound);
        // Without waiting: a pipe would block an ordinary open until
        // someone writes to it. What is there is looked at before (where an
        // open cannot be told not to wait, as under node) and once it is open.
        struct stat before {};
        // A folder is let through to get its own code after the open, and a failed stat is left
        // for the open to explain.
        if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode) && !S_ISDIR(before.st_mode)) {
            if (use) use->not_regular = true;
            return failed(kIoFileNotFound);
        }
        errno = 0;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // A socket cannot be opened at all; it is no file either.
            if (errno == ENXIO || errno == EOPNOTSUPP) {
                if (use) use->not_regular = true;
                return failed(kIoFileNotFound);
            }
            return failed(open_error(path, errno));
        }
        // Asked of the descriptor, since the name may have come to mean something else after the
        // first look.
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            // The zeroed st makes a failed fstat count as no folder.
            const bool folder = S_ISDIR(st.st_mode);
            ::close(fd);
            if (folder) return failed(kIoAccessDenied);
            if (use) use->not_regular = true;
            return failed(kIoFileNotFound);
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        opened.disk = ::fdopen(fd, "rb");
        // The descriptor must be closed by hand only if fdopen fails; after that fclose closes
        // both.
        if (!opened.disk) {
            ::close(fd);
            return failed(kIoAccessDenied);
        }
        if (use) use->size = uint64_t(st.st_size);
    }
    // The slot is taken only once everything has worked, so the early returns have none to give
    // back.
    g_files[slot] = opened;
    g_used[slot] = true;
    file.slot = slot;
}

void dos_block_read(DosFile& file, void* buffer, uint16_t count, uint16_t* read) {
    if (read) *read = 0;
    OpenFile* f = lookup(file);
    if (!f) return fail(kIoFileNotOpen);
    ++g_read_calls;
    size_t got = 0;
    if (f->memory) {
        // Serving a name again with fewer bytes can leave an open file's position behind the end;
        // the test keeps the unsigned subtraction from wrapping.
        size_t left = f->memory->size() > f->position ? f->memory->size() - f->position : 0;
        got = count < left ? count : left;
        if (got) std::memcpy(buffer, f->memory->data() + f->position, got);
        f->position += got;
    } else {
        got = std::fread(buffer, 1, count, f->disk);
        if (got < count && std::ferror(f->disk)) {
            std::clearerr(f->disk);
            fail(kIoAccessDenied);
        }
    }
    g_bytes_read += got;
    // With 10 bytes left and 16 asked for, a caller passing `read` gets 10 and no error, and its
    // next read gets 0 and is noted. With null the first read already sets 100.
    if (read) {
        *read = uint16_t(got);
        if (got == 0 && count > 0) note_past_end(*f);
    } else if (got < count) {
        note_past_end(*f);
        fail(kIoReadPastEnd);
    }
}

void dos_close(DosFile& file) {
    OpenFile* f = lookup(file);
    if (!f) return fail(kIoFileNotOpen);
    if (f->disk) std::fclose(f->disk);
    g_used[file.slot] = false;
    file.slot = -1;
}

int16_t io_result() {
    int16_t r = g_result;
    g_result = 0;
    return r;
}

void files_serve(const std::string& name, std::vector<uint8_t> bytes) {
    g_served[name] = std::move(bytes);
}

void files_set_folder(const std::string& folder) { g_folder = folder; }
const std::string& files_folder() { return g_folder; }
const std::vector<FileUse>& files_used() { return g_uses; }

uint64_t files_bytes_read() { return g_bytes_read; }
uint64_t files_read_calls() { return g_read_calls; }

// Served files and the folder survive, so a host can set them up before a reset.
void files_reset() {
    for (int i = 0; i < kMaxOpenFiles; ++i) {
        if (g_used[i] && g_files[i].disk) std::fclose(g_files[i].disk);
        g_used[i] = false;
    }
    g_result = 0;
    g_uses.clear();
    g_bytes_read = 0;
    g_read_calls = 0;
}

}  // namespace pc
