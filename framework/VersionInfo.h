#pragma once
// The product's version numbers, read from its version text ("2.30" is 2.3.0).
//   major: the decimal number before the first "."; minor: the digit after it; build: the next digit
//   (0 when absent or not a digit). Without a "." the whole text is the major number and minor is 0.
//   "beta N" (at most two digits) gives beta number N; "press" marks a press preview.
// A major number that is not positive, or a minor that cannot be read, leaves the version unset.

#include <string>
#include <string_view>

class VersionInfo {
public:
    // An unset version.
    VersionInfo() = default;
    // Parses a version text.
    explicit VersionInfo(std::string_view versionText);

    // The version of this library (its product version text). Thread: any.
    static VersionInfo ofThisModule();
    // The product version text of this library ("2.30").
    static std::string moduleVersionText();

    bool isSet() const noexcept { return set_; }
    int majorNumber() const noexcept { return major_; }
    int minorNumber() const noexcept { return minor_; }
    int buildNumber() const noexcept { return build_; }
    int betaNumber() const noexcept { return beta_; }
    bool pressPreview() const noexcept { return press_; }

    // "2.3.0", then " beta N" when N > 0, then " (press preview)". Thread: any.
    std::string text() const;

private:
    bool set_ = false;
    int major_ = 0;
    int minor_ = 0;
    int build_ = 0;
    int beta_ = 0;
    bool press_ = false;
};
