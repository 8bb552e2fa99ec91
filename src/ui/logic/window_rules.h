// Small rules of the main window frame that need no widget: the address a
// link opens, and which tray icon shows.
//
// Pure functions and a plain value type; safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velkarn {

// One rule for every link the program opens (the link buttons and the about
// box's link): an address with a scheme stays as it is, an absolute path
// becomes a file address, anything else is a web address.
std::string LinkAddress(std::string_view address);

// Whether the keyboard's mode list (status record bytes 12..43) offers the
// user mode, code 20: then the keys show their per-key colours.
bool ModeListHasUserMode(std::span<const uint8_t> modeList);

// The tray icon: the presence icon (141 with a keyboard, 128 without) unless
// the keyboard asked for its alternate icon (142).
class TrayIconChoice {
public:
    // alternate: show the alternate icon. Otherwise show iconId and keep it
    // as the presence icon, or with iconId 0 the kept presence icon.
    // Returns the icon to show now, or 0 when the shown one stays.
    int Choose(bool alternate, int iconId);
    int Shown() const { return m_shown; }
    void SetShown(int icon) { m_shown = icon; }

private:
    int m_presence = 0;
    int m_shown = 0;
};

} // namespace velkarn
