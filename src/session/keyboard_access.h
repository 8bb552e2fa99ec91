// Whether this user can reach the keyboard, and what to do when not: the
// service library in use, the keyboard's hidraw nodes and whether each
// opens, the udev rule that grants the seat access, and whether this login
// session is the active one on its seat. `velkarnctl doctor` prints every
// finding; the window tells the one that blocks the keyboard.
//
// Only the system is read; the keyboard is not talked to here.
//
// Thread safety: pure functions over the file system; any thread.
#pragma once

#include "platform/hid_access.h"

#include <string>
#include <vector>

namespace velkarn {

// The udev rule the package ships.
extern const char* const kUdevRuleName;

struct AccessFinding {
    bool ok = true;
    std::string text;   // what was found
    std::string advice; // what to do; empty when ok
};

struct KeyboardAccess {
    std::string library; // the service library file in use
    bool simulated = false;
    std::vector<HidrawNode> nodes;
    std::string rule; // where the udev rule lies; empty: not installed
    SeatSession session;
    std::vector<AccessFinding> findings;

    bool AllWell() const;
    // The keyboard is attached but a node of it does not open for this user.
    bool Blocked() const;
};

KeyboardAccess CheckKeyboardAccess(const HidAccessRoots& roots);

// What the window says when the keyboard is blocked: what is wrong and
// what to do. Empty when nothing blocks it.
std::string BlockedMessage(const KeyboardAccess& access);

} // namespace velkarn
