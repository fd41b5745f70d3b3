// A temporary folder as the stand-in PC's current folder, for runs of the
// show from the built container's blocks written there whole, cut or
// damaged.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "built_container.h"
#include "file_tree.h"
#include "platform/dos_file.h"

namespace testing_support {

class ShowFolder : public ::testing::Test {
protected:
    void SetUp() override {
        auto c = UseBuiltContainer();
        ASSERT_TRUE(c);
        built = *c;
        dir = ::testing::TempDir() + "zorvex-folder-" + std::to_string(::getpid());
        remove_tree(dir);
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
        pc::files_set_folder(dir);
    }
    void TearDown() override {
        pc::files_set_folder("");
        remove_tree(dir);
        ClearContainerOffsets();
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The built file's first `n` bytes.
    std::vector<uint8_t> first(size_t n) const {
        return std::vector<uint8_t>(built.file.begin(), built.file.begin() + std::ptrdiff_t(n));
    }

    BuiltContainer built;
    std::string dir;
};

}  // namespace testing_support
