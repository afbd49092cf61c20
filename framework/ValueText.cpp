/*
 * Turns parameter values into display text and typed text back into values: numbers with a fixed
 * count of significant digits, frequencies, decibels, times, note names with cents, and labels
 * shortened to a character limit. The formatters build a printf format and pass it through
 * formatNumber, which also drops the sign of a zero result. The parsers share readNumber and
 * readInteger, which return how many characters they consumed so a caller can continue reading
 * after them. shortText applies ever stronger abbreviations in a fixed order and returns as soon
 * as the text fits.
 */
#include "framework/ValueText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// ASCII-only tests that do not depend on the locale.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
char toUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// printf with one float argument (and an optional precision argument first).
std::string printFloat(const std::string& format, double x) {
    char buffer[64];
    // snprintf returns the full length needed, so longer output is printed a second time into a
    // string of exactly that size; a negative result gives empty text.
    int n = std::snprintf(buffer, sizeof buffer, format.c_str(), x);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format.c_str(), x);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string printFloatPrecision(const std::string& format, int precision, double x) {
    char buffer[64];
    // The precision goes first, as the argument of the '*' in the format.
    int n = std::snprintf(buffer, sizeof buffer, format.c_str(), precision, x);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format.c_str(), precision, x);
    out.resize(static_cast<size_t>(n));
    return out;
}

// Half away from zero.
long roundHalfAway(double v) {
    // 2.5 gives 3 and -2.5 gives -3.
    return static_cast<long>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    // An empty pattern would match at every position without end.
    if (from.empty()) return;
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        // Searching resumes after the replacement, so a replacement containing the pattern is not
        // replaced again.
        pos += to.size();
    }
}

} // namespace

std::string ValueText::formatNumber(float x, std::string_view format) {
    // Infinities get fixed text before any printf conversion.
    if (x >= INFINITY) return "INF";
    if (x <= -INFINITY) return "-INF";
    std::string text;
    if (!format.empty() && format.front() == '*') {
        // "*", optional "+", decimal count N, then the rest of a printf conversion.
        size_t pos = 1;
        bool plus = pos < format.size() && format[pos] == '+';
        if (plus) ++pos;
        int decimals = 0;
        while (pos < format.size() && isDigit(format[pos]))
            decimals = decimals * 10 + (format[pos++] - '0');
        std::string printfFormat = plus ? "%+.*" : "%.*";
        printfFormat.append(format.substr(pos));
        // One decimal is dropped per factor of ten. With "*2f" and 12.3: threshold 9.995, so 12.3
        // gives n 1 and "12.3". The threshold sits half a unit below 10 so that 9.996 already gets
        // one decimal and prints "10.0", not "10.00".
        const double threshold = 10.0 - 0.5 * std::pow(10.0, -decimals);
        int n = decimals;
        double m = std::fabs(static_cast<double>(x));
        while (n > 0 && m >= threshold) {
            --n;
            m /= 10.0;
        }
        text = printFloatPrecision(printfFormat, n, x);
    } else {
        text = printFloat(std::string(format), x);
    }
    // A signed result without any nonzero digit loses its sign: "-0.00" becomes "0.00", "+0.0"
    // becomes "0.0".
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        bool nonZeroDigit = false;
        for (char c : text)
            if (isDigit(c) && c != '0') nonZeroDigit = true;
        if (!nonZeroDigit) text.erase(0, 1);
    }
    return text;
}

std::string ValueText::formatFrequency(float hz) {
    // Each threshold is half a unit of the finer decimal place, so a value that would round up to
    // the next power of ten already takes one decimal less; 1234.5 gives "1234.5", 56.7 gives
    // "56.700".
    const char* format = hz > 9999.95f ? "%.0f" : hz > 999.995f ? "%.1f" : hz > 99.9995f ? "%.2f" : "%.3f";
    return formatNumber(hz, format);
}

std::string ValueText::formatDecibels(float db, int decimals, bool significant) {
    if (db < -179.9f) return "-INF";
    // "*+2f" keeps two decimals below 10 and fewer above; "%+.2f" always keeps two.
    std::string format = significant ? "*+" : "%+.";
    format += std::to_string(decimals);
    format += 'f';
    return formatNumber(db, format);
}

std::string ValueText::formatTime(float ms) {
    // 1500 ms gives "1.500 sec"; 250 ms gives "250.0 ms".
    if (ms >= 1000.0f) return formatNumber(ms * 0.001f, "*3f") + " sec";
    return formatNumber(ms, "*3f") + " ms";
}

