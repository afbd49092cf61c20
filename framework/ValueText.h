#pragma once
// Number and value texts shared by parameters, units and the editor. Thread: any (allocates; not for the
// audio thread). Parsing is independent of the C locale: "." is always the decimal point.

#include <string>
#include <string_view>

class ValueText {
public:
    // printf-style formatting of one float. A format starting with "*" ("*2f", "*+2f") keeps N significant
    // decimals: the decimal count drops by one per power of ten, so "*2f" gives 1.23, 12.3, 123.
    // +inf gives "INF", -inf "-INF"; a sign in front of an all-zero text is dropped ("-0.00" -> "0.00").
    static std::string formatNumber(float x, std::string_view format);

    // Hz with 3 significant decimals below 10 kHz: 440.00, 1000.0, 12000 (no unit).
    static std::string formatFrequency(float hz);
    // Signed dB with d decimals, "-INF" below -179.9 dB; significant: the "*+" form.
    static std::string formatDecibels(float db, int decimals = 2, bool significant = false);
    // A time in milliseconds: "12.34 ms", "150.0 ms", "1.500 sec".
    static std::string formatTime(float ms);
    // An octave number (log2 Hz) as a note with cents: "A4 +00", "C4 -12".
    static std::string formatNote(float octave);
    // A note name ("A4", "C#3", "Bb3+20", "e") as an octave number (log2 Hz); false when the text does not
    // start with a note letter. Without an octave the note lies in octave 4.
    static bool parseNoteName(std::string_view text, float& octave);

    // A name abbreviated to at most maxChars characters (0: unchanged): "Low Shelf" -> "LoShelf" -> "LS".
    static std::string shortText(std::string_view text, int maxChars);

    // Reads a decimal number the way strtod does, without its locale: optional leading spaces, optional
    // sign directly followed by digits, fraction, exponent, "inf", "nan". Returns the characters consumed
    // (0: no number).
    static size_t readNumber(std::string_view text, double& value);
    // Reads a base-10 integer the way strtol does; returns the characters consumed (0: none).
    static size_t readInteger(std::string_view text, long& value);
    // True when the whole text (spaces around allowed) is one base-10 integer.
    static bool readWholeInteger(std::string_view text, long& value);
};
