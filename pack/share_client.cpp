/*
 * Loads the share module from the executable's own folder, builds the short link and draws a
 * link's QR code. The loader and the QR function report failure through an empty result and a text
 * in `error`, which they leave untouched on success.
 */
#include "pack/share_client.h"

#include <dlfcn.h>
#include <qrencode.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "content/link.h"
#include "host/png.h"

namespace pack {

const ShareUpload* LoadShareUpload(std::string& error) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string path = (self.parent_path() / "zorvex-pack-share.so").string();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        error = "cannot load the share client " + path + ": " + (why ? why : "?");
        return nullptr;
    }
    using Entry = const ShareUpload* (*)();
    // The entry point is looked up by its unmangled name, hence extern "C" in the module. The
    // version is compared before the function pointer is handed out, since C++ types cross that
    // call.
    const auto entry = reinterpret_cast<Entry>(dlsym(module, "zorvex_share_upload"));
    const ShareUpload* upload = entry ? entry() : nullptr;
    if (!upload || upload->version != kShareUploadVersion) {
        error = path + " is not this zorvex-pack's share client";
        return nullptr;
    }
    // The module is not closed: the returned struct and the function it points to live inside it.
    return upload;
}

// The key goes behind the '#', a part browsers do not send to the server.
std::string ShortLink(const std::string& page, const std::string& id, const std::array<uint8_t, 16>& key) {
    return page + (page.find('#') == std::string::npos ? "#" : "&") + "s=" + id + "." + content::Base64Url(key);
}

std::optional<std::vector<uint8_t>> QrPng(const std::string& text, int& version, std::string& error) {
    // Cleared so that ERANGE below can only come from this encoding, not from an earlier call.
    errno = 0;
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M), QRcode_free);
    if (!code) {
        error = errno == ERANGE ? "the link (" + std::to_string(text.size()) +
                                      " bytes) is too long for a QR code, which holds at most 2331 at this level; "
                                      "a short link (--share) fits"
                                : "the QR code could not be made";
        return std::nullopt;
    }
    version = code->version;
    constexpr int kScale = 8, kQuiet = 4;
    // A version 1 code is 21 modules wide, which gives (21 + 8) * 8 = 232 pixels.
    const int side = (code->width + 2 * kQuiet) * kScale;
    std::vector<uint8_t> pixels(static_cast<size_t>(side) * side, 0);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x) {
            // Only the lowest bit tells dark from light; libqrencode keeps other module
            // information in the higher ones.
            if (!(code->data[y * code->width + x] & 1)) continue;
            for (int dy = 0; dy < kScale; ++dy)
                std::fill_n(pixels.begin() + static_cast<size_t>((y + kQuiet) * kScale + dy) * side +
                                (x + kQuiet) * kScale,
                            kScale, 1);
        }
    uint8_t palette[256 * 3] = {255, 255, 255};  // entry 0 white, 1 black
    return host::encode_png_indexed(side, side, pixels.data(), palette);
}

}  // namespace pack
