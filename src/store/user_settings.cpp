/*
 * Reads and writes the main window's small settings and the per-profile user lighting modes, all
 * as INI values except the flip value, which goes through the application profile. Every
 * per-profile call first checks the profile (0..2) and, where it has one, the mode
 * (0..kUserModeCount-1): reads then return their defaults and writes do nothing. Read values come
 * back as text and pass through ScanInts, which turns comma-separated numbers into ints and leaves
 * unmatched slots at their defaults. Writes that target the data folder create the folder first.
 */
#include "store/user_settings.h"

#include "app/path_table.h"
#include "app/settings_key.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "store/device_records.h"
#include "store/profile_file.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace velkarn {
namespace {

// Capacity passed with every INI read in this file, the link included.
constexpr size_t kValueCapacity = 260;
constexpr const char* kToggleSection = "KEYCOLOR";
constexpr const char* kToggleKey = "DengCheck";
constexpr const char* kFlipName = "Flip";
constexpr const char* kLinkSection = "SCREEN";
constexpr const char* kLinkKey = "Link";
constexpr const char* kPresentSection = "PRESENTMODE";
constexpr const char* kPresentKey = "mode";
constexpr const char* kNameSection = "MODENAME";
constexpr const char* kDefaultLedValue = "255,0,0,1";
constexpr const char* kDefaultColourValue = "0,0,0";
// One file of user lighting modes per profile, first copied from the one the
// program ships (number 3 among the skin files).
constexpr const char* kUserModeFilePrefix = "UserDengColor_";
constexpr const char* kUserModeFileSuffix = ".userd";
constexpr int kShippedUserModeNumber = 3;

// Only the three onboard profiles have their own user-mode file.
bool ValidProfile(int profile) {
    return profile >= 0 && profile < 3;
}

bool ValidMode(int mode) {
    return mode >= 0 && mode < kUserModeCount;
}

std::string ModeSection(int mode) {
    return "Mode" + std::to_string(mode);
}

// Reads up to out.size() integers separated by commas, the way a scan format
// "%d,%d,..." does: blanks before a number are skipped, the comma must follow
// the number directly, and the first thing that does not fit stops the scan,
// leaving the remaining numbers as they were.
void ScanInts(std::string_view text, std::span<int> out) {
    // Example: "12 ,5" fills out[0] with 12 and then stops at the blank, because the comma must
    // follow the number directly, so out[1] keeps its old value. "12, 5" fills both, because
    // blanks after a comma are skipped.
    size_t at = 0;
    for (size_t n = 0; n < out.size(); ++n) {
        if (n > 0) {
            if (at >= text.size() || text[at] != ',')
                return;
            ++at;
        }
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        bool negative = false;
        if (at < text.size() && (text[at] == '-' || text[at] == '+'))
            negative = text[at++] == '-';
        if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
            return;
        // Digits build up in unsigned arithmetic and a minus sign is applied as 0u - value, so
        // "-5" gives 4294967291, which converts back to -5.
        uint32_t value = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
            value = value * 10 + static_cast<uint32_t>(text[at++] - '0');
        out[n] = static_cast<int>(negative ? 0u - value : value);
    }
}

// Each channel is cast to uint8_t before it is combined, so 256 becomes 0 and -1 becomes 255.
uint32_t ColourOf(int red, int green, int blue) {
    return MakeColour(static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue));
}

std::string ColourText(uint32_t colour) {
    return std::to_string(RedOf(colour)) + "," + std::to_string(GreenOf(colour)) + "," +
           std::to_string(BlueOf(colour));
}

std::string ReadValue(std::string_view section, std::string_view key, std::string_view defaultValue,
                      const std::string& path) {
    return GetPrivateProfileString(section, key, defaultValue, kValueCapacity, path).text;
}

// A missing key reads "0,0,0", which is black. A short value such as "10,20" leaves blue at 0,
// because rgb starts zeroed.
uint32_t ReadColour(int profile, int mode, std::string_view key) {
    std::array<int, 3> rgb{};
    ScanInts(ReadValue(ModeSection(mode), key, kDefaultColourValue, UserModeFilePath(profile)), rgb);
    return ColourOf(rgb[0], rgb[1], rgb[2]);
}

// Writes one value of a profile's user-mode file, creating the data folder
// first when it is missing.
void WriteUserModeValue(int profile, const std::string& section, const std::string& key,
                        const std::string& value) {
    // The target file lies inside the data folder, so the folder is made before each write.
    EnsureDataFolder();
    WritePrivateProfileString(section, key, value, UserModeFilePath(profile));
}

} // namespace

std::string LightingToggleFilePath() {
    return JoinPath(DataFolder(), "wskb.ini");
}

std::string UserModeFilePath(int profile) {
    return JoinPath(DataFolder(), kUserModeFilePrefix + std::to_string(profile) + kUserModeFileSuffix);
}

std::string ShippedUserModeFilePath() {
    return AppPaths().userColourPrefix + std::to_string(kShippedUserModeNumber) + kUserModeFileSuffix;
}

bool ReadLightingToggle() {
    return GetPrivateProfileInt(kToggleSection, kToggleKey, 0, LightingToggleFilePath()) == 1;
}

void WriteLightingToggle(bool on) {
    EnsureDataFolder();
    WritePrivateProfileString(kToggleSection, kToggleKey, on ? "1" : "0", LightingToggleFilePath());
}

