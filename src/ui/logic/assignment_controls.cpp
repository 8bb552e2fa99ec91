/*
 * Holds the key assignment dialog's control table and answers lookups over it: the whole table as
 * a span, one control by id, and the mapping in both directions between the four tabs and their
 * tab buttons. Lookups scan the table linearly. An id that is not in the table gives null or
 * nothing.
 */
#include "ui/logic/assignment_controls.h"

#include <array>

namespace velkarn {

namespace {

using B = CompositeKind;
using T = AssignmentTab;
using P = CompositePictures;
namespace c = composite;

// A control whose page is kAll is shown on every tab.
constexpr std::nullopt_t kAll = std::nullopt;

// Order is creation (and so stacking) order.
const std::array kControls = {
    CompositeControl{c::kTitle, "CONTROL_TITLE", B::kButton, kAll, P::kKey, nullptr, nullptr, true},
    CompositeControl{c::kClose, "CONTROL_MASK", B::kButton, kAll, P::kKey, nullptr, nullptr, false},
    CompositeControl{c::kTabKey, "CONTROL_KEY", B::kButton, kAll, P::kKey, "SINGLE_KEY", nullptr, true},
    CompositeControl{c::kTabMacro, "CONTROL_MACRO", B::kButton, kAll, P::kMacro, "MACRO_SETTING", nullptr,
                     false},
    CompositeControl{c::kTabMedia, "CONTROL_MEDIA", B::kButton, kAll, P::kMedia, "MULTI_MEDIA", nullptr,
                     true},
    CompositeControl{c::kTabFunction, "CONTROL_FUNCTION", B::kButton, kAll, P::kFunction, "FUNCTION_KEY",
                     nullptr, true},
    // Single-key tab.
    CompositeControl{1201, "TISHI_SINGLE_STATIC", B::kLabel, T::kSingleKey, P::kKey, "SINGLE_STATIC", nullptr,
                     false},
    CompositeControl{1134, "FUNC_KEY_RADIO_KB_STATIC", B::kLabel, T::kSingleKey, P::kKey, "IDS_MACRO_KB_KEY",
                     nullptr, false},
    CompositeControl{1135, "FUNC_KEY_RADIO_MOU_STATIC", B::kLabel, T::kSingleKey, P::kKey,
                     "IDS_MACRO_MOU_KEY", nullptr, false},
    CompositeControl{c::kClear, "CONTROL_CLEAR", B::kButton, T::kSingleKey, P::kKey, nullptr,
                     "COMPOSITE_PROMPT_CLEAR", true},
    CompositeControl{c::kOsk, "CONTROL_OSK", B::kButton, T::kSingleKey, P::kKey, nullptr,
                     "COMPOSITE_PROMPT_OSK", false},
    // Multimedia and function tabs.
    CompositeControl{1202, "MEDIA_SETTING_TISHI", B::kLabel, T::kMedia, P::kMedia, "MEDIA_EDIT_TISHI",
                     nullptr, false},
    CompositeControl{1203, "FUNCTION_KEY_SETTING_TISHI", B::kLabel, T::kFunction, P::kFunction,
                     "FUNCTION_TISHI", nullptr, false},
    // The dialog's own buttons.
    CompositeControl{c::kApply, "CONTROL2_APPLY", B::kButton, kAll, P::kKey, "PROFILE_APPLY", nullptr, false},
    CompositeControl{c::kOk, "CONTROL_OK", B::kButton, kAll, P::kKey, "MACRO_OK", nullptr, false},
    CompositeControl{c::kCancel, "CONTROL_CANCEL", B::kButton, kAll, P::kKey, "MACRO_CANCLE", nullptr, false},
};

} // namespace

// A span over the static table, valid for the whole run of the program.
std::span<const CompositeControl> CompositeControls() {
    return kControls;
}

// Returns the first matching entry. Ids outside the table, such as kKeyField or kMacroList, give
// null.
const CompositeControl* FindCompositeControl(int id) {
    for (const CompositeControl& control : kControls) {
        if (control.id == id)
            return &control;
    }
    return nullptr;
}

// The switch covers every tab; the trailing 0 is reached only for a value outside them.
int TabButtonId(AssignmentTab tab) {
    switch (tab) {
    case AssignmentTab::kSingleKey:
        return c::kTabKey;
    case AssignmentTab::kMacro:
        return c::kTabMacro;
    case AssignmentTab::kMedia:
        return c::kTabMedia;
    case AssignmentTab::kFunction:
        return c::kTabFunction;
    }
    return 0;
}

// Inverts TabButtonId by trying each tab: 1030 gives kMedia, and 1131 (the title) gives nothing.
std::optional<AssignmentTab> TabOfButton(int id) {
    for (T tab : {T::kSingleKey, T::kMacro, T::kMedia, T::kFunction}) {
        if (TabButtonId(tab) == id)
            return tab;
    }
    return std::nullopt;
}

// A macro-only dialog is titled with the macro-editing text; the full dialog uses the key-setting
// text.
const char* CompositeTitleKey(bool macroOnly) {
    return macroOnly ? "MACRO_EDIT_TISHI" : "KEY_SETTING_TISHI";
}

} // namespace velkarn
