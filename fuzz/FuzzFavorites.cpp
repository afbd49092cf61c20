// The favourites file: every entry it yields lies inside the folder that holds the file.
#include "presets/PresetFavorites.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::string& path : PresetFavorites::parse(text, "/presets")) {
        if (path.rfind("/presets/", 0) != 0 || path.size() == 9) __builtin_trap();
        const bool endsInParent = path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0;
        if (path.find("/../") != std::string::npos || endsInParent) __builtin_trap();
        if (path.find('\n') != std::string::npos) __builtin_trap();
    }
    return 0;
}
