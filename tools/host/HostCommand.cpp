/*
 * Runs the vireo-host command line. `parse` walks the arguments through the `kOptions` table,
 * where each row's `apply` writes into `HostCommandOptions`, and then rejects option combinations
 * that cannot work together. `run` connects the editor host when `--gui` is given and loads the
 * plug-in. It prints the requested reports, applies state, preset and `--set` values through a
 * parameter flush while the plug-in is inactive, and builds the input from a file or a test
 * signal. It then either hands over to `runEditor` or activates the plug-in, processes the input
 * once and reports levels, timing and logs. It writes the output, analysis and meter, and
 * `SaveAtEnd` saves the state last, only on success.
 */
#include "tools/host/HostCommand.h"

#include "tools/host/AudioFile.h"
#include "tools/host/AudioLoop.h"
#include "tools/host/ClapHostSession.h"
#include "tools/host/ClapPresetIndexer.h"
#include "tools/host/EditorHost.h"
#include "tools/host/EditorScript.h"
#include "tools/host/HostAnalysis.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string_view>

namespace {

// Accepts only text that `std::from_chars` consumes completely and that yields a finite value.
// Empty text, a leading '+', surrounding spaces, "1e999" (out of range) and "inf" all fail.
bool parseNumber(const std::string& text, double& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

// Unsigned 32-bit count: "-1", "" and anything above 4294967295 fail, and a trailing character
// such as "12ms" fails because `ptr` must reach the end.
bool parseCount(const std::string& text, uint32_t& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// Decides whether an `OptionalCount` option takes the next argument. "--params 10" consumes "10",
// but "--params --info" leaves "--info" to be read as an option.
bool isCount(const std::string& text) {
    uint32_t ignored;
    return !text.empty() && parseCount(text, ignored);
}

// `Required` always consumes the next argument, even one starting with "--". `OptionalCount`
// consumes it only when `isCount` accepts it.
enum class Arg { None, Required, OptionalCount };

// A row of the option table: `name` is matched exactly, `valueName` and `help` only feed
// `printUsage`, and `apply` stores the value or returns false after setting `error`.
struct CommandOption {
    const char* name;
    Arg arg;
    const char* valueName;
    const char* help;
    // value is null for options without a value (or an absent optional count).
    bool (*apply)(HostCommandOptions& o, const std::string* value, std::string& error);
};

// Zero, negative, non-numeric and non-finite text all fail. A parsable but non-positive value such
// as "-3" is still written to `out` before the failure, which does no harm because `parse` then
// stops.
bool needPositive(const std::string& v, double& out, const char* what, std::string& error) {
    if (parseNumber(v, out) && out > 0.0) return true;
    error = std::string(what) + " must be a positive number, not '" + v + "'";
    return false;
}

// The option table: one row per option; later options are added here.
const CommandOption kOptions[] = {
    {"--help", Arg::None, "", "show this text",
     [](HostCommandOptions& o, const std::string*, std::string&) { return o.help = true; }},
    {"--info", Arg::None, "", "print the descriptor, audio ports, port configurations and note ports",
     [](HostCommandOptions& o, const std::string*, std::string&) { return o.info = true; }},
    {"--params", Arg::OptionalCount, "[N]", "print the parameters (the first N, or all)",
     [](HostCommandOptions& o, const std::string* v, std::string&) {
         // A null value means no count followed; `n` stays 0, and `printParams` reads a limit of 0
         // as "all", so "--params 0" also prints every parameter.
         o.params = true;
         uint32_t n = 0;
         // The result can be ignored because `parse` passes a value here only after `isCount`
         // accepted it.
         if (v) parseCount(*v, n);
         o.paramLimit = n;
         return true;
     }},
    {"--set", Arg::Required, "NAME=TEXT", "set a parameter from its text before processing (repeatable)",
     [](HostCommandOptions& o, const std::string* v, std::string& error) {
         // Splits at the first '=', so the name cannot contain '=' but the text can. "Mix=a=b"
         // gives name "Mix" and text "a=b", and an empty text ("Mix=") is kept for the plug-in to
         // judge.
         const size_t eq = v->find('=');
         if (eq == std::string::npos || eq == 0) {
             error = "--set expects NAME=TEXT, not '" + *v + "'";
             return false;
         }
         o.settings.push_back({v->substr(0, eq), v->substr(eq + 1)});
         return true;
     }},
    {"--automate", Arg::Required, "NAME@OFFSET=TEXT",
     "a parameter value event at a frame offset of the first block (repeatable)",
     [](HostCommandOptions& o, const std::string* v, std::string& error) {
         // The last '@' ends the name, so a name may contain '@', and the text starts after the
         // first '=' that follows it. "Band 1 Gain@128=3 dB" gives name "Band 1 Gain", offset 128
         // and text "3 dB". An empty offset ("Gain@=3") fails `parseCount`.
         const size_t at = v->rfind('@');
         const size_t eq = at == std::string::npos ? std::string::npos : v->find('=', at);
         HostCommandOptions::Automation a;
         if (at == std::string::npos || at == 0 || eq == std::string::npos ||
             !parseCount(v->substr(at + 1, eq - at - 1), a.offset)) {
             error = "--automate expects NAME@OFFSET=TEXT, not '" + *v + "'";
             return false;
         }
         a.name = v->substr(0, at);
         a.text = v->substr(eq + 1);
         o.automations.push_back(std::move(a));
         return true;
     }},
    {"--input", Arg::Required, "FILE", "process this audio file",
     [](HostCommandOptions& o, const std::string* v, std::string&) {
         o.input = *v;
         return true;
     }},
    {"--signal", Arg::Required, "KIND", "process a test signal: impulse, sine, noise or sweep",
     [](HostCommandOptions& o, const std::string* v, std::string& error) {
         // `run` relies on this check: any kind that is not impulse, sine or noise is generated as
         // a sweep there.
         if (*v != "impulse" && *v != "sine" && *v != "noise" && *v != "sweep") {
             error = "unknown signal '" + *v + "' (impulse, sine, noise or sweep)";
             return false;
         }
         o.signal = *v;
         return true;
     }},
    {"--seconds", Arg::Required, "S", "length of the test signal (default 1)",
     [](HostCommandOptions& o, const std::string* v, std::string& error) {
         return needPositive(*v, o.seconds, "--seconds", error);
     }},
    {"--freq", Arg::Required, "HZ", "sine frequency (default 1000)",
     [](HostCommandOptions& o, const std::string* v, std::string& error) {
         return needPositive(*v, o.frequency, "--freq", error);
     }},
    {"--level", Arg::Required, "DBFS", "test signal level (default -6)",
     [](HostCommandOptions& o, const std::string* v, std::string& error) {
         // Unlike `--seconds` and `--freq`, any finite level is accepted, including positive dBFS.
         if (parseNumber(*v, o.levelDb)) return true;
         error = "--level must be a number of dBFS, not '" + *v + "'";
         return false;
     }},
    {"--rate", Arg::Required, "HZ", "sample rate of the test signal (default 48000)",
     [](HostCommandOptions& o, const std::string* v, std::string& error) {
         // Set before validation; `run` uses it to refuse a `--rate` that differs from an input
         // file's own rate.
         o.sampleRateGiven = true;
         return needPositive(*v, o.sampleRate, "--rate", error);
     }},
    {"--block", Arg::Required, "N|MIN-MAX", "frames per process call, or random sizes (default 256)",
     [](HostCommandOptions& o, const std::string* v, std::string& error) {
         // Without a dash the size is fixed and `minBlockSize` 0 marks that. "64-512" gives min 64
         // and max 512. "-5" splits into an empty left part and fails.
         const size_t dash = v->find('-');
         bool ok;
         if (dash == std::string::npos) {
             ok = parseCount(*v, o.blockSize);
             o.minBlockSize = 0;
         } else {
             ok = parseCount(v->substr(0, dash), o.minBlockSize) &&
                  parseCount(v->substr(dash + 1), o.blockSize) && o.minBlockSize >= 1 &&
                  o.minBlockSize <= o.blockSize;
         }
         // The 1 .. 1048576 (1 << 20) bound on `blockSize` applies to both forms; "0" fails here.
         if (ok && o.blockSize >= 1 && o.blockSize <= (1u << 20)) return true;
         error = "--block expects N or MIN-MAX with 1 <= MIN <= MAX <= 1048576, not '" + *v + "'";
         return false;
     }},
    {"--channels", Arg::Required, "1|2", "main input and output channels (default: the input file's, or 2)",
     [](HostCommandOptions& o, const std::string* v, std::string& error) {
         // The string test comes first, so "01" or "2 " are refused even though they parse as
         // counts.
         if ((*v == "1" || *v == "2") && parseCount(*v, o.channels)) return true;
         error = "--channels must be 1 or 2, not '" + *v + "'";
         return false;
     }},
    {"--sidechain", Arg::Required, "FILE|sine|noise",
     "feed the side-chain input (sine and noise follow --freq, --level)",
     [](HostCommandOptions& o, const std::string* v, std::string&) {
         // Not checked here: `run` generates "sine" and "noise" and reads anything else as a file
         // path.
         o.sidechain = *v;
         return true;
     }},
    {"--output", Arg::Required, "FILE", "write the processed audio (.wav float, .flac 24-bit, .aiff float)",
     [](HostCommandOptions& o, const std::string* v, std::string&) {
         o.output = *v;
         return true;
     }},
    {"--analyse", Arg::Required, "OUT.csv",
     "write the pre, post and side-chain spectra (frequency, dB) as CSV",
     [](HostCommandOptions& o, const std::string* v, std::string&) {
         o.analyse = *v;
         return true;
     }},
    {"--match", Arg::Required, "REF", "EQ-match the input against a reference audio file and print the bands",
     [](HostCommandOptions& o, const std::string* v, std::string&) {
         o.matchReference = *v;
         return true;
     }},
    {"--match-bands", Arg::Required, "N", "most bands EQ match creates, 1 to 24 (default 8)",
     [](HostCommandOptions& o, const std::string* v, std::string& error) {
         // Recorded even when the value is invalid, so `parse` can refuse `--match-bands` given
         // without `--match`.
         o.matchBandsGiven = true;
         if (parseCount(*v, o.matchBands) && o.matchBands >= 1 && o.matchBands <= 24) return true;
         error = "--match-bands must be 1 to 24, not '" + *v + "'";
         return false;
     }},
    {"--apply-match", Arg::None, "", "set the matched bands on the plug-in before processing",
     [](HostCommandOptions& o, const std::string*, std::string&) { return o.applyMatch = true; }},
    {"--meter", Arg::OptionalCount, "[MS]", "print the output level meter every MS ms (default 100)",
     [](HostCommandOptions& o, const std::string* v, std::string& error) {
         o.meter = true;
         // With no interval the existing `meterIntervalMs` is kept.
         if (!v) return true;
         if (parseCount(*v, o.meterIntervalMs) && o.meterIntervalMs >= 1 && o.meterIntervalMs <= 60000)
             return true;
         error = "--meter expects an interval of 1 to 60000 ms, not '" + *v + "'";
         return false;
     }},
    {"--load-state", Arg::Required, "FILE", "restore the plug-in's state from a file saved with --save-state",
     [](HostCommandOptions& o, const std::string* v, std::string&) {
         o.loadState = *v;
         return true;
     }},
    {"--preset", Arg::Required, "FILE", "load a preset file through the plug-in's preset-load extension",
     [](HostCommandOptions& o, const std::string* v, std::string&) {
         o.preset = *v;
         return true;
     }},
    {"--save-state", Arg::Required, "FILE", "save the plug-in's state to a file at the end",
     [](HostCommandOptions& o, const std::string* v, std::string&) {
         o.saveState = *v;
         return true;
     }},
    {"--index", Arg::None, "", "act as a preset indexer: providers, file types, locations and presets",
     [](HostCommandOptions& o, const std::string*, std::string&) { return o.index = true; }},
    {"--gui", Arg::None, "",
     "open the plug-in's editor in a window (X11) while audio loops; ends when closed",
     [](HostCommandOptions& o, const std::string*, std::string&) { return o.gui = true; }},
    {"--scale", Arg::Required, "S", "editor scale asked of the plug-in (gui.set_scale), e.g. 1.5",
     [](HostCommandOptions& o, const std::string* v, std::string& error) {
         // `parse` treats `scale > 0` as "given", so an accepted `--scale` always counts as a GUI
         // option.
         if (parseNumber(*v, o.scale) && o.scale >= 0.25 && o.scale <= 8.0) return true;
         error = "--scale must be a number from 0.25 to 8, not '" + *v + "'";
         return false;
     }},
    {"--size", Arg::Required, "small|medium|large|xl|WxH",
     "editor size: the product's layouts (720x465, 850x524, 1000x616, 1200x740) or any logical WxH",
     [](HostCommandOptions& o, const std::string* v, std::string& error) {
         // Named layouts are tried first. Otherwise the text splits at the first lowercase 'x':
         // "640x400" gives 640 by 400, while "640X400" fails.
         const std::pair<const char*, std::pair<uint32_t, uint32_t>> named[] = {
             {"small", {720, 465}}, {"medium", {850, 524}}, {"large", {1000, 616}}, {"xl", {1200, 740}}};
         for (const auto& [name, size] : named)
             if (*v == name) {
                 o.sizeWidth = size.first;
                 o.sizeHeight = size.second;
                 return true;
             }
         const size_t x = v->find('x');
         // When the width parses but the height does not, `sizeWidth` is already overwritten;
         // `parse` fails anyway, so it is never used.
         if (x != std::string::npos && parseCount(v->substr(0, x), o.sizeWidth) &&
             parseCount(v->substr(x + 1), o.sizeHeight) && o.sizeWidth >= 16 && o.sizeHeight >= 16 &&
             o.sizeWidth <= 16000 && o.sizeHeight <= 12000)
             return true;
         error = "--size expects small, medium, large, xl or WxH (16..16000 x 16..12000), not '" + *v + "'";
         return false;
     }},
    {"--screenshot", Arg::Required, "FILE.png",
     "write the editor window's pixels (after --after ms), then end",
     [](HostCommandOptions& o, const std::string* v, std::string&) {
         o.screenshot = *v;
         return true;
     }},
    {"--after", Arg::Required, "MS", "when the screenshot is taken, after the editor opened (default 1000)",
     [](HostCommandOptions& o, const std::string* v, std::string& error) {
         // 0 is allowed: the screenshot is then taken right after the editor opens.
         if (parseCount(*v, o.afterMs) && o.afterMs <= 600000) return true;
         error = "--after expects 0 to 600000 ms, not '" + *v + "'";
         return false;
     }},
    {"--script", Arg::Required, "FILE", "play timed input actions on the editor (see the README), then end",
     [](HostCommandOptions& o, const std::string* v, std::string&) {
         o.script = *v;
         return true;
     }},
    {"--print-params-on-exit", Arg::None, "", "print every parameter's value when the editor closed",
     [](HostCommandOptions& o, const std::string*, std::string&) { return o.printParamsOnExit = true; }},
};

// Linear exact-match search, so abbreviations and forms like "--block=256" are reported as unknown
// options.
const CommandOption* findOption(std::string_view name) {
    for (const auto& option : kOptions)
        if (name == option.name) return &option;
    return nullptr;
}

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Values at or below -999 dB print as "-inf"; -12.345 prints as "-12.35".
std::string dbText(double db) {
    return db <= -999.0 ? std::string("-inf") : fixed(db, 2);
}

// Turns a dialect bitmask into names in table order. `CLAP_NOTE_DIALECT_CLAP` |
// `CLAP_NOTE_DIALECT_MIDI` gives "clap,midi", 0 gives "none", and bits not in the table are
// dropped.
std::string dialects(uint32_t bits) {
    std::string s;
    const std::pair<uint32_t, const char*> names[] = {{CLAP_NOTE_DIALECT_CLAP, "clap"},
                                                      {CLAP_NOTE_DIALECT_MIDI, "midi"},
                                                      {CLAP_NOTE_DIALECT_MIDI_MPE, "midi-mpe"},
                                                      {CLAP_NOTE_DIALECT_MIDI2, "midi2"}};
    for (const auto& [bit, name] : names)
        if (bits & bit) s += (s.empty() ? "" : ",") + std::string(name);
    return s.empty() ? "none" : s;
}

// Severities outside the listed values print as "log".
const char* severityName(clap_log_severity s) {
    switch (s) {
    case CLAP_LOG_DEBUG:
        return "debug";
    case CLAP_LOG_INFO:
        return "info";
    case CLAP_LOG_WARNING:
        return "warning";
    case CLAP_LOG_ERROR:
        return "error";
    case CLAP_LOG_FATAL:
        return "fatal";
    case CLAP_LOG_HOST_MISBEHAVING:
        return "host misbehaving";
    case CLAP_LOG_PLUGIN_MISBEHAVING:
        return "plug-in misbehaving";
    default:
        return "log";
    }
}

// `descriptor()` is dereferenced unchecked, so this is only called after a successful `load`.
// `str` turns null strings into empty text, and the features list ends at its null entry (a null
// list prints nothing).
void printInfo(const ClapHostSession& s, std::ostream& out) {
    const clap_plugin_descriptor_t* d = s.descriptor();
    auto str = [](const char* t) { return t ? t : ""; };
    out << "Plug-in\n";
    out << "  id:          " << str(d->id) << "\n";
    out << "  name:        " << str(d->name) << "\n";
    out << "  vendor:      " << str(d->vendor) << "\n";
    out << "  version:     " << str(d->version) << "\n";
    out << "  url:         " << str(d->url) << "\n";
    out << "  manual:      " << str(d->manual_url) << "\n";
    out << "  support:     " << str(d->support_url) << "\n";
    out << "  description: " << str(d->description) << "\n";
    out << "  CLAP:        " << d->clap_version.major << "." << d->clap_version.minor << "."
        << d->clap_version.revision << "\n";
    out << "  features:   ";
    for (const char* const* f = d->features; f && *f; ++f)
        out << " " << *f;
    out << "\n";
    // Inputs first, then outputs, each port with its id, name, channel count, optional port type
    // and a main marker.
    for (bool input : {true, false}) {
        const auto ports = s.audioPorts(input);
        out << (input ? "Audio inputs" : "Audio outputs") << " (" << ports.size() << ")\n";
        for (const auto& p : ports)
            out << "  [" << p.id << "] " << p.name << ": " << p.channelCount << " ch"
                << (p.portType.empty() ? "" : ", " + p.portType) << (p.isMain() ? ", main" : "") << "\n";
    }
    const auto configs = s.portConfigs();
    out << "Port configurations (" << configs.size() << ")\n";
    for (const auto& c : configs) {
        out << "  [" << c.id << "] " << c.name << ": " << c.inputPortCount << " in, " << c.outputPortCount
            << " out";
        if (c.hasMainInput) out << ", main in " << c.mainInputChannels << " ch " << c.mainInputType;
        if (c.hasMainOutput) out << ", main out " << c.mainOutputChannels << " ch " << c.mainOutputType;
        out << "\n";
    }
    for (bool input : {true, false}) {
        const auto ports = s.notePorts(input);
        out << (input ? "Note inputs" : "Note outputs") << " (" << ports.size() << ")\n";
        for (const auto& p : ports)
            out << "  [" << p.id << "] " << p.name << ": " << dialects(p.supportedDialects) << ", prefers "
                << dialects(p.preferredDialect) << "\n";
    }
}

// A `limit` of 0 prints every parameter; otherwise the header notes "first N". A parameter whose
// value cannot be read shows "?", and a value the plug-in cannot turn into text falls back to 4
// decimals.
void printParams(const ClapHostSession& s, size_t limit, std::ostream& out) {
    const auto all = s.params();
    const size_t shown = limit ? std::min(limit, all.size()) : all.size();
    out << "Parameters (" << all.size() << (shown < all.size() ? ", first " + std::to_string(shown) : "")
        << ")\n";
    out << "  id\tname\tmodule\tmin\tmax\tdefault\tvalue\n";
    for (size_t i = 0; i < shown; ++i) {
        const ParamInfo& p = all[i];
        const auto value = s.paramValue(p.id);
        std::string text = value ? s.valueToText(p.id, *value).value_or(fixed(*value, 4)) : "?";
        out << "  " << p.id << "\t" << p.name << "\t" << p.module << "\t" << fixed(p.minValue, 4) << "\t"
            << fixed(p.maxValue, 4) << "\t" << fixed(p.defaultValue, 4) << "\t" << text << "\n";
    }
}

// A parameter id and plain value from a name and the plug-in's own text for it.
bool resolveSetting(const ClapHostSession& s, const std::string& name, const std::string& text, clap_id& id,
                    double& value, std::string& error) {
    // Both `--set` and `--automate` go through this: the name must match a parameter, and the
    // plug-in's own text-to-value conversion decides the plain value, so "3 dB" works only if the
    // plug-in accepts that text.
    const auto param = s.findParam(name);
    if (!param) {
        error = "unknown parameter name '" + name + "'";
        return false;
    }
    const auto v = s.textToValue(param->id, text);
    if (!v) {
        error = "parameter '" + name + "' does not accept the text '" + text + "'";
        return false;
    }
    id = param->id;
    value = *v;
    return true;
}

// Makes buffer have exactly `channels` channels: mono is copied to every channel; more channels than
// wanted is an error.
bool fitChannels(AudioBuffer& buffer, uint32_t channels, const std::string& what, std::string& error) {
    // 2 → 2 returns unchanged, 1 → 2 copies the mono channel into the new channel, and 2 → 1 or 6
    // → 2 fail with the channel counts in the message.
    if (buffer.channelCount() == channels) return true;
    if (buffer.channelCount() == 1 && channels > 1) {
        buffer.channels.resize(channels, buffer.channels.front());
        return true;
    }
    error = what + " has " + std::to_string(buffer.channelCount()) + " channels but " +
            std::to_string(channels) + " are needed";
    return false;
}

// Prefixes the program name and returns the exit code: 1 by default, 2 for usage and script
// errors.
int failWith(std::ostream& err, const std::string& message, int code = 1) {
    err << "vireo-host: " << message << "\n";
    return code;
}

void printLevels(std::ostream& out, const char* label, const AudioBuffer& b) {
    const LevelStats l = signals::measure(b);
    out << label << "peak " << dbText(l.peakDb) << " dBFS, RMS " << dbText(l.rmsDb) << " dBFS\n";
}

// Sets the matched bands on the first bands whose State is Unused, as the editor's EQ match does.
bool applyMatch(ClapHostSession& s, const hostanalysis::MatchOutcome& m, std::ostream& out,
                std::string& error) {
    // `band` survives across match results, so each result takes the next Unused band after the
    // previous one. With Bands 1 and 3 unused and two results, they go to Band 1 and Band 3. All
    // events are flushed together, and only if every band and parameter was found, so an error
    // applies nothing.
    std::vector<ClapEvent> events;
    int band = 1;
    for (size_t i = 0; i < m.bands.size(); ++i) {
        const auto& b = m.bands[i];
        for (;; ++band) {
            const auto state = s.findParam("Band " + std::to_string(band) + " State");
            // Band numbers are probed until a "Band N State" parameter is missing; failing at band
            // 1 means the plug-in has no bands at all.
            if (!state) {
                error = band == 1 ? "the plug-in has no band parameters to apply EQ match to"
                                  : "the plug-in has no free band left for EQ match";
                return false;
            }
            // A State that cannot be read counts as 0, which is not Unused, so that band is
            // skipped.
            if (s.paramValue(state->id).value_or(0.0) == 2.0) break; // Unused
        }
        for (const auto& [name, value] : hostanalysis::bandParameters(band, b)) {
            const auto p = s.findParam(name);
            if (!p) {
                error = "the plug-in has no parameter '" + name + "' to apply EQ match to";
                return false;
            }
            // Offset 0: these are flushed while the plug-in is inactive, not timed inside a block.
            events.push_back(ClapEvent::paramValue(0, p->id, value));
        }
        out << "applied match band " << i + 1 << " to Band " << band << "\n";
        ++band;
    }
    if (!events.empty()) s.flush(events);
    return true;
}

// Most bytes --load-state reads: a state file is a few kilobytes.
constexpr std::streamsize kMaxStateFileBytes = 64 << 20;

// Reads the file whole after measuring it by seeking to the end. A failed `tellg` (-1) or a file
// above `kMaxStateFileBytes` (64 MiB) is refused. An empty file yields empty bytes, which `run`
// still hands to `loadState`.
bool readStateFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the state file " + path;
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamsize size = in.tellg();
    in.seekg(0);
    if (size < 0 || size > kMaxStateFileBytes) {
        error = "the state file " + path + " is not a state file (size)";
        return false;
    }
    bytes.resize(size_t(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        error = "cannot read the state file " + path;
        return false;
    }
    return true;
}

// Truncates any existing file. Open and write failures both show up in the stream state after
// `close`, which is why the check comes after it.
bool writeStateFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        error = "cannot write the state file " + path;
        return false;
    }
    return true;
}

// Same pattern as `dialects`: preset-discovery flag bits in table order, "none" for 0.
std::string flagNames(uint32_t flags) {
    std::string s;
    const std::pair<uint32_t, const char*> names[] = {{CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, "factory"},
                                                      {CLAP_PRESET_DISCOVERY_IS_USER_CONTENT, "user"},
                                                      {CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT, "demo"},
                                                      {CLAP_PRESET_DISCOVERY_IS_FAVORITE, "favourite"}};
    for (const auto& [bit, name] : names)
        if (flags & bit) s += (s.empty() ? "" : ",") + std::string(name);
    return s.empty() ? "none" : s;
}

// Prints one block per provider: file types, then locations, then presets, then errors. Locations
// inside the plug-in show "(in the plug-in)" instead of a path, and a preset's flags appear only
// when `flagsSet` is true.
void printIndex(const std::vector<IndexedProvider>& providers, std::ostream& out) {
    out << "Preset providers (" << providers.size() << ")\n";
    for (const IndexedProvider& p : providers) {
        out << "  " << p.name << " [" << p.id << "] by " << p.vendor
            << (p.initialised ? "" : " (init failed)") << "\n";
        for (const IndexedFileType& t : p.fileTypes)
            out << "    file type: " << t.name << " (." << t.extension << ")"
                << (t.description.empty() ? "" : ": " + t.description) << "\n";
        for (const IndexedLocation& l : p.locations)
            out << "    location: " << l.name << " [" << flagNames(l.flags) << "] "
                << (l.kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN ? std::string("(in the plug-in)")
                                                                    : l.location)
                << "\n";
        out << "    presets (" << p.presets.size() << ")"
            << (p.filesRefused ? ", " + std::to_string(p.filesRefused) + " file(s) refused" : "") << "\n";
        for (const IndexedPreset& preset : p.presets) {
            out << "      " << preset.name;
            if (preset.flagsSet) out << " [" << flagNames(preset.flags) << "]";
            for (const std::string& c : preset.creators)
                out << " by " << c;
            if (!preset.features.empty()) {
                out << " {";
                for (size_t i = 0; i < preset.features.size(); ++i)
                    out << (i ? ", " : "") << preset.features[i];
                out << "}";
            }
            out << "\n        " << preset.file << "\n";
            if (!preset.description.empty()) out << "        " << preset.description << "\n";
        }
        for (const std::string& e : p.errors)
            out << "    error: " << e << "\n";
    }
}

// --gui: the editor in its own window, audio looping on its own thread, until the window closes, the
// screenshot is taken or the script ends.
int runEditor(ClapHostSession& session, EditorHost& editor, const HostCommandOptions& o,
              const AudioBuffer& input, std::ostream& out, std::ostream& err) {
    // The script is loaded before anything starts, so a bad script exits with code 2 before audio
    // or the editor run.
    std::string error;
    std::vector<EditorScriptStep> steps;
    if (!o.script.empty() && !EditorScript::load(o.script, steps, error)) return failWith(err, error, 2);

    // Audio starts looping before the editor opens, so the plug-in is processing while its editor
    // attaches.
    AudioLoop audio(session, input, o.blockSize);
    if (!audio.start(error)) return failWith(err, error);
    EditorHostOptions options;
    options.scale = o.scale;
    // Sizes are logical and scaled to pixels; without `--scale` the factor is 1. `--size medium
    // --scale 1.5` asks for 1275x786.
    const double scale = o.scale > 0.0 ? o.scale : 1.0;
    options.width = uint32_t(o.sizeWidth * scale);
    options.height = uint32_t(o.sizeHeight * scale);
    if (!editor.open(options, error)) return failWith(err, error);
    out << "editor open: " << editor.width() << "x" << editor.height() << " (window 0x" << std::hex
        << editor.windowId() << std::dec << ")";
    if (editor.firstFrameMs() >= 0.0)
        out << ", first frame " << editor.firstFrameMs() << " ms after set_parent";
    out << "\n";
    out.flush();

    int code = 0;
    using Clock = std::chrono::steady_clock;
    // The delay is counted from here, after the editor has opened and reported, not from program
    // start.
    const Clock::time_point shotAt = Clock::now() + std::chrono::milliseconds(o.afterMs);
    if (!steps.empty()) {
        if (!o.screenshot.empty()) {
            // The screenshot comes first when both are asked for: the script may end the session.
            editor.runUntil(shotAt);
            if (!editor.screenshot(o.screenshot, error)) code = failWith(err, error);
        }
        // A failed screenshot sets `code`, and that skips the script.
        if (code == 0 && !EditorScript::play(steps, editor, session, scale, out, error))
            code = failWith(err, error);
    } else if (!o.screenshot.empty()) {
        editor.runUntil(shotAt);
        if (!editor.screenshot(o.screenshot, error)) code = failWith(err, error);
    } else {
        // With neither a script nor a screenshot, the loop runs in 100 ms steps until the window
        // is closed.
        while (!editor.closeRequested())
            editor.runFor(std::chrono::milliseconds(100));
    }
    if (code == 0 && !o.screenshot.empty())
        out << "screenshot " << o.screenshot << " (" << editor.width() << "x" << editor.height() << ")\n";
    for (const std::string& line : editor.contextMenuLog())
        out << line << "\n";
    // The editor closes before the audio loop stops; audio failures are reported only after both
    // have ended.
    editor.close();
    audio.stop();
    if (audio.failed()) code = failWith(err, "processing failed while the editor was open");
    // A limit of 0 prints every parameter, with the values left by the session.
    if (o.printParamsOnExit) printParams(session, 0, out);
    for (const auto& entry : session.logMessages())
        err << "plug-in log [" << severityName(entry.severity) << "]: " << entry.message << "\n";
    return code;
}

} // namespace

