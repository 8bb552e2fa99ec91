// The key assignment dialog's controls in one table: id, skin key (section
// "BUTTONINFO" of "Skins/Composite.ini"), the tab whose page shows it, which
// picture set a button cuts its looks from, and where its caption and
// tooltip come from. The dialog creates, shows and re-localises its controls
// from this table, so an id, its skin key and its texts are written once.
//
// Constant data; usable from any thread.
#pragma once

#include "ui/logic/assignment_rules.h"

#include <span>

namespace velkarn {

// Control ids of the dialog.
namespace composite {
constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kApply = 1015;
constexpr int kTabKey = 1028;
constexpr int kTabMacro = 1029;
constexpr int kTabMedia = 1030;
constexpr int kTabFunction = 1031;
constexpr int kClear = 1032;
constexpr int kClose = 1033; // the skin's mask button: the close box
constexpr int kTitle = 1131;
constexpr int kOsk = 1132;
constexpr int kKeyField = 1127;
constexpr int kKbBox = 1185;
constexpr int kMouBox = 1186;
constexpr int kMouseList = 1187;
constexpr int kMediaList = 1128;
constexpr int kFunctionList = 1129;
constexpr int kMacroList = 1126;
constexpr int kMacroAdd = 1017;
constexpr int kMacroDelete = 1018;
constexpr int kActionList = 1019;
constexpr int kCycles = 1125;
constexpr int kRecordDelays = 1027;
// Not a skin control: the line that says the desktop keeps its shortcut keys.
constexpr int kGrabNotice = 1190;
// Not a skin control either: beside the key field where that line shows, the
// list of the keys the desktop keeps, to pick them without pressing them.
constexpr int kKeptKeyList = 1195;
} // namespace composite

// The picture sets of the dialog ("Skins/<set>_<state>.jpg").
enum class CompositePictures : int {
    kKey = 0,       // key_*: the dialog's own buttons and the single-key tab
    kMacro = 1,     // macro_*: the macro tab
    kMacroOnly = 2, // macro2_*: the buttons a macro-only dialog disables
    kMedia = 3,     // media_*
    kFunction = 4,  // function_*
};

enum class CompositeKind : int {
    kButton = 0, // a skinned image button
    kLabel = 1,  // a transparent static text
};

struct CompositeControl {
    int id;
    const char* skinKey;
    CompositeKind kind;
    // The tab page that shows it; nothing: shown on every tab.
    std::optional<AssignmentTab> page;
    CompositePictures pictures;
    const char* captionKey; // LoadText key, or null
    const char* tooltipKey; // LoadText key, or null
    // A macro-only dialog disables it, gives it the macro2 looks and an empty caption.
    bool macroOnlyOff;
};

std::span<const CompositeControl> CompositeControls();
const CompositeControl* FindCompositeControl(int id);

// The tab button of a tab and the tab of a tab button (nothing for other ids).
int TabButtonId(AssignmentTab tab);
std::optional<AssignmentTab> TabOfButton(int id);

// The title's language key.
const char* CompositeTitleKey(bool macroOnly);

} // namespace velkarn
