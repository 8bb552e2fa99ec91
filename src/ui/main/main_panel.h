// One part of the main window. A panel owns its controls and the commands,
// timers and texts that belong to them; the window (the frame) only routes:
// a command id or a timer id goes to the panels in turn until one takes it,
// and "LANG" reaches every panel after the shared control table has been
// re-localised.
//
// Thread safety: UI thread only.
#pragma once

namespace velkarn {

class MainPanel {
public:
    virtual ~MainPanel() = default;
    // True when the id is this panel's (handled). A panel that has no
    // timers says so itself.
    virtual bool OnCommand(int id) = 0;
    virtual bool OnTimer(int id) = 0;
    // The texts this panel sets itself (the table's rows are done already).
    virtual void Localise(int languageIndex) = 0;
};

} // namespace velkarn
