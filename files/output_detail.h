// What the pieces of the output layer share inside it: the file system's
// answers as this build has them, and two small helpers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace files::detail {

#ifdef __EMSCRIPTEN__
// Under node there are no locks (flock pretends to succeed), a PID of 42
// for every run, a umask of 0777 and a user id of 0: node's own answers are
// asked for instead.
constexpr bool kLocks = false;
#else
constexpr bool kLocks = true;
#endif
mode_t current_umask();
uid_t user_id();

inline std::string join(const std::string& folder, const std::string& name) {
    return (folder == "/" ? "" : folder) + "/" + name;
}

}  // namespace files::detail
