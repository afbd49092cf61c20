/*
 * Holds the pure conversions the X11 front end uses: X modifier state and button numbers to
 * toolkit flags, scale snapping, X resource parsing, wheel buttons to scroll steps, keysyms to key
 * codes and characters, UTF-8 decoding and encoding, text/uri-list parsing and the double-click
 * test. None of them keeps state. Bad input never throws from the parsers; they return 0, an empty
 * result, a fallback or U+FFFD instead.
 */
#include "platform/linux/gui/X11Translate.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace gui::x11 {

namespace {
// X11 state masks (X.h), repeated here so this file needs no X headers.
constexpr unsigned kShiftMask = 1u << 0;
constexpr unsigned kControlMask = 1u << 2;
constexpr unsigned kMod1Mask = 1u << 3;
constexpr unsigned kButton1Mask = 1u << 8;
constexpr unsigned kButton2Mask = 1u << 9;
constexpr unsigned kButton3Mask = 1u << 10;
} // namespace

// Button 3 maps to kRight and button 2 to kMiddle, following X's numbering, in which the middle
// button is 2.
unsigned flagsFromState(unsigned state) noexcept {
    unsigned flags = 0;
    if (state & kShiftMask) flags |= kShift;
    if (state & kMod1Mask) flags |= kAlt;
    if (state & kControlMask) flags |= kCtrl;
    if (state & kButton1Mask) flags |= kLeft;
    if (state & kButton3Mask) flags |= kRight;
    if (state & kButton2Mask) flags |= kMiddle;
    return flags;
}

unsigned flagOfButton(unsigned button) noexcept {
    switch (button) {
    case 1:
        return kLeft;
    case 2:
        return kMiddle;
    case 3:
        return kRight;
    default:
        return 0;
    }
}

// Snaps a measured scale to the nearest supported step, with each threshold between two steps.
// 1.33 gives 1.25, 1.9 gives 2.0, and anything up to 1.2 gives 1.0.
float roundScaleStep(float s) noexcept {
    if (s > 2.6f) return 3.0f;
    if (s > 2.4f) return 2.5f;
    if (s > 2.2f) return 2.25f;
    if (s > 1.8f) return 2.0f;
    if (s > 1.6f) return 1.75f;
    if (s > 1.4f) return 1.5f;
    if (s > 1.2f) return 1.25f;
    return 1.0f;
}

float hostScaleOrZero(float s) noexcept {
    // Returns zero for a scale outside 0.5 to 4, so callers can treat zero as "none given".
    return (s >= 0.5f && s <= 4.0f) ? s : 0.0f;
}

namespace {
// The value text of "name:\tvalue" at the start of a line, or an empty view.
std::string_view resourceValue(std::string_view text, std::string_view name) {
    // The name must be followed by optional blanks and then ':'. "Xft.dpix:" therefore does not
    // match "Xft.dpi", because after the name comes 'x' and not ':'. The value is trimmed of
    // blanks and of a trailing '\r'.
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (line.size() > name.size() && line.substr(0, name.size()) == name) {
            std::string_view rest = line.substr(name.size());
            while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
                rest.remove_prefix(1);
            if (!rest.empty() && rest.front() == ':') {
                rest.remove_prefix(1);
                while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
                    rest.remove_prefix(1);
                while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r'))
                    rest.remove_suffix(1);
                return rest;
            }
        }
        pos = end + 1;
    }
    return {};
}

bool parseNumber(std::string_view text, double& out) {
    // At most 32 characters are copied into the buffer, so the terminator always fits. The whole
    // text must parse, and the result must be finite.
    if (text.empty() || text.size() > 32) return false;
    char buffer[40];
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    char* end = nullptr;
    double v = std::strtod(buffer, &end);
    if (end == buffer || *end != 0 || !std::isfinite(v)) return false;
    out = v;
    return true;
}
} // namespace

