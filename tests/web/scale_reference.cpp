// What the window shows for a screen image in a window of a given size: the
// picture placed as the window places it and scaled as the window's scaler
// must (the plain reference its tests hold it to).
//   web_scale_reference IN.rgb SW SH WIDTH HEIGHT crisp|vga OUT.rgb
// writes the picture's pixels (RGB) to OUT.rgb and "x y w h" of its place
// in the window to standard output.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "host/look.h"
#include "reference_scaler.h"

int main(int argc, char** argv) {
    if (argc != 8) {
        std::cerr << "usage: web_scale_reference IN.rgb SW SH WIDTH HEIGHT crisp|vga OUT.rgb\n";
        return 2;
    }
    const int sw = std::atoi(argv[2]), sh = std::atoi(argv[3]), width = std::atoi(argv[4]), height = std::atoi(argv[5]);
    const auto look = host::parse_look(argv[6]);
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!look || sw < 1 || sh < 1 || src.size() != size_t(sw) * sh * 3) {
        std::cerr << "web_scale_reference: bad arguments or input size\n";
        return 2;
    }
    const host::ContentRect c = host::fit_content(width, height, 4, 3);
    std::vector<uint8_t> out(size_t(c.w) * c.h * 3);
    reference::scale_rgb(src.data(), sw, sh, out.data(), c.w, c.h, host::look_for_height(*look, c.h));
    std::ofstream(argv[7], std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    std::cout << c.x << ' ' << c.y << ' ' << c.w << ' ' << c.h << '\n';
    return 0;
}