std::string ValueText::formatNote(float octave) {
    static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (!std::isfinite(octave)) return {};
    // The fraction of the rounded note becomes cents in -50 .. +50, printed with a sign and at
    // least two digits: a note value of 60.25 gives "C4 +25".
    double midi = (static_cast<double>(octave) - 8.78136) * 12.0 + 69.0;
    long note = roundHalfAway(midi);
    long cents = roundHalfAway((midi - static_cast<double>(note)) * 100.0);
    // Keeps the pitch class in 0 .. 11 for negative notes.
    long pitchClass = ((note % 12) + 12) % 12;
    long octaveNumber = note / 12 - 1;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%s%ld %+03ld", kNames[pitchClass], octaveNumber, cents);
    return buffer;
}

bool ValueText::parseNoteName(std::string_view text, float& octave) {
    size_t pos = 0;
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    if (pos >= text.size()) return false;
    // Indexed by letter minus 'A'.
    static const int kSemitones[7] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    char letter = toUpper(text[pos]);
    if (letter < 'A' || letter > 'G') return false;
    int semitone = kSemitones[letter - 'A'];
    ++pos;
    int accidental = 0;
    if (pos < text.size()) {
        // Both "b" and "B" after the letter mean flat, since the character is upper-cased first.
        char c = toUpper(text[pos]);
        if (c == '#') {
            accidental = 1;
            ++pos;
        } else if (c == 'B') {
            accidental = -1;
            ++pos;
        }
    }
    // Without an octave number the note is in octave 4 and cents are only read after an octave
    // number; trailing text is ignored. "A#3 -20": semitone 9, sharp 1, octave 3, cents -20.
    long octaveNumber = 4;
    double cents = 0.0;
    long read = 0;
    size_t used = readInteger(text.substr(pos), read);
    if (used > 0) {
        octaveNumber = read;
        pos += used;
        double c = 0.0;
        if (readNumber(text.substr(pos), c) > 0 && std::isfinite(c)) cents = c;
    }
    double midi = static_cast<double>((octaveNumber + 1) * 12 + semitone + accidental) + cents * 0.01;
    // The inverse of formatNote's mapping, with the same constants.
    octave = static_cast<float>((midi - 69.0) * (1.0 / 12.0) + 8.78136);
    return true;
}

size_t ValueText::readNumber(std::string_view text, double& value) {
    size_t pos = 0;
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    bool negative = false;
    // The sign is taken here because from_chars does not accept a leading '+'.
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    std::string_view rest = text.substr(pos);
    // from_chars reads the strtod syntax (decimal, exponent, inf, nan) without sign and locale, and no hex.
    double v = 0.0;
    auto result = std::from_chars(rest.data(), rest.data() + rest.size(), v, std::chars_format::general);
    // No number at all: 0 is returned and value is left unchanged.
    if (result.ptr == rest.data() && result.ec != std::errc::result_out_of_range) return 0;
    if (result.ec == std::errc::result_out_of_range) {
        // Magnitude too large or too small: strtod's answers, +-HUGE_VAL or 0.
        const char* end = result.ptr;
        bool huge = false;
        // Only the exponent's sign decides: "1e999" and "1e+999" give HUGE_VAL, "1e-999" gives 0.
        for (const char* p = rest.data(); p < end; ++p)
            if (*p == 'e' || *p == 'E') {
                huge = p + 1 < end && p[1] != '-';
                break;
            }
        v = huge ? HUGE_VAL : 0.0;
    }
    value = negative ? -v : v;
    // The count includes the skipped whitespace and the sign.
    return pos + static_cast<size_t>(result.ptr - rest.data());
}

size_t ValueText::readInteger(std::string_view text, long& value) {
    size_t pos = 0;
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    size_t start = pos;
    long v = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        // Once the value reaches 100000000, further digits are consumed but not added:
        // "12345678901" gives 123456789.
        if (v < 100000000L) // saturate rather than overflow
            v = v * 10 + (text[pos] - '0');
        ++pos;
    }
    // A sign without digits also returns 0 and leaves value unchanged.
    if (pos == start) return 0;
    value = negative ? -v : v;
    return pos;
}

bool ValueText::readWholeInteger(std::string_view text, long& value) {
    long v = 0;
    size_t used = readInteger(text, v);
    if (used == 0) return false;
    // Only whitespace may follow the number; otherwise value is left unchanged.
    for (size_t i = used; i < text.size(); ++i)
        if (!isSpace(text[i])) return false;
    value = v;
    return true;
}