float xftDpiFromResources(std::string_view resources) noexcept {
    double dpi = 0;
    if (!parseNumber(resourceValue(resources, "Xft.dpi"), dpi)) return 0.0f;
    // A DPI outside 24 to 960 is treated as absent and returns 0.
    return (dpi >= 24.0 && dpi <= 960.0) ? float(dpi) : 0.0f;
}

int intResource(std::string_view resources, std::string_view name, int fallback) noexcept {
    double v = 0;
    // Values outside 0 to 100000 give the fallback. Fractions are truncated, so "2.9" gives 2.
    if (!parseNumber(resourceValue(resources, name), v) || v < 0 || v > 100000) return fallback;
    return int(v);
}

std::optional<WheelStep> wheelFromButton(unsigned button, unsigned flags, int linesPerNotch) noexcept {
    WheelStep step;
    step.flags = flags;
    switch (button) {
    case 4:
        step.notches = 1;
        break;
    case 5:
        step.notches = -1;
        break;
    case 6:
        step.notches = 1, step.horizontal = true;
        break;
    case 7:
        step.notches = -1, step.horizontal = true;
        break;
    default:
        return std::nullopt;
    }
    // buttonHorizontal and buttonFlags keep the raw button's meaning before the Shift+Ctrl
    // remapping below.
    step.buttonHorizontal = step.horizontal;
    step.buttonFlags = flags;
    // Shift and Ctrl held together turn a vertical wheel into a horizontal one. Both flags are
    // then removed, so the step does not also act as a modified scroll.
    if (!step.horizontal && (flags & (kShift | kCtrl)) == (kShift | kCtrl)) {
        step.horizontal = true;
        step.flags &= ~unsigned(kShift | kCtrl);
    }
    // A horizontal notch moves 25 units. A vertical notch moves 10 per line, so 3 lines per notch
    // gives 30.
    if (step.horizontal)
        step.distance = {step.notches * 25.0f, 0.0f};
    else
        step.distance = {0.0f, step.notches * float(linesPerNotch) * 10.0f};
    return step;
}

float wheelSpeed(float notches, double ms) noexcept {
    if (!(ms >= 10.0)) ms = 10.0; // also catches NaN
    if (ms > 500.0) ms = 500.0;
    // Notches per millisecond, with the interval clamped to 10 to 500 ms. One notch after 4 ms
    // gives 1 / 10 = 0.1.
    return float(notches / ms);
}

int keyCodeOfKeysym(unsigned long k) noexcept {
    switch (k) {
    case 0xff1b:
        return 9; // Escape
    case 0xff57:
    case 0xff9c:
        return 8; // End, KP_End
    case 0xff50:
    case 0xff95:
        return 7; // Home, KP_Home
    case 0xff51:
    case 0xff96:
        return 4; // Left
    case 0xff52:
    case 0xff97:
        return 2; // Up
    case 0xff53:
    case 0xff98:
        return 5; // Right
    case 0xff54:
    case 0xff99:
        return 3; // Down
    case 0xffff:
    case 0xff9f:
        return 6; // Delete, KP_Delete
    default:
        return 0;
    }
}

char32_t codePointOfKeysym(unsigned long k) noexcept {
    // Latin-1 keysyms equal their code points. Keysyms of the form 0x01000000 plus a code point
    // carry Unicode directly, and surrogates and out-of-range values give 0.
    if ((k >= 0x20 && k <= 0x7e) || (k >= 0xa0 && k <= 0xff)) return char32_t(k);
    if ((k & 0xff000000ul) == 0x01000000ul) {
        char32_t cp = char32_t(k & 0x00ffffff);
        if (cp >= 0x20 && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff)) return cp;
    }
    if (k >= 0xffb0 && k <= 0xffb9) return char32_t('0' + (k - 0xffb0)); // keypad digits
    return 0;
}

