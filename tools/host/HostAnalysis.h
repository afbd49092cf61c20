#pragma once
// What vireo-host measures around a plug-in with the product's own analysis code: long-term spectra of
// the audio it feeds and gets back (--analyse), EQ match of the input against a reference file
// (--match, --apply-match) and the output level meter over time (--meter).
//
// The plug-in offers no CLAP path to its analysis taps, so the host computes these in its own process
// from the audio it hands the plug-in and the audio it receives, through the same analyser, EQ match
// engine and level meter the plug-in's editor uses.

#include <array>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "analysis/EQMatchEngine.h"
#include "tools/host/Signals.h"

namespace hostanalysis {

// Transform size of the spectra (the analyser's "Maximum" resolution).
constexpr int kSpectrumSize = 8192;

// A long-term spectrum: per bin k (0 .. size/2, at k x rate / size Hz) the mean over all analyser frames
// of the squared magnitude (a sine of amplitude a shows a² at its bin); every frame takes the larger
// of the channels.
struct Spectrum {
    double sampleRate = 0.0;
    int size = 0;
    int frames = 0;
    std::vector<double> power;

    double frequency(int k) const noexcept { return size ? double(k) * sampleRate / size : 0.0; }
    // Level of bin k in dB (-200 for nothing).
    double db(int k) const noexcept;
    // Mean power of the bins within a sixth of an octave around hz, in dB.
    double bandDb(double hz) const noexcept;
    bool silent() const noexcept;
};

// The spectra of up to three signals of one rate (a null signal reads silence). False with a message
// when a signal is shorter than one transform.
bool measure(const std::array<const AudioBuffer*, 3>& signals, double sampleRate,
             std::array<Spectrum, 3>& out, std::string& error);

// "frequency_hz,pre_db,post_db,sidechain_db", one line per bin from 0 to size/2.
bool writeCsv(const std::string& path, const std::array<Spectrum, 3>& spectra, std::string& error);

struct MatchOutcome {
    std::vector<EQMatchEngine::BandSettings> bands;
    int significant = 0;
    double rmsBeforeDb = 0.0;
    double rmsAfterDb = 0.0;
    // Mean level difference (reference minus input) taken out before fitting: EQ match shapes the
    // tone, the level is the output level's business.
    double levelOffsetDb = 0.0;
    int gridPoints = 0;
};

// Points of the target curve (20 Hz to 20 kHz, logarithmic).
constexpr int kMatchGridPoints = 256;

// EQ match of the input's spectrum against the reference's. False with a message when a spectrum cannot
// be used (too short, silent) or the band limit is out of 1 .. 24.
bool match(const Spectrum& input, const Spectrum& reference, int bandLimit, MatchOutcome& out,
           std::string& error);

void printMatch(std::ostream& out, const MatchOutcome& match, const std::string& referenceName);

// The band parameters (name, plain value) that set band `band` (1-based) to a match result.
std::vector<std::pair<std::string, double>> bandParameters(int band, const EQMatchEngine::BandSettings& b);

// The output level meter (the product's channel meter settings), collected every intervalMs of audio
// as the editor's timer would, printed as fast / peak-hold / maximum per channel.
void printMeter(std::ostream& out, const AudioBuffer& audio, uint32_t intervalMs);

} // namespace hostanalysis
