// Built without the Wayland development files: the compositor is never asked,
// and the key assignment dialog says that the desktop keeps its shortcut keys.
#include "skin/shortcuts_inhibitor.h"

namespace velkarn {

struct ShortcutsInhibitor::Request {};

ShortcutsInhibitor::ShortcutsInhibitor() = default;
ShortcutsInhibitor::~ShortcutsInhibitor() = default;

bool ShortcutsInhibitor::Offered() {
    return false;
}

bool ShortcutsInhibitor::Inhibit(QWindow*) {
    return false;
}

void ShortcutsInhibitor::Release() {}

bool ShortcutsInhibitor::Held() const {
    return false;
}

} // namespace velkarn
