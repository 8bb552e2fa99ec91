// ShortcutsInhibitor: while the key assignment dialog catches a key, asks a
// Wayland compositor to hand the desktop's own shortcut keys (Super, Print,
// Alt+Tab ...) to that window instead of acting on them, through the
// keyboard-shortcuts-inhibit protocol. Under X11 the keyboard grab does this;
// under Wayland a program cannot grab the keyboard, it can only ask.
//
// The request goes out on Qt's own connection to the compositor (the window's
// surface belongs to it); the manager is bound once, on a private event queue
// so that its replies never mix with Qt's. Built without the Wayland
// development files, Offered() is always false.
//
// Thread safety: UI thread only.
#pragma once

#include <memory>

class QWindow;

namespace velkarn {

class ShortcutsInhibitor {
public:
    ShortcutsInhibitor();
    ~ShortcutsInhibitor();
    ShortcutsInhibitor(const ShortcutsInhibitor&) = delete;
    ShortcutsInhibitor& operator=(const ShortcutsInhibitor&) = delete;

    // Whether the program runs natively on a Wayland compositor that offers
    // the protocol (GNOME, KDE Plasma and sway do). Asked once per process.
    static bool Offered();

    // Asks for the desktop's shortcuts to go to window, a top-level whose
    // surface exists (it is shown). False when it cannot be asked (not
    // offered, no surface yet, no keyboard seat); true when asked or already
    // held for this window. The compositor may still decline (GNOME asks the
    // user the first time).
    bool Inhibit(QWindow* window);

    // Gives the shortcuts back to the desktop. Harmless when not held.
    void Release();

    bool Held() const;

private:
    struct Request;
    std::unique_ptr<Request> m_request;
};

} // namespace velkarn
