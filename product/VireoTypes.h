#pragma once
// The enumerations behind the equaliser's indexed parameters. Each enumerator's value is the parameter's
// index (none of these has a value table), so the numbers are part of the preset and state formats.

#include <cstdint>

#include "dsp/EQFilter.h"

// A band slot: bypassed, active, or free. "In use" means Disabled or Enabled.
enum class ItemEnableState : int32_t { Disabled = 0, Enabled = 1, Unused = 2 };

// The band slope list, 6 to 96 dB/octave; the filter design receives the index as a float.
using BandSlope = EQFilter::Slope;

// Which channel of a stereo pair a band affects (left or mid, right or side, both).
enum class StereoPlacement : int32_t { LeftOrMid = 0, RightOrSide = 1, Stereo = 2 };

enum class ProcessingMode : int32_t { ZeroLatency = 0, NaturalPhase = 1, LinearPhase = 2 };

// Kernel size of the linear-phase mode.
enum class ProcessingResolution : int32_t { Low = 0, Medium = 1, High = 2, VeryHigh = 3, Maximum = 4 };

enum class ChannelMode : int32_t { LeftRight = 0, MidSide = 1 };

// OnDeprecated is kept so older presets keep their value; it is a separate segment of the parameter.
enum class AutoGainMode : int32_t { Off = 0, OnDeprecated = 1, On = 2 };

// Vertical range of the EQ display: +/- 3, 6, 12 or 30 dB.
enum class DisplayRange : int32_t { Range3dB = 0, Range6dB = 1, Range12dB = 2, Range30dB = 3 };

enum class AnalyzerRange : int32_t { Range60dB = 0, Range90dB = 1, Range120dB = 2 };
enum class AnalyzerResolution : int32_t { Low = 0, Medium = 1, High = 2, Maximum = 3 };
enum class AnalyzerSpeed : int32_t { VerySlow = 0, Slow = 1, Medium = 2, Fast = 3, VeryFast = 4 };
// Spectrum tilt around 1 kHz: 0, 1.5, 3, 4.5 or 6 dB/octave.
enum class AnalyzerTilt : int32_t { Tilt0 = 0, Tilt1_5 = 1, Tilt3 = 2, Tilt4_5 = 3, Tilt6 = 4 };