// Starts from default options, so nothing leaks from an earlier call. The first argument not
// starting with "--" is the plug-in path, and a second one is an error. A later repeat of a
// single-value option overwrites the earlier one, while `--set` and `--automate` append.
bool HostCommand::parse(const std::vector<std::string>& args, HostCommandOptions& options,
                        std::string& error) {
    options = HostCommandOptions{};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) != 0) {
            if (!options.plugin.empty()) {
                error = "unexpected argument '" + a + "'";
                return false;
            }
            options.plugin = a;
            continue;
        }
        const CommandOption* option = findOption(a);
        if (!option) {
            error = "unknown option '" + a + "'";
            return false;
        }
        const std::string* value = nullptr;
        if (option->arg == Arg::Required) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value (" + option->valueName + ")";
                return false;
            }
            // The next argument is taken as it stands, so "--input --meter" reads "--meter" as the
            // file name.
            value = &args[++i];
        } else if (option->arg == Arg::OptionalCount && i + 1 < args.size() && isCount(args[i + 1])) {
            value = &args[++i];
        }
        if (!option->apply(options, value, error)) return false;
    }
    // `--help` skips every check below, so it works even without a plug-in path.
    if (options.help) return true;
    if (options.plugin.empty()) {
        error = "no plug-in given";
        return false;
    }
    if (!options.input.empty() && !options.signal.empty()) {
        error = "--input and --signal exclude each other";
        return false;
    }
    const bool processing = !options.input.empty() || !options.signal.empty();
    if (!processing &&
        (!options.output.empty() || !options.sidechain.empty() || !options.automations.empty())) {
        error = "--output, --sidechain and --automate need --input or --signal";
        return false;
    }
    if (!processing && (!options.analyse.empty() || !options.matchReference.empty() || options.meter)) {
        error = "--analyse, --match and --meter need --input or --signal";
        return false;
    }
    if (options.matchReference.empty() && (options.applyMatch || options.matchBandsGiven)) {
        error = "--apply-match and --match-bands need --match";
        return false;
    }
    // `scale > 0` and `sizeWidth > 0` are how a given `--scale` or `--size` is detected, since
    // both options only accept positive values.
    if (!options.gui && (options.scale > 0.0 || options.sizeWidth > 0 || !options.screenshot.empty() ||
                         !options.script.empty() || options.printParamsOnExit)) {
        error = "--scale, --size, --screenshot, --script and --print-params-on-exit need --gui";
        return false;
    }
    if (options.gui && (!options.output.empty() || !options.analyse.empty() ||
                        !options.matchReference.empty() || options.meter || !options.automations.empty())) {
        error =
            "--gui plays audio in a loop: --output, --analyse, --match, --meter and --automate do not apply";
        return false;
    }
    return true;
}

