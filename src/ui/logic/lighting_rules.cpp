/*
 * Answers the lighting panel's questions from constant tables: which codes the keyboard lists,
 * which control groups a code shows, the direction pair and skin keys, how key buttons are filled,
 * the slider mapping, preset colours, the parse of typed colour numbers and the default record. No
 * function keeps state, so they can be called in any order. GroupShown picks the groups for a
 * code, GroupControls gives each group's ids, and GroupOfControl maps an id back.
 */
#include "ui/logic/lighting_rules.h"

#include "ui/logic/main_messages.h"

#include <algorithm>
#include <charconv>

namespace velkarn {

namespace {

using G = LightingGroup;
namespace id = lightid;

// GroupOfControl searches these lists in group order, so an id placed in two lists would be
// reported for the earlier group only.
constexpr int kCommonControls[] = {id::kModeBox,       id::kReportLabel, cmd::kReport1, cmd::kReport2, cmd::kReport3, cmd::kReport4,
                                   id::kRgbLabel,      id::kFieldRed,        id::kFieldGreen,
                                   id::kFieldBlue,     id::kPresetFirst,     id::kPresetFirst + 1,
                                   id::kPresetFirst + 2, id::kPresetFirst + 3, id::kPresetFirst + 4,
                                   id::kPresetFirst + 5, id::kPresetFirst + 6, id::kPresetFirst + 7};
constexpr int kBrightnessControls[] = {id::kBrightnessLabel, id::kBrightnessSlider};
constexpr int kSpeedControls[] = {id::kSpeedLabel, id::kSpeedSlider};
constexpr int kDirectionControls[] = {id::kDirectionLabel, id::kDirectionLeft, id::kDirectionRight};
constexpr int kOptionControls[] = {id::kOptionRed, id::kOptionRed + 1, id::kOptionRed + 2, id::kOptionRed + 3};
constexpr int kColourAControls[] = {id::kColourALabel, id::kColourAButton, id::kColourAMultiLabel,
                                    id::kColourAMulti};
constexpr int kColourBControls[] = {id::kColourBLabel, id::kColourBButton, id::kColourBMultiLabel,
                                    id::kColourBMulti};
constexpr int kUserModeControls[] = {id::kPaintLabel, id::kPaintButton, id::kBaseLabel,   id::kBaseButton,
                                     id::kToolLabel,  id::kTool0,       id::kTool1,       id::kUserModeBox};
constexpr int kColourCControls[] = {id::kColourCLabel, id::kColourCButton};
constexpr int kTriggerControls[] = {id::kTriggerLabel, id::kTriggerSingle, id::kTriggerSingleLabel,
                                    id::kTriggerGrid, id::kTriggerGridLabel};
constexpr int kColour2Controls[] = {id::kColour2Label, id::kColour2Button, id::kColour2MultiLabel,
                                    id::kColour2Multi};
constexpr int kColour3Controls[] = {id::kColour3Label, id::kColour3Button, id::kColour3MultiLabel,
                                    id::kColour3Multi};

bool OneOf(int code, std::initializer_list<int> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Codes the mode write knows; every one of them shows the mode box.
bool KnownCode(int code) {
    // Codes 1..18 and 20; 0, 19 and anything above 20 are neither written nor given the common
    // controls.
    return (code >= 1 && code <= 18) || code == kUserModeCode;
}

} // namespace

// Reads at most 32 bytes whatever the span's length, drops zeros and keeps order and duplicates:
// {3, 0, 20, 7} gives {3, 20, 7}.
std::vector<uint8_t> ModeListOf(std::span<const uint8_t> statusModeList) {
    std::vector<uint8_t> modes;
    for (size_t i = 0; i < statusModeList.size() && i < kModeListCapacity; ++i) {
        if (statusModeList[i] != 0)
            modes.push_back(statusModeList[i]);
    }
    return modes;
}

// With {3, 20, 7}, code 20 gives 1 and code 6 gives -1.
int IndexOfMode(std::span<const uint8_t> modes, int code) {
    for (size_t i = 0; i < modes.size(); ++i) {
        if (modes[i] == code)
            return static_cast<int>(i);
    }
    return -1;
}

std::string ModeNameKey(int code) {
    return std::to_string(code);
}

// Code 20 shows only the common, brightness and user-mode groups; colour B is the speed list
// without 4, 11 and 12.
bool GroupShown(LightingGroup group, int code) {
    switch (group) {
    case G::kCommon:
    case G::kBrightness:
        return KnownCode(code);
    case G::kSpeed:
        return OneOf(code, {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    case G::kDirection:
        return OneOf(code, {1, 2, 3, 12, 18});
    case G::kOptions:
        return code == 17;
    case G::kColourA:
        return code == 6 || code == 16;
    case G::kColourB:
        return OneOf(code, {1, 2, 3, 5, 7, 8, 9, 10, 13, 14, 15});
    case G::kUserMode:
        return code == kUserModeCode;
    case G::kColourC:
    case G::kTrigger:
    case G::kColour2:
    case G::kColour3:
        // Present for every keyboard record, shown by no mode yet.
        return false;
    }
    // Reached only for a group value outside the named members, which then shows nothing.
    return false;
}

std::span<const int> GroupControls(LightingGroup group) {
    switch (group) {
    case G::kCommon:
        return kCommonControls;
    case G::kBrightness:
        return kBrightnessControls;
    case G::kSpeed:
        return kSpeedControls;
    case G::kDirection:
        return kDirectionControls;
    case G::kOptions:
        return kOptionControls;
    case G::kColourA:
        return kColourAControls;
    case G::kColourB:
        return kColourBControls;
    case G::kUserMode:
        return kUserModeControls;
    case G::kColourC:
        return kColourCControls;
    case G::kTrigger:
        return kTriggerControls;
    case G::kColour2:
        return kColour2Controls;
    case G::kColour3:
        return kColour3Controls;
    }
    return {};
}

// Walks groups 0..11 in order; ids in no list, such as the toggle and its label, give nullopt.
std::optional<LightingGroup> GroupOfControl(int controlId) {
    for (int g = 0; g < kLightingGroupCount; ++g) {
        const auto group = static_cast<LightingGroup>(g);
        const auto controls = GroupControls(group);
        if (std::find(controls.begin(), controls.end(), controlId) != controls.end())
            return group;
    }
    return std::nullopt;
}

// Code 12 has its own key set and 1..3 the second set; every other code, 18 included, takes the
// plain keys, and any code but 12 and 18 falls back to left/right.
DirectionLook DirectionLookFor(int code) {
    if (code == 12)
        return {DirectionPair::kUpDown, "CONTROL_BLFXStatic3", "CONTROL_BLFXLStaPic3", "CONTROL_BLFXRStaPic3",
                "upup.bmp", "updown.bmp", "downup.bmp", "downdown.bmp"};
    const bool placed2 = code >= 1 && code <= 3;
    const char* label = placed2 ? "CONTROL_BLFXStatic2" : "CONTROL_BLFXStatic";
    const char* left = placed2 ? "CONTROL_BLFXLStaPic2" : "CONTROL_BLFXLStaPic";
    const char* right = placed2 ? "CONTROL_BLFXRStaPic2" : "CONTROL_BLFXRStaPic";
    if (code == 18)
        return {DirectionPair::kSpreadConverge, label, left, right,
                "kuosan.bmp", "kuosandown.bmp", "julong.bmp", "julongdown.bmp"};
    return {DirectionPair::kLeftRight, label, left, right,
            "leftup.bmp", "leftdown.bmp", "rightup.bmp", "rightdown.bmp"};
}

// Order matters: 6 sits between the animated ranges and fills with colour 1; 23 uses colour 3, and
// any other code outside 1..18 and 20, such as 0 or 19, also gets colour 1.
KeyFill KeyFillFor(int code) {
    if (code == kUserModeCode)
        return KeyFill::kPerKey;
    if (code == 6)
        return KeyFill::kColour1;
    if ((code >= 1 && code <= 5) || (code >= 7 && code <= 18))
        return KeyFill::kUnchanged;
    return code == 23 ? KeyFill::kColour3 : KeyFill::kColour1;
}

bool ModeWriteKnown(int code) {
    return KnownCode(code);
}

// Of the known codes, 4, 6, 10, 11, 12, 16, 17, 18 and 20 write the mode byte alone.
bool ModeWriteCarriesMulticolour(int code) {
    return OneOf(code, {1, 2, 3, 5, 7, 8, 9, 13, 14, 15});
}

int BrightnessPosition(int brightness) {
    return std::clamp(brightness, 0, kSliderSteps - 1);
}

int BrightnessFromPosition(int position) {
    return std::clamp(position, 0, kSliderSteps - 1);
}

// Speed 0 sits at position 4 and speed 4 at 0; a speed of 7 gives 4 - 7 = -3, clamped to position
// 0.
int SpeedPosition(int speed) {
    return std::clamp(kSliderSteps - 1 - speed, 0, kSliderSteps - 1);
}

// Clamps first, then reverses: position 3 gives speed 1, and position 9 gives speed 0.
int SpeedFromPosition(int position) {
    return kSliderSteps - 1 - std::clamp(position, 0, kSliderSteps - 1);
}

int BrightnessPicture(int brightness) {
    return BrightnessPosition(brightness);
}

// Speed 2 maps to position 2 and back to 2, picture 7; speed 9 lands at position 0, reads back as
// 4 and shows picture 5.
int SpeedPicture(int speed) {
    // A stored speed outside 0..4 shows the picture of the step it sits at.
    return 9 - SpeedFromPosition(SpeedPosition(speed));
}

std::array<uint8_t, 3> PresetColour(int index) {
    static constexpr std::array<std::array<uint8_t, 3>, lightid::kPresetCount> kPresets = {{
        {235, 99, 30},
        {255, 0, 0},
        {0, 126, 255},
        {90, 255, 0},
        {234, 255, 0},
        {255, 192, 0},
        {255, 0, 180},
        {174, 0, 255},
    }};
    // The clamp sends an index below 0 to swatch 0 and above 7 to swatch 7, so at() never goes out
    // of range.
    return kPresets.at(static_cast<size_t>(std::clamp(index, 0, lightid::kPresetCount - 1)));
}

std::optional<int> ColourFieldValue(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    // Any run of digits: a long one is above 255 all the same.
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // An all-zero string makes find_first_not_of return npos; the minimum with the size turns that
    // into an empty remainder instead of an out-of-range substr.
    const size_t first = std::min(text.find_first_not_of('0'), text.size());
    const std::string_view digits = text.substr(first);
    // With leading zeros gone, four or more digits means at least 1000: "0042" keeps "42", "1000"
    // gives 255.
    if (digits.size() > 3)
        return 255;
    int value = 0;
    // On an empty remainder from_chars converts nothing and value stays 0, so "000" gives 0; "300"
    // parses to 300 and is cut to 255.
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return std::min(value, 255);
}

std::array<uint8_t, kResetBytes> ResetRecordBytes() {
    // Value-initialised, so bytes 8..34 stay zero.
    std::array<uint8_t, kResetBytes> bytes{};
    bytes[0] = 1; // mode
    bytes[1] = 4; // brightness
    bytes[2] = 2; // speed
    bytes[3] = 0; // direction: right
    for (size_t i = 4; i < 8; ++i)
        bytes[i] = 255; // multicolour 1 on, colour 1 white
    return bytes;
}

} // namespace velkarn
