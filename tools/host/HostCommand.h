#pragma once
// The vireo-host command line: parses the options, drives a ClapHostSession and prints the report.
// Kept in the library so tests can run the command in-process.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

struct HostCommandOptions {
    struct Setting {
        std::string name;
        std::string text;
    };
    struct Automation {
        std::string name;
        uint32_t offset = 0; // frame within the first block
        std::string text;
    };

    std::string plugin;
    bool help = false;
    bool info = false;
    bool params = false;
    size_t paramLimit = 0; // 0: all
    std::vector<Setting> settings;
    std::vector<Automation> automations;
    std::string input;  // audio file
    std::string signal; // impulse, sine, noise, sweep
    double seconds = 1.0;
    double frequency = 1000.0; // Hz
    double levelDb = -6.0;     // dBFS
    double sampleRate = 48000.0;
    bool sampleRateGiven = false;
    uint32_t blockSize = 256;
    uint32_t minBlockSize = 0; // non-zero: random block sizes in [minBlockSize, blockSize]
    uint32_t channels = 0;     // 0: from the input file, else 2
    std::string sidechain;     // audio file, "sine" or "noise"
    std::string output;        // audio file
    // Measurement around the plug-in (tools/host/HostAnalysis.h).
    std::string analyse;        // CSV file of the pre, post and side-chain spectra
    std::string matchReference; // audio file to EQ-match the input against
    uint32_t matchBands = 8;    // most bands EQ match creates
    bool matchBandsGiven = false;
    bool applyMatch = false; // set the matched bands on the plug-in before processing
    bool meter = false;      // print the output level meter over time
    uint32_t meterIntervalMs = 100;
    // State and presets (through the plug-in's state and preset-load extensions).
    std::string loadState; // restored right after loading, before --preset and --set
    std::string preset;    // a preset file loaded after --load-state, before --set
    std::string saveState; // written at the end, after settings and processing
    // Act as a preset indexer: list the providers, what they declare and the presets they describe.
    bool index = false;
    // The editor (tools/host/EditorHost.h): open it in a window of its own and run until it closes, the
    // screenshot is taken or the script ends. Audio (--input or --signal, else silence) loops meanwhile.
    bool gui = false;
    double scale = 0.0;     // gui.set_scale (0: none)
    uint32_t sizeWidth = 0; // logical editor size asked for with gui.set_size (0: the plug-in's)
    uint32_t sizeHeight = 0;
    std::string screenshot; // PNG of the window, taken after `afterMs`
    uint32_t afterMs = 1000;
    std::string script; // timed actions (tools/host/EditorScript.h)
    bool printParamsOnExit = false;
};

class HostCommand {
public:
    // Parses the arguments after the program name. False with a message on a malformed command.
    static bool parse(const std::vector<std::string>& args, HostCommandOptions& options, std::string& error);
    // Runs the command; the exit code is 0 on success, 1 when the work failed, 2 for a malformed command.
    static int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
    static void printUsage(std::ostream& out);
};
