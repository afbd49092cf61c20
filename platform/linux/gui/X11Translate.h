#pragma once
// Pure translations between X11 input and the toolkit's events, kept free of X headers so that they can be
// tested without a display. X state masks and key symbols are passed as plain integers. Thread: any.

#include "gui/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gui::x11 {

// Toolkit input flags.
enum InputFlags : unsigned {
    kShift = 1,
    kAlt = 2,
    kCtrl = 4,
    kLeft = 8,
    kRight = 16,
    kMiddle = 32,
    kDoubleClick = 64,
};

// Flags from an X modifier/button state word (ShiftMask, Mod1Mask, ControlMask, Button1..3Mask).
unsigned flagsFromState(unsigned state) noexcept;
// The flag a button press adds (X buttons 1 left, 2 middle, 3 right; 0 for others).
unsigned flagOfButton(unsigned button) noexcept;

// The backing scale steps: 3 above 2.6, 2.5 above 2.4, 2.25 above 2.2, 2 above 1.8, 1.75 above 1.6, 1.5 above
// 1.4, 1.25 above 1.2, otherwise 1.
float roundScaleStep(float scale) noexcept;
// A host's scale is used only within 0.5..4 (some hosts once passed 100 for 1.0); 0 when outside.
float hostScaleOrZero(float scale) noexcept;
// Xft.dpi from a RESOURCE_MANAGER text ("Xft.dpi:\t144\n..."), or 0 when absent or malformed.
float xftDpiFromResources(std::string_view resources) noexcept;
// A numeric resource ("*multiClickTime", ...) from the same text, or the fallback.
int intResource(std::string_view resources, std::string_view name, int fallback) noexcept;

// One wheel notch (X buttons 4 up, 5 down, 6 left, 7 right) as the toolkit sees it.
struct WheelStep {
    bool horizontal = false;
    float notches = 0.0f; // signed: positive up or left
    Point distance;       // logical pixels: vertical notches × lines × 10, horizontal notches × 25
    unsigned flags = 0;   // Shift and Ctrl removed when Shift+Ctrl turned a vertical wheel horizontal
    // The wheel as it came: the axis of the button (6 and 7 horizontal) and the unchanged flags.
    bool buttonHorizontal = false;
    unsigned buttonFlags = 0;
};
std::optional<WheelStep> wheelFromButton(unsigned button, unsigned flags, int linesPerNotch = 3) noexcept;
// notches / milliseconds since the previous wheel event on that axis, clamped to 10..500 ms.
float wheelSpeed(float notches, double msSincePrevious) noexcept;

// Toolkit key codes for X key symbols (Escape 9, End 8, Home 7, Left 4, Up 2, Right 5, Down 3, Delete 6;
// keypad variants too); 0 for other keys.
int keyCodeOfKeysym(unsigned long keysym) noexcept;
// The Unicode code point of a key symbol that stands for a character (Latin-1 and the 0x01000000 range), or
// 0.
char32_t codePointOfKeysym(unsigned long keysym) noexcept;

// Decodes one UTF-8 code point from text at pos (advancing pos); an invalid sequence yields U+FFFD and
// advances by one byte.
char32_t decodeUtf8(std::string_view text, std::size_t& pos) noexcept;
void appendUtf8(std::string& out, char32_t cp);
// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view text);

// The first local file of a text/uri-list ("file:///path" or "file://localhost/path", percent-decoded);
// empty when there is none or the entry is unsafe (a NUL byte after decoding, another host, not absolute).
std::string firstFileOfUriList(std::string_view uriList);

// Double click: a second left press within time (ms) and distance (device pixels on either axis).
bool isDoubleClick(double msSincePrevious, Point previous, Point current, int timeMs,
                   float distance) noexcept;

} // namespace gui::x11
