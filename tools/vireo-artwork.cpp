// Build-time tool: draws the editor's artwork from its sources (tools/artwork/ArtworkBook.h describes the
// format) through the toolkit's canvas and writes every image of the manifest as "<name>.png" (1×) and
// "<name>_2x.png" (2×, drawn at twice the resolution), or "<name>_2x.png" alone for 2x-only entries.
// The source folder holds "manifest.txt" and the "*.art" sources, read in name order.
//
// Usage: vireo-artwork <source folder> <output folder>
//        vireo-artwork --sheet <source folder> <output file>   (every image at 2× on one review sheet)

#include "tools/artwork/ArtworkBook.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) throw artwork::EArtwork("cannot write " + path.string());
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 3 && args[0] == "--sheet") {
            const auto art = artwork::loadArtwork(args[1]);
            writeFile(args[2], artwork::encodePng(artwork::contactSheet(art.book, art.manifest)));
            return 0;
        }
        if (args.size() != 2 || args[0].starts_with("-")) {
            std::cerr << "usage: vireo-artwork <source folder> <output folder>\n"
                         "       vireo-artwork --sheet <source folder> <output file>\n";
            return 2;
        }
        const auto art = artwork::loadArtwork(args[0]);
        const fs::path out = args[1];
        fs::create_directories(out);
        for (const auto& e : art.manifest) {
            if (!e.only2x) writeFile(out / (e.name + ".png"), artwork::encodePng(art.book.render(e.name, 1)));
            writeFile(out / (e.name + "_2x.png"), artwork::encodePng(art.book.render(e.name, 2)));
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "vireo-artwork: " << e.what() << "\n";
        return 1;
    }
}
