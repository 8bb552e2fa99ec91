/*
 * Holds the main window's control table as one compile-time array and gives read access to it.
 * Each entry ties a command or lighting id to its skin key, the panel that owns it, its kind,
 * where its text comes from and which text, an optional prompt key, a caption size and a final
 * flag. Entries are grouped by panel, and their order within a panel is the order of creation and
 * so of stacking, which is why callers should create controls by walking MainControls in order.
 * The table never changes at run time, so spans and pointers into it stay valid for the whole run.
 */
#include "ui/logic/main_controls.h"

#include "ui/logic/lighting_rules.h"
#include "ui/logic/main_messages.h"

#include <array>

namespace velkarn {

namespace {

using K = ControlKind;
using S = TextSource;
using P = PanelId;

// The caption size shared by the buttons that take one; the entries that take none give 0 in that
// field.
constexpr int kCaptionSize = 10;

// Order is creation order (and so stacking order) within each panel.
constexpr std::array kControls = {
    // Window frame.
    MainControl{cmd::kLink, "ORLEQA_LINK", P::kWindow, K::kButton, S::kNone, nullptr, nullptr, 0, true},
    MainControl{cmd::kOk, "CONTROL_OK", P::kWindow, K::kButton, S::kText, "PROFILE_OK", nullptr, kCaptionSize,
                true},
    MainControl{cmd::kCancel, "CONTROL_CANCEL", P::kWindow, K::kButton, S::kText, "PROFILE_CANCLE", nullptr,
                kCaptionSize, true},
    MainControl{cmd::kHelp, "CONTROL_HELP", P::kWindow, K::kButton, S::kNone, nullptr, "MAIN_HELP_PROMPT", 0,
                true},
    MainControl{cmd::kClose, "CONTROL_CLOSE", P::kWindow, K::kButton, S::kNone, nullptr, "MAIN_CLOSE_PROMPT",
                0, true},
    MainControl{cmd::kMinimize, "CONTROL_MINIMIZE", P::kWindow, K::kButton, S::kNone, nullptr,
                "MAIN_MINIMIZE_PROMPT", 0, true},
    MainControl{1125, "LOCK_CAPS", P::kWindow, K::kButton, S::kNone, nullptr, nullptr, 0, false},
    MainControl{1126, "LOCK_NUM", P::kWindow, K::kButton, S::kNone, nullptr, nullptr, 0, false},
    MainControl{1127, "LOCK_SCROLL", P::kWindow, K::kButton, S::kNone, nullptr, nullptr, 0, false},
    MainControl{1128, "LOCK_AB", P::kWindow, K::kButton, S::kNone, nullptr, nullptr, 0, false},
    MainControl{cmd::kWebLink1, "CONTROL_Network", P::kWindow, K::kButton, S::kNone, nullptr, nullptr, 0,
                true},
    MainControl{cmd::kWebLink2, "CONTROL_Facebook", P::kWindow, K::kButton, S::kNone, nullptr, nullptr, 0,
                true},
    MainControl{cmd::kWebLink3, "CONTROL_twitter", P::kWindow, K::kButton, S::kNone, nullptr, nullptr, 0,
                true},
    // Drawn keyboard.
    MainControl{cmd::kMacro, "FUNC_MACRO", P::kKeyboard, K::kButton, S::kText, "PROFILE_MACRO", nullptr,
                kCaptionSize, true},
    MainControl{cmd::kSwitch, "FUNC_SWITCH", P::kKeyboard, K::kButton, S::kNone, nullptr, nullptr,
                kCaptionSize, true},
    // Profile bar.
    MainControl{cmd::kProfiles, "FUNC_PROFILES", P::kProfiles, K::kButton, S::kNone, nullptr, nullptr,
                kCaptionSize, true},
    MainControl{cmd::kButtonMenu, "CONTROL_MENU", P::kProfiles, K::kButton, S::kNone, nullptr,
                "MAIN_MENU_PROMPT", 0, true},
    MainControl{cmd::kApply, "CONTROL2_APPLY", P::kProfiles, K::kButton, S::kText, "PROFILE_APPLY", nullptr,
                kCaptionSize, true},
    MainControl{cmd::kProfile1, "FUNC_PROFILE1", P::kProfiles, K::kButton, S::kText, "PROFILE_1", nullptr,
                kCaptionSize, true},
    MainControl{cmd::kProfile2, "FUNC_PROFILE2", P::kProfiles, K::kButton, S::kText, "PROFILE_2", nullptr,
                kCaptionSize, true},
    MainControl{cmd::kProfile3, "FUNC_PROFILE3", P::kProfiles, K::kButton, S::kText, "PROFILE_3", nullptr,
                kCaptionSize, true},
    MainControl{cmd::kDefault, "FUNC_DEFAULT", P::kProfiles, K::kButton, S::kText, "PROFILE_DEFAULT", nullptr,
                kCaptionSize, true},
    MainControl{cmd::kProgress, "CONTROL_JDTStatic", P::kProfiles, K::kLabel, S::kNone, nullptr, nullptr, 0,
                true},
    // Lighting panel.
    MainControl{lightid::kToggleLabel, "CONTROL_DengStatic", P::kLighting, K::kLabel, S::kLightText, "Deng", nullptr, 0, true},
    MainControl{lightid::kReportLabel, "CONTROL_UsbStatic", P::kLighting, K::kLabel, S::kLightText, "Usb", nullptr, 0, true},
    MainControl{lightid::kRgbLabel, "CONTROL_RGBStatic", P::kLighting, K::kLabel, S::kFixed, "RGB", nullptr, 0, true},
    MainControl{cmd::kReport1, "FUNC_REPORT1", P::kLighting, K::kButton, S::kFixed, "125", nullptr,
                kCaptionSize, true},
    MainControl{cmd::kReport2, "FUNC_REPORT2", P::kLighting, K::kButton, S::kFixed, "250", nullptr,
                kCaptionSize, true},
    MainControl{cmd::kReport3, "FUNC_REPORT3", P::kLighting, K::kButton, S::kFixed, "500", nullptr,
                kCaptionSize, true},
    MainControl{cmd::kReport4, "FUNC_REPORT4", P::kLighting, K::kButton, S::kFixed, "1000", nullptr,
                kCaptionSize, true},
    MainControl{lightid::kToggle, "CONTROL_DengStaPic", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kModeBox, "CONTROL_XGcombox", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kBrightnessLabel, "CONTROL_LightStatic", P::kLighting, K::kLabel, S::kLightText, "Light", nullptr, 0, true},
    MainControl{lightid::kBrightnessSlider, "CONTROL_LightSlider", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kSpeedLabel, "CONTROL_SpeedStatic", P::kLighting, K::kLabel, S::kLightText, "Speed", nullptr, 0, true},
    MainControl{lightid::kSpeedSlider, "CONTROL_SpeedSlider", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    // Placed again by each mode (its own pair of skin keys).
    MainControl{lightid::kDirectionLabel, "CONTROL_BLFXStatic", P::kLighting, K::kLabel, S::kLightText, "FX", nullptr, 0, true},
    MainControl{lightid::kDirectionLeft, "CONTROL_BLFXLStaPic", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kDirectionRight, "CONTROL_BLFXRStaPic", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kColourBLabel, "CONTROL_HXysStatic", P::kLighting, K::kLabel, S::kLightText, "Color", nullptr, 0, true},
    MainControl{lightid::kColourBButton, "CONTROL_HXysButton", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kColourBMultiLabel, "CONTROL_HXsjsStatic", P::kLighting, K::kLabel, S::kLightText, "DC", nullptr, 0, true},
    MainControl{lightid::kColourBMulti, "CONTROL_HXsjsStaPic", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kColourALabel, "CONTROL_CDysStatic", P::kLighting, K::kLabel, S::kLightText, "Color", nullptr, 0, true},
    MainControl{lightid::kColourAButton, "CONTROL_CDysButton", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kColourAMultiLabel, "CONTROL_CDsjsStatic", P::kLighting, K::kLabel, S::kLightText, "DC", nullptr, 0, true},
    MainControl{lightid::kColourAMulti, "CONTROL_CDsjsStaPic", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kOptionRed, "CONTROL_HONGPIC", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kOptionRed + 1, "CONTROL_HUANGPIC", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kOptionRed + 2, "CONTROL_LVPIC", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kOptionRed + 3, "CONTROL_LANPIC", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kPaintLabel, "CONTROL_USERysStatic", P::kLighting, K::kLabel, S::kLightText, "Color", nullptr, 0, true},
    MainControl{lightid::kPaintButton, "CONTROL_USERysButton", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kBaseLabel, "CONTROL_USERjsStatic", P::kLighting, K::kLabel, S::kLightText, "JColor", nullptr, 0, true},
    MainControl{lightid::kBaseButton, "CONTROL_USERjsButton", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kToolLabel, "CONTROL_USERgjStatic", P::kLighting, K::kLabel, S::kLightText, "Tool", nullptr, 0, true},
    MainControl{lightid::kTool0, "CONTROL_USERgjStaPic1", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kTool1, "CONTROL_USERgjStaPic2", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kUserModeBox, "CONTROL_umCombo", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kPresetFirst, "CONTROL_Color1", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kPresetFirst + 1, "CONTROL_Color2", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kPresetFirst + 2, "CONTROL_Color3", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kPresetFirst + 3, "CONTROL_Color4", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kPresetFirst + 4, "CONTROL_Color5", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kPresetFirst + 5, "CONTROL_Color6", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kPresetFirst + 6, "CONTROL_Color7", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kPresetFirst + 7, "CONTROL_Color8", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kFieldRed, "COLOR_R", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kFieldGreen, "COLOR_G", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kFieldBlue, "COLOR_B", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    // Present but shown by no mode yet: colour group C, the trigger group, colours 2 and 3.
    MainControl{lightid::kColourCLabel, "CONTROL_JTysStatic", P::kLighting, K::kLabel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kColourCButton, "CONTROL_JTysButton", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kTriggerLabel, "CONTROL_FYCFStatic", P::kLighting, K::kLabel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kTriggerSingle, "CONTROL_FYdjcfStaPic", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kTriggerSingleLabel, "CONTROL_FYdjcfStatic", P::kLighting, K::kLabel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kTriggerGrid, "CONTROL_FYggcfStaPic", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kTriggerGridLabel, "CONTROL_FYggcfStatc", P::kLighting, K::kLabel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kColour2Label, "CONTROL_TSysStatic", P::kLighting, K::kLabel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kColour2Button, "CONTROL_TSysButton", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kColour2MultiLabel, "CONTROL_TSsjsStatic", P::kLighting, K::kLabel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kColour2Multi, "CONTROL_TSsjsStaPic", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kColour3Label, "CONTROL_FYYSStatic", P::kLighting, K::kLabel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kColour3Button, "CONTROL_FYYSButton", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kColour3MultiLabel, "CONTROL_FYSJSStatic", P::kLighting, K::kLabel, S::kNone, nullptr, nullptr, 0, true},
    MainControl{lightid::kColour3Multi, "CONTROL_FYSJSStaPic", P::kLighting, K::kPanel, S::kNone, nullptr, nullptr, 0, true},
};

} // namespace

// Every entry in table order: window frame, drawn keyboard, profile bar, then lighting panel.
// Entries with S::kText or S::kLightText carry a text key, S::kFixed entries carry text shown as
// written (the report-rate buttons read "125" to "1000"), and S::kNone entries carry nullptr. Only
// the help, close, minimize and menu buttons carry a prompt key, and only the four entries with
// ids 1125 to 1128 have false as their last field. The span points into static storage, so it may
// be kept without copying.
std::span<const MainControl> MainControls() {
    // The array converts to a span of its full length, so the count follows the table and never
    // needs updating by hand.
    return kControls;
}

// A linear search in table order. Some lighting ids are computed as a base plus an offset (the
// colour options and the presets); if two entries ever shared an id, only the earlier one could be
// found.
const MainControl* FindMainControl(int id) {
    for (const MainControl& control : kControls) {
        // The address of an element of the static array, valid for the whole run.
        if (control.id == id)
            return &control;
    }
    // An id that is not in the table gives nullptr, so callers must check before use.
    return nullptr;
}

} // namespace velkarn
