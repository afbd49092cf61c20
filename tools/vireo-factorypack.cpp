// Build-time tool: packs the factory content sources into the container the library embeds
// (presets/FactoryContainer.h). The source folder holds the container's top-level folders
// "ApplicationData" and "FactoryPresets" (a missing one is packed empty). Every "*.txt" file is a preset
// in the text form and becomes the binary preset "<name>.mvp": signature and version from its [Preset]
// section, then the values of its [Parameters] section in file order, then, when the [Preset] section
// names an Author, a Description or Tags, the custom settings block ("CuSV", version 1) with the entries
// AUTHOR, DESCRIPTION and TAGS that the preset library reads as the preset's information. Other files are
// packed as they are. Every preset must list the same parameter names in the same order as the first one
// packed. Names are packed in byte order, so the output depends only on the sources.
//
// Usage: vireo-factorypack <output> <source folder>

#include "presets/FactoryContainer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Failure {
    std::string message;
};

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

void putInt(std::vector<uint8_t>& out, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void putString(std::vector<uint8_t>& out, const std::string& text) {
    putInt(out, static_cast<int32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

float parseFloat(const std::string& text, const std::string& where) {
    if (text == "INF") return INFINITY;
    if (text == "-INF") return -INFINITY;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v))
        throw Failure{where + ": not a number: '" + text + "'"};
    return static_cast<float>(v);
}

// The parameter names of the first preset: every other must match them.
std::vector<std::string> g_names;
std::string g_namesFrom;

std::vector<uint8_t> presetFromText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Failure{"cannot read " + file.string()};
    std::string section, signature, line;
    std::string author, description, tags;
    int version = -1;
    std::vector<std::string> names;
    std::vector<float> values;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = file.string() + ":" + std::to_string(number);
        line = trim(line);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            if (line.back() != ']') throw Failure{where + ": bad section line"};
            section = trim(line.substr(1, line.size() - 2));
            if (section != "Preset" && section != "Parameters")
                throw Failure{where + ": unexpected section " + section};
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos || eq == 0) throw Failure{where + ": expected key=value"};
        const std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        if (section == "Preset") {
            if (key == "Signature") signature = value;
            if (key == "Version") version = static_cast<int>(parseFloat(value, where));
            if (key == "Author") author = value;
            if (key == "Description") description = value;
            if (key == "Tags") tags = value;
        } else if (section == "Parameters") {
            names.push_back(key);
            values.push_back(parseFloat(value, where));
        } else {
            throw Failure{where + ": value outside a section"};
        }
    }
    if (signature.size() != 4 || version < 0 || values.empty())
        throw Failure{file.string() + ": needs Signature, Version and parameters"};
    if (g_names.empty()) {
        g_names = names;
        g_namesFrom = file.string();
    } else if (names != g_names) {
        throw Failure{file.string() + ": parameters differ from those of " + g_namesFrom};
    }
    std::vector<uint8_t> out(signature.begin(), signature.end());
    putInt(out, version);
    putInt(out, static_cast<int32_t>(values.size()));
    for (const float v : values) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        putInt(out, static_cast<int32_t>(bits));
    }
    // The preset's information, keys in the order the library writes them.
    std::vector<std::pair<std::string, std::string>> information;
    if (!author.empty()) information.emplace_back("AUTHOR", author);
    if (!description.empty()) information.emplace_back("DESCRIPTION", description);
    if (!tags.empty()) information.emplace_back("TAGS", tags);
    if (!information.empty()) {
        out.insert(out.end(), {'C', 'u', 'S', 'V'});
        putInt(out, 1);
        putInt(out, static_cast<int32_t>(information.size()));
        for (const auto& [key, value] : information) {
            putString(out, key);
            putString(out, value);
        }
    }
    return out;
}

std::vector<FactoryContainer::Node> packFolder(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    for (const auto& e : fs::directory_iterator(folder))
        entries.push_back(e);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename().string() < b.path().filename().string();
    });
    std::vector<FactoryContainer::Node> nodes;
    for (const auto& e : entries) {
        const std::string name = e.path().filename().string();
        if (e.is_directory()) {
            nodes.push_back(FactoryContainer::Node::directory(name, packFolder(e.path())));
        } else if (e.path().extension() == ".txt") {
            nodes.push_back(
                FactoryContainer::Node::file(e.path().stem().string() + ".mvp", presetFromText(e.path())));
        } else {
            std::ifstream in(e.path(), std::ios::binary);
            nodes.push_back(
                FactoryContainer::Node::file(name, std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                                                        std::istreambuf_iterator<char>())));
        }
    }
    return nodes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: vireo-factorypack <output> <source folder>\n";
        return 2;
    }
    try {
        const fs::path source = argv[2];
        std::vector<FactoryContainer::Node> top;
        for (const char* name : {"ApplicationData", "FactoryPresets"}) {
            const fs::path folder = source / name;
            top.push_back(FactoryContainer::Node::directory(
                name, fs::is_directory(folder) ? packFolder(folder) : std::vector<FactoryContainer::Node>{}));
        }
        std::vector<uint8_t> bytes;
        std::string error;
        if (!FactoryContainer::build(top, bytes, &error)) throw Failure{error};
        const std::string temporary = std::string(argv[1]) + ".tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            if (!out.flush()) throw Failure{"cannot write " + temporary};
        }
        fs::rename(temporary, argv[1]);
    } catch (const Failure& f) {
        std::cerr << "vireo-factorypack: " << f.message << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "vireo-factorypack: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
