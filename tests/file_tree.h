// Small file-tree helpers for tests that look at what a run left behind.
#pragma once
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace testing_support {

// The names in a folder, sorted; none when it cannot be read.
inline std::vector<std::string> list_names(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Removes a file or a folder with all it holds (links themselves, not what
// they point at); nothing when it is not there.
inline void remove_tree(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

}  // namespace testing_support
