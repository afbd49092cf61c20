#pragma once
// Where each of the equaliser's 190 parameters sits. The index of a parameter is at the same time its
// host parameter id, its position in presets and state, and the target of MIDI mappings, so these numbers
// are part of the file formats:
//   0..167    24 bands of seven (State, Frequency, Gain, Q, Shape, Slope, Stereo Placement)
//   168..176  processing and output
//   177..185  analyser
//   186..189  display range, MIDI switch, solo band and solo gain
// The product's parameter list (VireoParameters) creates them in this order; the processor reads them by
// index.

struct VireoParameterLayout {
    static constexpr int kBandCount = 24;
    static constexpr int kParametersPerBand = 7;

    enum Index : int {
        kProcessingMode = 168,
        kProcessingResolution = 169,
        kChannelMode = 170,
        kGainScale = 171,
        kOutputLevel = 172,
        kOutputPan = 173,
        kBypass = 174,
        kOutputInvertPhase = 175,
        kAutoGain = 176,
        kAnalyzerShowPreProcessing = 177,
        kAnalyzerShowPostProcessing = 178,
        kAnalyzerShowSideChain = 179,
        kAnalyzerRange = 180,
        kAnalyzerResolution = 181,
        kAnalyzerSpeed = 182,
        kAnalyzerTilt = 183,
        kAnalyzerFreeze = 184,
        kSpectrumGrab = 185,
        kDisplayRange = 186,
        kReceiveMidi = 187,
        kSoloBand = 188,
        kSoloGain = 189,
        kParameterCount = 190,
    };

    // Position of a parameter within its band.
    enum BandParameter : int {
        kBandState = 0,
        kBandFrequency = 1,
        kBandGain = 2,
        kBandQ = 3,
        kBandShape = 4,
        kBandSlope = 5,
        kBandStereoPlacement = 6,
    };

    static constexpr int bandParameterIndex(int band, BandParameter which) noexcept {
        return band * kParametersPerBand + which;
    }
};
