// What the system says about a keyboard's hidraw nodes and this user's way
// to them: the nodes of a vendor and product id with their USB interfaces
// and whether this user can open each, where a udev rule is installed, and
// the login session this process runs in and whether it is the active one on
// its seat (the seat's access list follows the active session).
//
// Only reads the system (sysfs, /dev, logind's session files); it never
// talks to a keyboard. The roots are injectable so tests lay out a tree of
// their own.
//
// Thread safety: pure functions over the file system; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velkarn {

struct HidAccessRoots {
    std::string sysfs = "/sys";
    std::string dev = "/dev";
    // logind's session records (one file per session: ACTIVE=, SEAT=, UID=).
    std::string sessions = "/run/systemd/sessions";
    // Folders udev reads rules from.
    std::vector<std::string> ruleFolders = {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d",
                                            "/lib/udev/rules.d", "/usr/local/lib/udev/rules.d"};
    // Tries to open a node for reading and writing: 0, or errno.
    std::function<int(const std::string& path)> tryOpen;
    // This process's login session id ($XDG_SESSION_ID, else the audit
    // session); empty when there is none.
    std::string sessionId;

    // The live system.
    static HidAccessRoots System();
};

struct HidrawNode {
    std::string path;         // /dev/hidrawN
    int interfaceNumber = -1; // USB interface, -1 when unknown
    int openError = 0;        // 0: this user can open it
};

// The hidraw nodes of devices with these ids, in name order.
std::vector<HidrawNode> FindHidrawNodes(uint16_t vendorId, uint16_t productId, const HidAccessRoots& roots);

// The first of the rule folders that holds a rule of this name; empty when
// none does.
std::string FindUdevRule(const std::string& name, const HidAccessRoots& roots);

struct SeatSession {
    bool found = false; // a session record for this process's session
    std::string id;
    std::string seat; // empty: the session has no seat (ssh, a service)
    bool active = false;
};
SeatSession CurrentSeatSession(const HidAccessRoots& roots);

} // namespace velkarn
