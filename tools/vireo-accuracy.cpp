// vireo-accuracy: prints how closely the digital band designs follow the analog design.
//
// For every shape, slope, band frequency and sample rate the table shows the largest magnitude error in dB
// over 10 Hz .. 20 kHz (levels below −40 dB compared as −40 dB) of the magnitude-matched design (MM) and,
// beside it, of the bilinear design with prewarping (BL). Bands at and above the Nyquist frequency are
// included. Gain-using shapes are designed at +12 dB (or the gain given with --gain), all with Q 1 (--q).
//
//     vireo-accuracy [--gain dB] [--q Q] [--rule-set 0|1]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dsp/DesignAccuracy.h"

int main(int argc, char** argv) {
    float gain = 12.0f, q = 1.0f;
    BiquadDesign::RuleSet ruleSet = BiquadDesign::RuleSet::AudioPath;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--gain") == 0 && hasValue) {
            gain = std::strtof(argv[++i], nullptr);
        } else if (std::strcmp(argv[i], "--q") == 0 && hasValue) {
            q = std::strtof(argv[++i], nullptr);
        } else if (std::strcmp(argv[i], "--rule-set") == 0 && hasValue) {
            ruleSet = std::atoi(argv[++i]) == 1 ? BiquadDesign::RuleSet::PhaseCorrection
                                                : BiquadDesign::RuleSet::AudioPath;
        } else {
            std::fprintf(stderr, "usage: vireo-accuracy [--gain dB] [--q Q] [--rule-set 0|1]\n");
            return 2;
        }
    }
    if (!std::isfinite(gain) || !std::isfinite(q) || q <= 0.0f) {
        std::fprintf(stderr, "vireo-accuracy: gain and Q must be finite numbers, Q above 0\n");
        return 2;
    }

    using Shape = AnalogFilterPrototype::Shape;
    const struct {
        Shape shape;
        const char* name;
    } shapes[] = {{Shape::Bell, "Bell"},          {Shape::LowShelf, "Low Shelf"},
                  {Shape::LowCut, "Low Cut"},     {Shape::HighShelf, "High Shelf"},
                  {Shape::HighCut, "High Cut"},   {Shape::Notch, "Notch"},
                  {Shape::BandPass, "Band Pass"}, {Shape::TiltShelf, "Tilt Shelf"}};
    const char* slopes[] = {"6", "12", "18", "24", "30", "36", "48", "72", "96"};
    const double rates[] = {44100, 48000, 96000, 192000};
    const double freqs[] = {100, 1000, 5000, 10000, 15000, 20000, 25000, 30000};

    std::printf("Largest magnitude error against the analog design, dB: magnitude matching / bilinear\n");
    std::printf("(gain %.1f dB for gain-using shapes, Q %.3g, rule set %d)\n", gain, q,
                ruleSet == BiquadDesign::RuleSet::AudioPath ? 0 : 1);
    for (double fs : rates) {
        std::printf("\n%.1f kHz        dB/oct", fs / 1000.0);
        for (double f : freqs)
            std::printf("  %11.0f Hz", f);
        std::printf("\n");
        for (const auto& s : shapes) {
            for (int slope = 0; slope < 9; ++slope) {
                std::printf("%-12s %6s", s.name, slopes[slope]);
                for (double f : freqs) {
                    DesignAccuracy::Band band;
                    band.shape = s.shape;
                    band.slope = static_cast<float>(slope);
                    band.gainDb = gain;
                    band.q = q;
                    band.hz = f;
                    const double mm =
                        DesignAccuracy::maxErrorDb(band, fs, BiquadDesign::Method::MagnitudeMatched, ruleSet);
                    const double bl = DesignAccuracy::maxErrorDb(band, fs, BiquadDesign::Method::Bilinear);
                    std::printf("  %6.2f/%6.2f", mm, bl);
                }
                std::printf("\n");
            }
        }
    }
    return 0;
}
