// Test programs are not the container: a show run in-process reads its
// picture and text from the built zorvex.exe in the build folder, at the
// offsets patched into that file.
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "content/container.h"
#include "files/input.h"
#include "intro/container.h"

namespace testing_support {

struct BuiltContainer {
    std::vector<uint8_t> file;
    container::Layout layout;
};

// Reads the built zorvex.exe and points the show at its blocks; fails the
// test (and returns nothing) when the file is not a container.
inline std::optional<BuiltContainer> UseBuiltContainer() {
    std::string error;
    auto file = files::read_file(std::string(ZORVEX_BINARY_DIR) + "/zorvex.exe", error);
    EXPECT_TRUE(file) << error;
    if (!file) return std::nullopt;
    auto layout = container::ReadLayout(*file, error);
    EXPECT_TRUE(layout) << error;
    if (!layout) return std::nullopt;
    UseContainerOffsets(int32_t(layout->text_offset), int32_t(layout->picture_offset));
    return BuiltContainer{std::vector<uint8_t>(file->begin(), file->end()), *layout};
}

// A fixture whose tests run the show from the built container.
class FromBuiltContainer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(UseBuiltContainer()); }
    void TearDown() override { ClearContainerOffsets(); }
};

}  // namespace testing_support