// Reads one code point at pos and advances past it; pos must be below s.size(). A bad lead byte, a
// truncated or broken sequence, an overlong form, a surrogate or a value above 0x10FFFF gives
// U+FFFD and advances a single byte, so decoding picks up at the next byte. Example: C0 80 decodes
// to 0, which is below the minimum 0x80, so it becomes U+FFFD.
char32_t decodeUtf8(std::string_view s, std::size_t& pos) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = byte(pos);
    if (c < 0x80) {
        ++pos;
        return c;
    }
    int extra = 0;
    char32_t cp = 0, minimum = 0;
    if ((c & 0xe0) == 0xc0)
        extra = 1, cp = c & 0x1f, minimum = 0x80;
    else if ((c & 0xf0) == 0xe0)
        extra = 2, cp = c & 0x0f, minimum = 0x800;
    else if ((c & 0xf8) == 0xf0)
        extra = 3, cp = c & 0x07, minimum = 0x10000;
    else {
        ++pos;
        return 0xfffd;
    }
    if (pos + std::size_t(extra) >= s.size()) {
        ++pos;
        return 0xfffd;
    }
    for (int i = 1; i <= extra; ++i) {
        unsigned char d = byte(pos + i);
        if ((d & 0xc0) != 0x80) {
            ++pos;
            return 0xfffd;
        }
        cp = (cp << 6) | (d & 0x3f);
    }
    if (cp < minimum || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
        ++pos;
        return 0xfffd;
    }
    pos += std::size_t(extra) + 1;
    return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
    // A value that cannot be encoded is written as U+FFFD, so the output is always valid UTF-8.
    if (cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) cp = 0xfffd;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xc0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += char(0xe0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3f));
        out += char(0x80 | (cp & 0x3f));
    } else {
        out += char(0xf0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3f));
        out += char(0x80 | ((cp >> 6) & 0x3f));
        out += char(0x80 | (cp & 0x3f));
    }
}

std::string sanitizeUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Decoding and re-encoding every code point replaces each invalid byte with U+FFFD and leaves
    // valid text unchanged.
    for (std::size_t pos = 0; pos < text.size();)
        appendUtf8(out, decodeUtf8(text, pos));
    return out;
}

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

std::string firstFileOfUriList(std::string_view list) {
    std::size_t pos = 0;
    while (pos < list.size()) {
        std::size_t end = list.find('\n', pos);
        if (end == std::string_view::npos) end = list.size();
        std::string_view line = list.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.remove_suffix(1);
        // Blank lines and '#' comment lines are skipped. The first remaining line alone decides
        // the result.
        if (line.empty() || line.front() == '#') continue;
        // The first entry decides: only a local file is accepted.
        constexpr std::string_view kScheme = "file://";
        if (line.size() < kScheme.size()) return {};
        for (std::size_t i = 0; i < kScheme.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(line[i])) != kScheme[i]) return {};
        std::string_view rest = line.substr(kScheme.size());
        std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return {};
        std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return {};
        std::string_view path = rest.substr(slash);
        std::string decoded;
        decoded.reserve(path.size());
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (path[i] == '%') {
                // A '%' must be followed by two hex digits, or the whole list is rejected.
                if (i + 2 >= path.size()) return {};
                int hi = hexValue(path[i + 1]), lo = hexValue(path[i + 2]);
                if (hi < 0 || lo < 0) return {};
                decoded += char(hi * 16 + lo);
                i += 2;
            } else {
                decoded += path[i];
            }
        }
        // A decoded NUL, an empty path or a path that does not start with '/' is rejected.
        if (decoded.find('\0') != std::string::npos || decoded.empty() || decoded.front() != '/') return {};
        return decoded;
    }
    return {};
}

bool isDoubleClick(double ms, Point a, Point b, int timeMs, float distance) noexcept {
    // The interval must be between 0 and timeMs, and each axis is checked separately, so the
    // allowed area is a square of half-side distance.
    return ms >= 0 && ms <= timeMs && std::fabs(a.x - b.x) <= distance && std::fabs(a.y - b.y) <= distance;
}

} // namespace gui::x11