// Kept in the application profile, not in a file of the data folder, so no folder is created for
// it.
int ReadFlip() {
    return ReadProfileInt(kFlipName, 0);
}

void WriteFlip(int flip) {
    WriteProfileString(kFlipName, std::to_string(flip));
}

// Any non-zero stored value counts as on. For example, a stored 2 is rewritten as 0.
int ToggleFlip() {
    const int flip = ReadFlip() == 0 ? 1 : 0;
    WriteFlip(flip);
    return flip;
}

std::string ReadLink() {
    return ReadValue(kLinkSection, kLinkKey, kDefaultLink, AppPaths().mainSkinFile);
}

KeyColour ReadKeyColour(int profile, int mode, int led) {
    std::array<int, 4> values{};
    // An invalid profile, mode or LED falls back to "255,0,0,1", the same as a missing key: red,
    // flag 1.
    if (!ValidProfile(profile) || !ValidMode(mode) || led < 0)
        ScanInts(kDefaultLedValue, values);
    else
        ScanInts(
            ReadValue(ModeSection(mode), std::to_string(led), kDefaultLedValue, UserModeFilePath(profile)),
            values);
    // The flag is reduced to 0 or 1. For example, "0,0,255,7" gives blue with flag 1.
    return KeyColour{ColourOf(values[0], values[1], values[2]), values[3] != 0 ? 1 : 0};
}

void WriteKeyColour(int profile, int mode, int led, uint32_t colour, int flag) {
    if (!ValidProfile(profile) || !ValidMode(mode) || led < 0)
        return;
    WriteUserModeValue(profile, ModeSection(mode), std::to_string(led),
                       ColourText(colour) + "," + std::to_string(flag));
}

void WriteKeyColours(int profile, int mode, std::span<const LedColour> leds) {
    if (!ValidProfile(profile) || !ValidMode(mode))
        return;
    // LEDs with a negative index are skipped. The rest are collected so the section is written in
    // one call rather than once per LED.
    std::vector<std::pair<std::string, std::string>> values;
    for (const LedColour& led : leds) {
        if (led.led >= 0)
            values.emplace_back(std::to_string(led.led),
                                ColourText(led.colour.colour) + "," + std::to_string(led.colour.flag));
    }
    EnsureDataFolder();
    WritePrivateProfileStrings(ModeSection(mode), values, UserModeFilePath(profile));
}

// An invalid profile or mode returns "0", the same text as an unnamed mode, so callers cannot tell
// the two apart.
std::string ReadModeName(int profile, int mode) {
    if (!ValidProfile(profile) || !ValidMode(mode))
        return "0";
    return ReadValue(kNameSection, std::to_string(mode), "0", UserModeFilePath(profile));
}

void WriteModeName(int profile, int mode, const std::string& name) {
    if (!ValidProfile(profile) || !ValidMode(mode))
        return;
    WriteUserModeValue(profile, kNameSection, std::to_string(mode), name);
}

UserModeSettings ReadModeSettings(int profile, int mode) {
    UserModeSettings settings;
    if (!ValidProfile(profile) || !ValidMode(mode))
        return settings;
    // A value that does not start with a number leaves the tool at 0. The number is not limited to
    // 0 or 1 here.
    std::array<int, 1> tool{};
    ScanInts(ReadValue(ModeSection(mode), "tool", "0", UserModeFilePath(profile)), tool);
    settings.tool = tool[0];
    settings.baseColour = ReadColour(profile, mode, "jcolor");
    settings.paintColour = ReadColour(profile, mode, "color");
    return settings;
}

void WriteModeSettings(int profile, int mode, const UserModeSettings& settings) {
    if (!ValidProfile(profile) || !ValidMode(mode))
        return;
    // Three separate writes into the same section, each one its own call on the file.
    const std::string section = ModeSection(mode);
    WriteUserModeValue(profile, section, "tool", std::to_string(settings.tool));
    WriteUserModeValue(profile, section, "jcolor", ColourText(settings.baseColour));
    WriteUserModeValue(profile, section, "color", ColourText(settings.paintColour));
}

int ReadPresentMode(int profile) {
    if (!ValidProfile(profile))
        return 0;
    // A stored value outside 0..9, for example 12, comes back as 0.
    std::array<int, 1> mode{};
    ScanInts(ReadValue(kPresentSection, kPresentKey, "0", UserModeFilePath(profile)), mode);
    // The mode indexes the ten-entry user-mode box; anything else is the first mode.
    return ValidMode(mode[0]) ? mode[0] : 0;
}

void WritePresentMode(int profile, int mode) {
    if (!ValidProfile(profile))
        return;
    WriteUserModeValue(profile, kPresentSection, kPresentKey, std::to_string(mode));
}

void ResetUserModes(int profile) {
    if (!ValidProfile(profile))
        return;
    EnsureDataFolder();
    std::vector<uint8_t> bytes;
    // If the shipped file cannot be read, any partly read bytes are dropped. The profile's file is
    // then written empty, and its later reads return the defaults.
    if (ReadFileBytes(ShippedUserModeFilePath(), bytes) != FileReadStatus::kOk)
        bytes.clear();
    WriteFileAtomically(UserModeFilePath(profile), std::span<const uint8_t>(bytes));
}

} // namespace velkarn
