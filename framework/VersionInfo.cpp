/*
 * Parses a version text into major, minor and build numbers plus an optional beta number and
 * press-preview flag, and prints them back through text(). The constructor returns early, leaving
 * every field at its default and isSet() false, when the major number cannot be read or lies
 * outside 1 .. 1000000, or when the character after the dot is not a digit. ofThisModule feeds it
 * the built-in product version text.
 */
#include "framework/VersionInfo.h"

#include "framework/ValueText.h"

// The product version text that the Windows build reads from its version resource; elsewhere it is built
// in.
#ifndef VIREO_PRODUCT_VERSION_TEXT
#define VIREO_PRODUCT_VERSION_TEXT "2.30"
#endif

namespace {
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
} // namespace

VersionInfo::VersionInfo(std::string_view text) {
    long major = 0;
    int minor = 0;
    int build = 0;
    size_t dot = text.find('.');
    // A dot counts only with a character after it; "2." takes the else branch, where readInteger
    // stops at the dot and gives major 2, minor 0.
    if (dot != std::string_view::npos && dot + 1 < text.size()) {
        // A lone digit after the "." is still the minor number ("2.3" is 2.3.0, not 2.0.0).
        if (ValueText::readInteger(text.substr(0, dot), major) == 0) return;
        if (!isDigit(text[dot + 1])) return;
        minor = text[dot + 1] - '0';
        // Example "2.30": major reads "2", minor is '3', build is '0', giving 2.3.0.
        if (dot + 2 < text.size() && isDigit(text[dot + 2])) build = text[dot + 2] - '0';
    } else {
        if (ValueText::readInteger(text, major) == 0) return;
    }
    if (major <= 0 || major > 1000000) return;

    size_t beta = text.find("beta ");
    if (beta != std::string_view::npos) {
        size_t pos = beta + 5;
        int n = 0, digits = 0;
        // Reads at most two digits: "beta 123" gives 12, and "beta x" gives 0, which text() leaves
        // out.
        while (pos < text.size() && digits < 2 && isDigit(text[pos])) {
            n = n * 10 + (text[pos++] - '0');
            ++digits;
        }
        beta_ = n;
    }
    press_ = text.find("press") != std::string_view::npos;
    major_ = static_cast<int>(major);
    minor_ = minor;
    build_ = build;
    set_ = true;
}

std::string VersionInfo::moduleVersionText() {
    return VIREO_PRODUCT_VERSION_TEXT;
}

VersionInfo VersionInfo::ofThisModule() {
    return VersionInfo(moduleVersionText());
}

std::string VersionInfo::text() const {
    std::string s = std::to_string(major_) + "." + std::to_string(minor_) + "." + std::to_string(build_);
    if (beta_ > 0) s += " beta " + std::to_string(beta_);
    if (press_) s += " (press preview)";
    return s;
}