std::string ValueText::shortText(std::string_view input, int maxChars) {
    std::string s(input);
    // Text that already fits, or a limit of 0 or less, comes back unchanged.
    if (maxChars <= 0 || s.size() <= static_cast<size_t>(maxChars)) return s;
    const size_t L = static_cast<size_t>(maxChars);
    auto fits = [&] { return s.size() <= L; };

    // These run first so that "High Pass" becomes "HiPass" and then "HP" in the filter table.
    replaceAll(s, "High ", "Hi");
    replaceAll(s, "Low ", "Lo");
    if (fits()) return s;

    static const std::pair<const char*, const char*> kFilterNames[] = {
        {"HiPass", "HP"},  {"HiShelf", "HS"}, {"HiCut", "HC"},     {"LoPass", "LP"},
        {"LoShelf", "LS"}, {"LoCut", "LC"},   {"Band Pass", "BP"},
    };
    for (const auto& [from, to] : kFilterNames)
        replaceAll(s, from, to);
    if (fits()) return s;

    static const std::pair<const char*, const char*> kWords[] = {
        {"Filter", "Fil"}, {"Frequency", "Freq"},   {"Delay", "Del"},     {"Reverb", "Rev"},
        {"Effect", "FX"},  {"Threshold", "Thresh"}, {"Attack", "Att"},    {"Release", "Rel"},
        {"Decay", "Dcy"},  {"Crossover", "Cross"},  {"Side Chain", "SC"},
    };
    // The fit is checked after each word, so only as many words are shortened as needed.
    for (const auto& [from, to] : kWords) {
        replaceAll(s, from, to);
        if (fits()) return s;
    }

    // Removes the space before the digits 0 to 8, joining "Band 2" into "Band2" for the next
    // stage.
    for (char digit = '0'; digit <= '8'; ++digit) {
        const char from[3] = {' ', digit, '\0'};
        const char to[2] = {digit, '\0'};
        replaceAll(s, from, to);
    }
    if (fits()) return s;

    // From the end: delete what stands between a run of digits and the nearest upper-case letter before it.
    {
        // Walks digit runs from the end leftward; for each one, the characters between it and the
        // nearest capital before it go, so "Band2" becomes "B2". The walk continues left of that
        // capital.
        long end = static_cast<long>(s.size()) - 1;
        while (end >= 0) {
            long runEnd = end;
            while (runEnd >= 0 && !isDigit(s[static_cast<size_t>(runEnd)]))
                --runEnd;
            if (runEnd < 0) break;
            long runStart = runEnd;
            while (runStart > 0 && isDigit(s[static_cast<size_t>(runStart - 1)]))
                --runStart;
            long letter = runStart - 1;
            while (letter >= 0 && !isUpper(s[static_cast<size_t>(letter)]))
                --letter;
            if (letter < 0) break;
            if (runStart - letter > 1) {
                s.erase(static_cast<size_t>(letter + 1), static_cast<size_t>(runStart - letter - 1));
                if (fits()) return s;
            }
            end = letter - 1;
        }
    }

    {
        std::string noSpaces;
        for (char c : s)
            if (c != ' ') noSpaces += c;
        // Only used when it fits; otherwise s keeps its spaces for the word split below.
        if (noSpaces.size() <= L) return noSpaces;
    }

    // Initials: each word but the last gives its first character and the digits and capitals right after.
    std::vector<std::string> words;
    {
        size_t pos = 0;
        while (pos < s.size()) {
            while (pos < s.size() && s[pos] == ' ')
                ++pos;
            size_t start = pos;
            while (pos < s.size() && s[pos] != ' ')
                ++pos;
            if (pos > start) words.emplace_back(s.substr(start, pos - start));
        }
    }
    // n is the length of the initials prefix, which the vowel stage leaves intact; it stays -1
    // when there are no words.
    long n = -1;
    if (!words.empty()) {
        std::string initials;
        for (size_t w = 0; w + 1 < words.size(); ++w) {
            const std::string& word = words[w];
            initials += word[0];
            for (size_t i = 1; i < word.size() && (isDigit(word[i]) || isUpper(word[i])); ++i)
                initials += word[i];
        }
        n = static_cast<long>(initials.size());
        // The last word is kept whole: "Mid Side Gain" gives "MSGain".
        s = initials + words.back();
        if (fits()) return s;
    }

    // A letter directly before a digit at the start is dropped, shortening the initials prefix by
    // one.
    if (s.size() >= 2 && !isDigit(s[0]) && isDigit(s[1])) {
        s.erase(0, 1);
        --n;
        if (fits()) return s;
    }

    if (n >= 0) {
        std::string kept = s.substr(0, static_cast<size_t>(n));
        // After the prefix, lowercase vowels, 'y' and "()-" are dropped, and copying stops once
        // the limit is reached.
        for (size_t i = static_cast<size_t>(n); i < s.size() && kept.size() < L; ++i) {
            if (!std::strchr("eyuioa()-", s[i])) kept += s[i];
        }
        s = kept;
    }
    // Whatever is still too long is cut at the limit.
    if (s.size() > L) s.resize(L);
    return s;
}
