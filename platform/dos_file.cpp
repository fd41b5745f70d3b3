#include "platform/dos_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sys/stat.h>

namespace pc {
namespace {

// An open file: either a disk file or bytes the host serves from memory.
struct OpenFile {
    FILE* disk = nullptr;
    const std::vector<uint8_t>* memory = nullptr;
    size_t position = 0;
};

constexpr int kMaxOpenFiles = 16;
OpenFile g_files[kMaxOpenFiles];
bool g_used[kMaxOpenFiles] = {};
int16_t g_result = 0;
std::map<std::string, std::vector<uint8_t>> g_served;
uint64_t g_bytes_read = 0;
uint64_t g_read_calls = 0;

void fail(int16_t code) { g_result = code; }

OpenFile* lookup(const DosFile& f) {
    if (f.slot < 0 || f.slot >= kMaxOpenFiles || !g_used[f.slot]) return nullptr;
    return &g_files[f.slot];
}

int16_t open_error(const std::string& name, int err) {
    switch (err) {
    case ENOENT: {
        // DOS tells a missing folder from a missing file.
        size_t slash = name.find_last_of('/');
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

void DosOpen(DosFile& file, const std::string& given_name) {
    if (OpenFile* f = lookup(file)) {  // reopening closes first, as Reset does
        if (f->disk) std::fclose(f->disk);
        g_used[file.slot] = false;
    }
    file.slot = -1;
    const std::string name = given_name.substr(0, 255);
    int slot = 0;
    while (slot < kMaxOpenFiles && g_used[slot]) ++slot;
    if (slot == kMaxOpenFiles) return fail(4);  // too many open files
    OpenFile opened;
    if (auto it = g_served.find(name); it != g_served.end()) {
        opened.memory = &it->second;
    } else {
        if (name.empty()) return fail(kIoFileNotFound);
        struct stat st {};
        if (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(kIoAccessDenied);
        errno = 0;
        opened.disk = std::fopen(name.c_str(), "rb");
        if (!opened.disk) return fail(open_error(name, errno));
    }
    g_files[slot] = opened;
    g_used[slot] = true;
    file.slot = slot;
}

void DosBlockRead(DosFile& file, void* buffer, uint16_t count, uint16_t* read) {
    if (read) *read = 0;
    OpenFile* f = lookup(file);
    if (!f) return fail(kIoFileNotOpen);
    ++g_read_calls;
    size_t got = 0;
    if (f->memory) {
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
    if (read) {
        *read = uint16_t(got);
    } else if (got < count) {
        fail(kIoReadPastEnd);
    }
}

void DosClose(DosFile& file) {
    OpenFile* f = lookup(file);
    if (!f) return fail(kIoFileNotOpen);
    if (f->disk) std::fclose(f->disk);
    g_used[file.slot] = false;
    file.slot = -1;
}

int16_t IOResult() {
    int16_t r = g_result;
    g_result = 0;
    return r;
}

void files_serve(const std::string& name, std::vector<uint8_t> bytes) {
    g_served[name] = std::move(bytes);
}

uint64_t files_bytes_read() { return g_bytes_read; }
uint64_t files_read_calls() { return g_read_calls; }

void files_reset() {
    for (int i = 0; i < kMaxOpenFiles; ++i) {
        if (g_used[i] && g_files[i].disk) std::fclose(g_files[i].disk);
        g_used[i] = false;
    }
    g_result = 0;
    g_bytes_read = 0;
    g_read_calls = 0;
}

}  // namespace pc
