#pragma once
// The output pan (plain −1 .. +1) shown as two channel attenuations in dB:
//   "Left: 0 dB / Right: -6.02 dB" for −0.5, "Left: -INF dB / Right: 0 dB" for +1,
// with "Mid"/"Side" labels while the channel mode is Mid/Side. Typed text takes two numbers
// separated by "/" ("0/-6"), or one number after a letter that names the channel ("R -6", "L:-3").

#include <string>
#include <string_view>

#include "framework/FloatPluginParameter.h"

class StereoPanParameter : public FloatPluginParameter {
public:
    // Range −1 .. +1, default 0. Thread: main.
    StereoPanParameter(GenericParameterOwner* owner, std::string name);

    // The channel-mode parameter whose value 1 means Mid/Side (null: always Left/Right). Thread: main.
    void setChannelModeParameter(const AbstractPluginParameter* mode) noexcept { channelMode_ = mode; }

    // Thread: main.
    std::string formatText(float plain) const override;
    std::string formatShortText(float plain, int maxChars) const override;
    bool parseText(std::string_view text, float& plain) const override;

    // The two attenuations in dB (0 or negative, never below −180) of a pan value. Thread: any.
    static void attenuations(float pan, float& first, float& second) noexcept;

private:
    bool midSide() const noexcept;

    const AbstractPluginParameter* channelMode_ = nullptr;
};
