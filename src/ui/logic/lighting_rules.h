// The lighting panel's rules that need neither a widget nor the keyboard:
// its control ids, the mode list, which controls each mode code shows, which
// direction pair and skin keys a mode uses, how the keys are coloured per
// mode, the slider mapping, the preset colours and the default record.
//
// Pure functions over constant tables; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velkarn {

// Control ids of the lighting panel (template 102).
namespace lightid {
constexpr int kToggle = 1167;
constexpr int kToggleLabel = 1171;
constexpr int kModeBox = 1146;
constexpr int kBrightnessLabel = 1172;
constexpr int kBrightnessSlider = 1178;
constexpr int kSpeedLabel = 1166;
constexpr int kSpeedSlider = 1179;
constexpr int kDirectionLabel = 1148;
constexpr int kDirectionLeft = 1149;  // left / up / spread: direction 255
constexpr int kDirectionRight = 1150; // right / down / converge: direction 0
constexpr int kColourBLabel = 1154;
constexpr int kColourBButton = 1155;
constexpr int kColourBMultiLabel = 1173;
constexpr int kColourBMulti = 1156;
constexpr int kColourALabel = 1151;
constexpr int kColourAButton = 1152;
constexpr int kColourAMultiLabel = 1176;
constexpr int kColourAMulti = 1175;
constexpr int kOptionRed = 1194; // then yellow, green, blue
constexpr int kOptionCount = 4;
constexpr int kPaintLabel = 1159;
constexpr int kPaintButton = 1160;
constexpr int kBaseLabel = 1161;
constexpr int kBaseButton = 1162;
constexpr int kToolLabel = 1163;
constexpr int kTool0 = 1164;
constexpr int kTool1 = 1165;
constexpr int kUserModeBox = 1198;
constexpr int kReportLabel = 1204;
constexpr int kRgbLabel = 1207;
constexpr int kPresetFirst = 1211; // .. 1218
constexpr int kPresetCount = 8;
constexpr int kFieldRed = 1208;
constexpr int kFieldGreen = 1209;
constexpr int kFieldBlue = 1210;
constexpr int kColourCLabel = 1157;
constexpr int kColourCButton = 1158;
constexpr int kTriggerGrid = 1180;
constexpr int kTriggerGridLabel = 1181;
constexpr int kTriggerSingleLabel = 1182;
constexpr int kTriggerSingle = 1183;
constexpr int kTriggerLabel = 1184;
constexpr int kColour2Label = 1186;
constexpr int kColour2Button = 1187;
constexpr int kColour2Multi = 1188;
constexpr int kColour2MultiLabel = 1189;
constexpr int kColour3Label = 1190;
constexpr int kColour3Button = 1191;
constexpr int kColour3Multi = 1192;
constexpr int kColour3MultiLabel = 1193;
} // namespace lightid

constexpr uint8_t kUserModeCode = 20;
constexpr size_t kModeListCapacity = 32;

// The keyboard's modes in display order: the non-zero codes of the status
// record's mode list (bytes 12..43).
std::vector<uint8_t> ModeListOf(std::span<const uint8_t> statusModeList);
// First position of code in the list, or -1.
int IndexOfMode(std::span<const uint8_t> modes, int code);
// The mode box's name key for a code: the code in decimal.
std::string ModeNameKey(int code);

// Groups of controls that a mode code shows or hides together.
enum class LightingGroup : int {
    kCommon = 0,     // mode box, report rate, preset swatches and RGB fields
    kBrightness = 1, // label and slider
    kSpeed = 2,
    kDirection = 3,
    kOptions = 4, // the four option images
    kColourA = 5,
    kColourB = 6,
    kUserMode = 7,
    kColourC = 8,
    kTrigger = 9,
    kColour2 = 10,
    kColour3 = 11,
};
constexpr int kLightingGroupCount = 12;

// Whether mode code shows group (with the lighting toggle on).
bool GroupShown(LightingGroup group, int code);
// The controls of a group, and the group of a control (nullopt: not one of
// the per-mode controls, so the toggle and its label).
std::span<const int> GroupControls(LightingGroup group);
std::optional<LightingGroup> GroupOfControl(int controlId);

// The direction pair a mode shows and where it sits.
enum class DirectionPair : int { kLeftRight = 0, kUpDown = 1, kSpreadConverge = 2 };
struct DirectionLook {
    DirectionPair pair = DirectionPair::kLeftRight;
    const char* labelKey = "";
    const char* leftKey = "";
    const char* rightKey = "";
    // Picture files of the left and right image, not chosen and chosen.
    const char* leftUp = "";
    const char* leftDown = "";
    const char* rightUp = "";
    const char* rightDown = "";
};
DirectionLook DirectionLookFor(int code);
constexpr uint8_t kDirectionReverse = 255; // left / up / spread
constexpr uint8_t kDirectionForward = 0;   // right / down / converge

// What the key buttons show for a mode (with the lighting on).
enum class KeyFill : int {
    kUnchanged = 0, // the animated modes: the buttons keep what they show
    kPerKey = 1,    // the user mode: every key its own colour
    kColour1 = 2,
    kColour3 = 3,
};
KeyFill KeyFillFor(int code);

// Whether the mode write knows the code (writes byte 0), and whether it also
// writes multicolour 1 (byte 4).
bool ModeWriteKnown(int code);
bool ModeWriteCarriesMulticolour(int code);

// Sliders: five steps, positions 0..4, left to right. Brightness b sits at
// position b; speed s at position 4 - s, so the right end is the fastest
// (speed 0). Each position and its value agree both ways, so the first move
// after a refresh writes what the user sees.
constexpr int kSliderSteps = 5;
int BrightnessPosition(int brightness);
int BrightnessFromPosition(int position);
int SpeedPosition(int speed);
int SpeedFromPosition(int position);
// Slider picture numbers ("<n>.bmp"): brightness b shows b, speed s shows 9 - s.
int BrightnessPicture(int brightness);
int SpeedPicture(int speed);

// Preset swatch i (0..7) as red, green, blue.
std::array<uint8_t, 3> PresetColour(int index);

// What a red, green or blue number field keeps of what was typed: the
// decimal number, 255 for anything above. Nothing for text that is not a
// number (the field keeps its old value).
std::optional<int> ColourFieldValue(std::string_view text);

// The 35 bytes ResetLighting writes at the start of a profile's record.
constexpr size_t kResetBytes = 35;
std::array<uint8_t, kResetBytes> ResetRecordBytes();

} // namespace velkarn
