// The PNG decoder: any bytes either decode to a consistent bitmap (premultiplied pixels, a truthful
// opaque flag) or raise gui::EBitmap with one of the decoder's messages.
#include "gui/PNGFiler.h"

#include <cstdint>
#include <cstring>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const gui::BitmapRef b = gui::decodeImage(std::span<const std::uint8_t>(data, size));
        if (!b || b->width() < 1 || b->height() < 1) __builtin_trap();
        if (b->pixels().size() != std::size_t(b->width()) * std::size_t(b->height())) __builtin_trap();
        bool opaque = true;
        for (std::uint32_t p : b->pixels()) {
            const std::uint32_t a = p >> 24;
            if (((p >> 16) & 255) > a || ((p >> 8) & 255) > a || (p & 255) > a) __builtin_trap();
            if (a < 255) opaque = false;
        }
        if (opaque != b->opaque()) __builtin_trap();
    } catch (const gui::EBitmap& e) {
        const char* m = e.what();
        if (std::strcmp(m, "Unknown file format") != 0 && std::strcmp(m, "Invalid PNG image") != 0 &&
            std::strcmp(m, "Unsupported PNG format") != 0)
            __builtin_trap();
    }
    return 0;
}