// The option and its value name are padded to a 30-character column; longer entries such as
// "--size small|medium|large|xl|WxH" (32 characters) get a single space.
void HostCommand::printUsage(std::ostream& out) {
    out << "usage: vireo-host PLUGIN.clap [options]\n\n"
           "Loads a CLAP plug-in as a host does, optionally processes audio through it, and reports.\n\n";
    for (const auto& option : kOptions) {
        std::string left = std::string(option.name) + (option.valueName[0] ? " " : "") + option.valueName;
        out << "  " << left << std::string(left.size() < 30 ? 30 - left.size() : 1, ' ') << option.help
            << "\n";
    }
}

// Parse errors exit with code 2 and a pointer to `--help`; load, processing and output failures
// exit with code 1 through `failWith`.
int HostCommand::run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    HostCommandOptions o;
    std::string error;
    if (!HostCommand::parse(args, o, error)) {
        err << "vireo-host: " << error << "\n(see vireo-host --help)\n";
        return 2;
    }
    if (o.help) {
        printUsage(out);
        return 0;
    }

    ClapHostSession session;
    // The editor host offers its services to the plug-in from the start: plug-ins ask in init.
    std::unique_ptr<EditorHost> editorHost;
    // The editor host exists only with `--gui`, and on builds without it `--gui` fails before the
    // plug-in is loaded.
    if (o.gui) {
        if (!EditorHost::available())
            return failWith(err,
                            "--gui is not available in this build (editors are shown on Linux with X11)");
        editorHost = std::make_unique<EditorHost>(session);
        if (!editorHost->connect(error)) return failWith(err, error);
    }
    if (!session.load(o.plugin)) return failWith(err, session.lastError());
    // These reports run before state, preset and `--set` are applied, so `--params` shows the
    // plug-in's values as loaded.
    if (o.info) printInfo(session, out);
    if (o.params) printParams(session, o.paramLimit, out);
    if (o.index) {
        std::vector<IndexedProvider> providers;
        if (!ClapPresetIndexer::index(session.entry(), providers, error)) return failWith(err, error);
        printIndex(providers, out);
    }
    // State is restored before the preset, and both before `--set`, so each later step overrides
    // the one before.
    if (!o.loadState.empty()) {
        std::vector<uint8_t> bytes;
        if (!readStateFile(o.loadState, bytes, error)) return failWith(err, error);
        if (!session.loadState(bytes)) return failWith(err, session.lastError() + ": " + o.loadState);
        out << "loaded state " << o.loadState << " (" << bytes.size() << " bytes)\n";
    }
    if (!o.preset.empty()) {
        if (!session.loadPreset(o.preset)) {
            const std::string reason = session.lastPresetError();
            return failWith(err, session.lastError() + (reason.empty() ? "" : ": " + reason));
        }
        out << "loaded preset " << o.preset << "\n";
    }
    // The state is saved last, whatever ran before it.
    struct SaveAtEnd {
        ClapHostSession& session;
        const std::string& path;
        std::ostream& out;
        std::ostream& err;
        int run(int code) {
            if (code != 0 || path.empty()) return code;
            const auto bytes = session.saveState();
            std::string error;
            if (!bytes) return failWith(err, session.lastError());
            if (!writeStateFile(path, *bytes, error)) return failWith(err, error);
            out << "saved state " << path << " (" << bytes->size() << " bytes)\n";
            return 0;
        }
    } saveAtEnd{session, o.saveState, out, err};

    // Settings go in through params flush while inactive, as a host restoring a project does.
    std::vector<ClapEvent> settings;
    // Every name and text is resolved before anything is flushed, so one bad `--set` aborts
    // without changing any parameter.
    for (const auto& s : o.settings) {
        clap_id id;
        double value;
        if (!resolveSetting(session, s.name, s.text, id, value, error)) return failWith(err, error);
        settings.push_back(ClapEvent::paramValue(0, id, value));
    }
    if (!settings.empty()) {
        session.flush(settings);
        // `settings[i]` pairs with `o.settings[i]` because both were filled in the same order.
        // Each value is read back after the flush and shown as the plug-in's text, or with 4
        // decimals, or "?".
        for (size_t i = 0; i < settings.size(); ++i) {
            const clap_id id = settings[i].as<clap_event_param_value_t>().param_id;
            const auto value = session.paramValue(id);
            const auto text = value ? session.valueToText(id, *value) : std::nullopt;
            out << "set " << o.settings[i].name << " = "
                << text.value_or(value ? fixed(*value, 4) : std::string("?")) << "\n";
        }
    }

    const bool processing = !o.input.empty() || !o.signal.empty();
    // Without audio or an editor, the run ends here after the reports, with the state saved if
    // asked.
    if (!processing && !o.gui) return saveAtEnd.run(0);

    // The input.
    AudioBuffer input;
    if (!o.input.empty()) {
        if (!AudioFile::read(o.input, input, error)) return failWith(err, error);
        // Files are never resampled, so `--rate` is accepted only when it equals the file's own
        // rate.
        if (o.sampleRateGiven && o.sampleRate != input.sampleRate)
            return failWith(err, "the input file runs at " + fixed(input.sampleRate, 0) +
                                     " Hz; resampling is not supported (leave out --rate)");
        // A file with more than two channels fails here without `--channels`; with `--channels`,
        // `fitChannels` rejects it instead.
        if (input.channelCount() > 2 && o.channels == 0)
            return failWith(err, "the input file has " + std::to_string(input.channelCount()) +
                                     " channels; use a mono or stereo file");
    }
    // Channel count: `--channels`, else the file's count, else 2. Rate: the file's, else `--rate`
    // or its default.
    const uint32_t channels = o.channels ? o.channels : (!o.input.empty() ? input.channelCount() : 2);
    const double rate = !o.input.empty() ? input.sampleRate : o.sampleRate;
    if (o.input.empty()) {
        // `frames` is the rounded product: 1.5 s at 48000 Hz gives 72000 frames.
        const auto frames = static_cast<size_t>(std::llround(o.seconds * rate));
        if (o.signal == "impulse")
            input = signals::impulse(channels, frames, rate, o.levelDb);
        else if (o.signal == "sine")
            input = signals::sine(channels, frames, rate, o.frequency, o.levelDb);
        else if (o.signal == "noise")
            input = signals::noise(channels, frames, rate, o.levelDb, 1);
        else
            input =
                signals::logSweep(channels, frames, rate, 20.0, std::min(20000.0, 0.45 * rate), o.levelDb);
    } else if (!fitChannels(input, channels, "the input file", error)) {
        return failWith(err, error);
    }
    // Without a signal the editor's plug-in processes silence.
    if (!processing) input = AudioBuffer(channels, size_t(rate), rate);

    // Bring the main input to the wanted channel count, through a port configuration if needed.
    auto mainInput = [&]() -> std::optional<AudioPortInfo> {
        // Returns the first main input port, or nothing.
        for (const auto& p : session.audioPorts(true))
            if (p.isMain()) return p;
        return std::nullopt;
    };
    auto main = mainInput();
    if (!main) return failWith(err, "the plug-in has no main audio input");
    // When the main input has the wrong width, the first port configuration whose main input has
    // the wanted channel count is selected. Output widths are not compared.
    if (main->channelCount != channels) {
        bool selected = false;
        for (const auto& c : session.portConfigs())
            if (c.hasMainInput && c.mainInputChannels == channels) {
                selected = session.selectPortConfig(c.id);
                break;
            }
        if (!selected)
            return failWith(err, "the plug-in offers no " + std::to_string(channels) + "-channel input");
        // Read again because selecting a configuration changes the ports the plug-in reports.
        main = mainInput();
    }

    // The editor path skips the side-chain, automation and match steps (`parse` already refused
    // those options with `--gui`). The state is saved after the editor closes, and only when
    // `runEditor` returned 0.
    if (o.gui) return saveAtEnd.run(runEditor(session, *editorHost, o, input, out, err));

    // The side-chain.
    AudioBuffer sidechain;
    if (!o.sidechain.empty()) {
        std::optional<AudioPortInfo> port;
        // The side-chain is the first non-main input port.
        for (const auto& p : session.audioPorts(true))
            if (!p.isMain()) {
                port = p;
                break;
            }
        if (!port) return failWith(err, "the plug-in has no side-chain input");
        const size_t frames = input.frames();
        // Generated side-chain signals take the port's channel count and the input's frame count.
        if (o.sidechain == "sine") {
            sidechain = signals::sine(port->channelCount, frames, rate, o.frequency, o.levelDb);
        } else if (o.sidechain == "noise") {
            sidechain = signals::noise(port->channelCount, frames, rate, o.levelDb, 2);
        } else {
            if (!AudioFile::read(o.sidechain, sidechain, error)) return failWith(err, error);
            if (sidechain.sampleRate != rate)
                return failWith(err, "the side-chain file runs at " + fixed(sidechain.sampleRate, 0) +
                                         " Hz, the input at " + fixed(rate, 0) + " Hz");
            if (!fitChannels(sidechain, port->channelCount, "the side-chain file", error))
                return failWith(err, error);
            // A side-chain file is zero-padded or cut to the input's length, so both buffers cover
            // the same frames.
            for (auto& c : sidechain.channels)
                c.resize(frames, 0.0f);
        }
    }

    // Automation: parameter value events inside the first block.
    BlockPlan plan;
    plan.blockSize = o.blockSize;
    plan.minBlockSize = o.minBlockSize;
    // Block sizes come from the same plan later passed to `process`. With `--block 256`, offsets 0
    // .. 255 are accepted and 256 is refused.
    const auto sizes = plan.sizes(input.frames());
    std::vector<ClapEvent> events;
    for (const auto& a : o.automations) {
        clap_id id;
        double value;
        if (!resolveSetting(session, a.name, a.text, id, value, error)) return failWith(err, error);
        // With no blocks at all, `sizes` is empty and any automation fails.
        if (sizes.empty() || a.offset >= sizes.front())
            return failWith(err, "automation offset " + std::to_string(a.offset) + " for '" + a.name +
                                     "' lies outside the first block");
        events.push_back(ClapEvent::paramValue(a.offset, id, value));
    }

    // EQ match of the input against the reference, optionally applied to the plug-in's free bands.
    if (!o.matchReference.empty()) {
        AudioBuffer reference;
        if (!AudioFile::read(o.matchReference, reference, error)) return failWith(err, error);
        std::array<hostanalysis::Spectrum, 3> in, ref;
        // Each side is measured at its own rate, so the reference may differ from the input's
        // rate. A signal shorter than one 8192-frame transform fails here.
        if (!hostanalysis::measure({&input, nullptr, nullptr}, rate, in, error))
            return failWith(err, "the input cannot be matched: " + error);
        if (!hostanalysis::measure({&reference, nullptr, nullptr}, reference.sampleRate, ref, error))
            return failWith(err, "the reference spectrum cannot be used: " + error);
        hostanalysis::MatchOutcome matched;
        if (!hostanalysis::match(in[0], ref[0], int(o.matchBands), matched, error))
            return failWith(err, error);
        hostanalysis::printMatch(out, matched, o.matchReference);
        // The bands are applied before `activate`, through a flush while inactive, like `--set`.
        // The free bands are found from the state left by `--load-state`, `--preset` and `--set`.
        if (o.applyMatch && !applyMatch(session, matched, out, error)) return failWith(err, error);
    }

    // The maximum block size is `--block`'s value; the minimum is the random range's lower end, or
    // 1 for fixed blocks.
    if (!session.activate(rate, o.blockSize, o.minBlockSize ? o.minBlockSize : 1) ||
        !session.startProcessing())
        return failWith(err, session.lastError());
    // Latency is read after activation; a plug-in that reports none counts as 0.
    const uint32_t latency = session.latency().value_or(0);
    const ProcessResult result =
        session.process(input, o.sidechain.empty() ? nullptr : &sidechain, std::move(events), plan);
    if (!result.ok) return failWith(err, "processing failed: " + result.error);

    out << "rate " << fixed(rate, 0) << " Hz, " << channels << " channel(s), " << input.frames()
        << " frames, "
        << "block " << (o.minBlockSize ? std::to_string(o.minBlockSize) + "-" : "") << o.blockSize << "\n";
    // Milliseconds are samples over rate: 480 samples at 48000 Hz prints 10.000 ms.
    out << "latency: " << latency << " samples (" << fixed(1000.0 * latency / rate, 3) << " ms)\n";
    printLevels(out, "input:     ", input);
    if (!o.sidechain.empty()) printLevels(out, "sidechain: ", sidechain);
    printLevels(out, "output:    ", result.output);
    // Worst: the slowest block, with its own cost per frame.
    const BlockRecord* worst = nullptr;
    for (const auto& b : result.blocks)
        if (!worst || b.nanoseconds > worst->nanoseconds) worst = &b;
    const double worstPerFrame = worst && worst->frames ? double(worst->nanoseconds) / worst->frames : 0.0;
    out << "process: " << result.blocks.size() << " blocks, mean "
        << fixed(result.meanBlockNanoseconds() / 1000.0, 2) << " \u00b5s ("
        << fixed(result.nanosecondsPerFrame(), 2) << " ns/frame), worst "
        << fixed(result.worstBlockNanoseconds() / 1000.0, 2) << " \u00b5s (" << fixed(worstPerFrame, 2)
        << " ns/frame)\n";

    // Plug-in log messages and wrong-thread host calls go to the error stream after the report,
    // whatever the outcome.
    for (const auto& entry : session.logMessages())
        err << "plug-in log [" << severityName(entry.severity) << "]: " << entry.message << "\n";
    if (const HostHookCounts hooks = session.hookCounts(); hooks.threadViolations)
        err << "vireo-host: warning: " << hooks.threadViolations
            << " host call(s) on the wrong thread (last: " << session.lastThreadViolation() << ")\n";

    // Files are written after the report, so a failed write still leaves the report printed, exits
    // with 1 and skips the state save.
    if (!o.output.empty()) {
        if (!AudioFile::write(o.output, result.output, error)) return failWith(err, error);
        out << "wrote " << o.output << "\n";
    }
    if (!o.analyse.empty()) {
        std::array<hostanalysis::Spectrum, 3> spectra;
        // Pre, post and side-chain spectra are taken at one rate; a missing side-chain is passed
        // as null and reads as silence.
        if (!hostanalysis::measure({&input, &result.output, o.sidechain.empty() ? nullptr : &sidechain}, rate,
                                   spectra, error) ||
            !hostanalysis::writeCsv(o.analyse, spectra, error))
            return failWith(err, error);
        // The bin count is `kSpectrumSize` / 2 + 1, so 4097 rows for bins 0 .. 4096.
        out << "wrote " << o.analyse << " (" << spectra[0].power.size() << " bins, " << spectra[0].frames
            << " frames)\n";
    }
    // The meter reads the processed output only, in steps of `meterIntervalMs` of audio.
    if (o.meter) hostanalysis::printMeter(out, result.output, o.meterIntervalMs);
    // Every step succeeded, so the state is saved now, after processing.
    return saveAtEnd.run(0);
}
