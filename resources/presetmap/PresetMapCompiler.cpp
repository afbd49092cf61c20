// Build-time tool: compiles a readable preset map (see PresetMap_MVe2_1.txt for the syntax) into the
// binary map the library embeds: tag "PMap", int32 1, int32 N, int32 M, M int32 targets (-1 dropped),
// then the K int32 new parameters, all little-endian. The map is checked completely: every stored
// position mapped once, no parameter targeted twice, and the new list naming exactly the parameters
// that no stored position reaches.
//
// Usage: vireo-presetmap <source.txt> <output>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Thrown for any error; main prints the message, which begins with the file name and often the
// line number.
struct Failure {
    std::string message;
};

// Accepts only a whole decimal number from 0 to 1000000. A partial parse such as "12x" stops at 2
// of 3 characters and is rejected; exceptions from std::stol become used = 0.
long parseNumber(const std::string& text, const std::string& where) {
    std::size_t used = 0;
    long v = 0;
    try {
        v = std::stol(text, &used, 10);
    } catch (...) {
        used = 0;
    }
    if (used == 0 || used != text.size() || v < 0 || v > 1000000)
        throw Failure{where + ": not a position: '" + text + "'"};
    return v;
}

void put(std::vector<unsigned char>& out, std::int32_t v) {
    // Byte i holds bits 8i to 8i+7, so 1 is written as 01 00 00 00 and -1 as FF FF FF FF.
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(u >> (8 * i)));
}

std::vector<unsigned char> compile(std::istream& in, const std::string& name) {
    long current = -1, stored = -1;
    // Each entry is -2 until mapped, -1 when dropped, otherwise the target parameter.
    std::vector<long> mapping; // -2: not yet mapped
    std::vector<long> added;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = name + ":" + std::to_string(number);
        // Everything from '#' on is removed before the words are split.
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty()) continue;
        if (w[0] == "current" && w.size() == 2) {
            current = parseNumber(w[1], where);
        } else if (w[0] == "stored" && w.size() == 2) {
            stored = parseNumber(w[1], where);
            // A later "stored" line discards every mapping made so far.
            mapping.assign(static_cast<std::size_t>(stored), -2);
        } else if (w[0] == "new" && w.size() >= 2) {
            // "new" lines accumulate, so the list may span several lines.
            for (std::size_t i = 1; i < w.size(); ++i)
                added.push_back(parseNumber(w[i], where));
        } else if (w.size() == 3 && w[1] == "->") {
            if (stored < 0 || current < 0) throw Failure{where + ": 'current' and 'stored' must come first"};
            long first = 0, last = 0;
            // A range maps consecutively: "10..12 -> 20" maps 10, 11 and 12 to 20, 21 and 22, and
            // the check below then needs 22 below current.
            if (const auto dots = w[0].find(".."); dots != std::string::npos) {
                first = parseNumber(w[0].substr(0, dots), where);
                last = parseNumber(w[0].substr(dots + 2), where);
            } else {
                first = last = parseNumber(w[0], where);
            }
            // Since last stays below stored, every index written into mapping is in range.
            if (first > last || last >= stored)
                throw Failure{where + ": stored positions outside 0.." + std::to_string(stored - 1)};
            const bool drop = w[2] == "drop";
            const long to = drop ? -1 : parseNumber(w[2], where);
            if (!drop && to + (last - first) >= current)
                throw Failure{where + ": targets beyond the current parameter count"};
            for (long p = first; p <= last; ++p) {
                if (mapping[static_cast<std::size_t>(p)] != -2)
                    throw Failure{where + ": stored position " + std::to_string(p) + " mapped twice"};
                mapping[static_cast<std::size_t>(p)] = drop ? -1 : to + (p - first);
            }
        } else {
            throw Failure{where + ": cannot read '" + line + "'"};
        }
    }
    // Checked after the whole file; an absent line leaves -1 and fails here like a 0.
    if (current <= 0 || stored <= 0) throw Failure{name + ": 'current' and 'stored' must be above 0"};
    std::set<long> reached;
    for (std::size_t p = 0; p < mapping.size(); ++p) {
        if (mapping[p] == -2)
            throw Failure{name + ": stored position " + std::to_string(p) + " is not mapped"};
        // Dropped positions are not counted, so any number of positions may be dropped.
        if (mapping[p] >= 0 && !reached.insert(mapping[p]).second)
            throw Failure{name + ": parameter " + std::to_string(mapping[p]) + " is targeted twice"};
    }
    // With current 5 and reached {0, 1, 3}, the "new" list must be exactly 2 and 4; "2 4 4" fails
    // the size comparison.
    std::set<long> expected;
    for (long i = 0; i < current; ++i)
        if (!reached.count(i)) expected.insert(i);
    const std::set<long> given(added.begin(), added.end());
    if (given != expected || given.size() != added.size()) {
        std::string list;
        for (long i : expected)
            list += " " + std::to_string(i);
        throw Failure{name +
                      ": the 'new' list must name exactly the parameters no stored value reaches:" + list};
    }

    // After the tag come the format number 1, current, stored, the stored targets and then the new
    // parameters.
    std::vector<unsigned char> out = {'P', 'M', 'a', 'p'};
    put(out, 1);
    put(out, static_cast<std::int32_t>(current));
    put(out, static_cast<std::int32_t>(stored));
    for (long t : mapping)
        put(out, static_cast<std::int32_t>(t));
    for (long i : added)
        put(out, static_cast<std::int32_t>(i));
    return out;
}

} // namespace

int main(int argc, char** argv) {
    // Exit codes: 2 for wrong usage, 1 for open, compile or write failures, 0 on success.
    if (argc != 3) {
        std::cerr << "usage: vireo-presetmap <source.txt> <output>\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << argv[1] << ": cannot open\n";
        return 1;
    }
    try {
        const auto bytes = compile(in, argv[1]);
        // The output is opened only after compile succeeds, so an invalid map leaves an existing
        // output file untouched.
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::cerr << argv[2] << ": cannot write\n";
            return 1;
        }
    } catch (const Failure& f) {
        std::cerr << f.message << "\n";
        return 1;
    }
    return 0;
}
