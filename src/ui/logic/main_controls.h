// The main window's controls outside the drawn keyboard, in one table: id,
// skin key (section "BUTTONINFO" of the main skin file), where the caption
// and tooltip come from, and the caption's size. Every panel creates its
// controls from this table and the window re-localises all of them from it,
// so an id, its skin key and its texts are written once.
//
// Constant data; usable from any thread.
#pragma once

#include <span>

namespace velkarn {

enum class ControlKind : int {
    kButton = 0, // a skinned image button
    kLabel = 1,  // a transparent text label
    kPanel = 2,  // made by its panel (pictures, sliders, boxes, fields); the row gives id, key and texts
};

enum class TextSource : int {
    kNone = 0,      // no text, or one the owning panel sets itself
    kText = 1,      // LoadText(key): section "TEXT" of the language file
    kLightText = 2, // LoadLightText(key): section "LIGHT"
    kFixed = 3,     // the key is the text itself
};

// Which panel creates a control and handles its commands.
enum class PanelId : int {
    kWindow = 0,   // the frame's own buttons: OK, Cancel, Help, links, title bar
    kKeyboard = 1, // the drawn keyboard's extra buttons (Switch, macro)
    kProfiles = 2, // profile bar: profile buttons, default, Apply, menus
    kLighting = 3, // lighting panel
};

struct MainControl {
    int id;
    const char* skinKey;
    PanelId panel;
    ControlKind kind;
    TextSource captionSource;
    const char* caption;
    const char* tooltipKey; // LoadText key, or null
    int fontSize;           // caption size in points ("Arial Unicode MS"); 0: no caption style
    bool enabled;           // false: shown disabled, no behaviour (lock lights)
};

std::span<const MainControl> MainControls();
// The row of id, or null.
const MainControl* FindMainControl(int id);

} // namespace velkarn
