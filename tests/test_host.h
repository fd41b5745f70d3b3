// A host for unit tests of the machine: it notes the retraces that begin and
// the lines the program writes, and cannot deliver a key that is not there.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace testing_support {

class TestHost final : public pc::Host {
public:
    std::vector<uint32_t> frames;      // the retraces begun, in order
    std::vector<std::string> lines;    // the text lines written
    int frame_count() const { return int(frames.size()); }
    void retrace_start(uint32_t frame) override { frames.push_back(frame); }
    void wait_for_key() override { throw pc::HostStop{3}; }
    void text_line(std::string_view s) override { lines.emplace_back(s); }
};

}  // namespace testing_support
