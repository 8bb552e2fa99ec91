#include "ui/logic/main_controls.h"

#include "ui/logic/main_messages.h"

#include <array>

namespace velkarn {

namespace {

using K = ControlKind;
using S = TextSource;
using P = PanelId;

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
    // Lighting panel.
    MainControl{1171, "CONTROL_DengStatic", P::kLighting, K::kLabel, S::kLightText, "Deng", nullptr, 0, true},
    MainControl{1204, "CONTROL_UsbStatic", P::kLighting, K::kLabel, S::kLightText, "Usb", nullptr, 0, true},
    MainControl{1207, "CONTROL_RGBStatic", P::kLighting, K::kLabel, S::kFixed, "RGB", nullptr, 0, true},
    MainControl{cmd::kReport1, "FUNC_REPORT1", P::kLighting, K::kButton, S::kFixed, "125", nullptr,
                kCaptionSize, true},
    MainControl{cmd::kReport2, "FUNC_REPORT2", P::kLighting, K::kButton, S::kFixed, "250", nullptr,
                kCaptionSize, true},
    MainControl{cmd::kReport3, "FUNC_REPORT3", P::kLighting, K::kButton, S::kFixed, "500", nullptr,
                kCaptionSize, true},
    MainControl{cmd::kReport4, "FUNC_REPORT4", P::kLighting, K::kButton, S::kFixed, "1000", nullptr,
                kCaptionSize, true},
};

} // namespace

std::span<const MainControl> MainControls() {
    return kControls;
}

const MainControl* FindMainControl(int id) {
    for (const MainControl& control : kControls) {
        if (control.id == id)
            return &control;
    }
    return nullptr;
}

} // namespace velkarn
