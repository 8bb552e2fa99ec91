/*
 * Reads sysfs, /dev and logind session files under the roots in HidAccessRoots to report three
 * things: which hidraw nodes belong to a vendor and product id, whether a udev rule of a given
 * name exists, and this process's login session. FindHidrawNodes walks class/hidraw and matches
 * the HID_ID field of each node's device uevent. For each match it records the /dev path, the USB
 * interface number read next to the resolved device folder, and the result of a trial open. The
 * small readers here return an empty string or -1 rather than failing, so a missing file reads as
 * unknown.
 */
#include "platform/hid_access.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace velkarn {
namespace {

namespace fs = std::filesystem;

// An unreadable or missing file gives an empty string.
std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// KEY=value lines of a uevent or logind record.
std::string Field(const fs::path& file, const std::string& key) {
    // The key must be followed directly by '=', so the key "HID" does not match "HID_ID=…". The
    // first match wins, and the result is empty when there is none.
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=')
            return line.substr(key.size() + 1);
    return {};
}

// HID_ID=bus:vendor:product, each in hex (0003:00001209:00000001).
bool HidIds(const std::string& value, uint32_t& vendor, uint32_t& product) {
    // For "0003:00001209:00000001" first is 4 and second is 13; vendor parses as 0x1209 and
    // product as 0x1.
    const size_t first = value.find(':');
    // When first is npos, this search also starts at npos and returns npos.
    const size_t second = value.find(':', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos)
        return false;
    char* end = nullptr;
    vendor = static_cast<uint32_t>(std::strtoul(value.c_str() + first + 1, &end, 16));
    // The parse must stop exactly at the second colon, so any other character in the vendor field
    // rejects the value.
    if (end != value.c_str() + second)
        return false;
    product = static_cast<uint32_t>(std::strtoul(value.c_str() + second + 1, &end, 16));
    return *end == '\0';
}

int InterfaceNumber(const fs::path& device) {
    std::error_code ec;
    // Resolves the device link to the HID device's sysfs folder; its parent folder holds
    // bInterfaceNumber.
    const fs::path hid = fs::canonical(device, ec);
    if (ec)
        return -1;
    const std::string text = FirstLine(hid.parent_path() / "bInterfaceNumber");
    if (text.empty())
        return -1;
    char* end = nullptr;
    // The text is read as hex, so "01" gives 1. Text with no leading hex digit gives -1.
    const long number = std::strtol(text.c_str(), &end, 16);
    return end == text.c_str() ? -1 : static_cast<int>(number);
}

int OpenForReadAndWrite(const std::string& path) {
    // O_NONBLOCK keeps the trial open from waiting. The descriptor is closed at once, and only the
    // errno is reported.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

} // namespace

HidAccessRoots HidAccessRoots::System() {
    HidAccessRoots roots;
    roots.tryOpen = OpenForReadAndWrite;
    // The environment variable is used only when it is set and not empty.
    if (const char* id = std::getenv("XDG_SESSION_ID"); id && *id) {
        roots.sessionId = id;
    } else {
        // Without the variable (a shell started outside the session's
        // environment), logind's id is the audit session's.
        const std::string audit = FirstLine("/proc/self/sessionid");
        if (!audit.empty() && audit != "4294967295")
            roots.sessionId = audit;
    }
    return roots;
}

std::vector<HidrawNode> FindHidrawNodes(uint16_t vendorId, uint16_t productId, const HidAccessRoots& roots) {
    std::vector<HidrawNode> nodes;
    std::error_code ec;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(roots.sysfs) / "class/hidraw", ec)) {
        uint32_t vendor = 0;
        uint32_t product = 0;
        const fs::path device = entry.path() / "device";
        if (!HidIds(Field(device / "uevent", "HID_ID"), vendor, product) || vendor != vendorId ||
            product != productId)
            continue;
        HidrawNode node;
        node.path = (fs::path(roots.dev) / entry.path().filename()).string();
        node.interfaceNumber = InterfaceNumber(device);
        // Falls back to the real open when tryOpen was left empty.
        node.openError = roots.tryOpen ? roots.tryOpen(node.path) : OpenForReadAndWrite(node.path);
        nodes.push_back(node);
    }
    // hidraw10 after hidraw9.
    std::sort(nodes.begin(), nodes.end(), [](const HidrawNode& a, const HidrawNode& b) {
        // Shorter paths sort first and equal lengths sort by text, so "/dev/hidraw9" comes before
        // "/dev/hidraw10".
        return a.path.size() != b.path.size() ? a.path.size() < b.path.size() : a.path < b.path;
    });
    return nodes;
}

std::string FindUdevRule(const std::string& name, const HidAccessRoots& roots) {
    for (const std::string& folder : roots.ruleFolders) {
        std::error_code ec;
        const fs::path rule = fs::path(folder) / name;
        if (fs::is_regular_file(rule, ec))
            return rule.string();
    }
    return {};
}

SeatSession CurrentSeatSession(const HidAccessRoots& roots) {
    SeatSession session;
    session.id = roots.sessionId;
    // An id containing '/' is refused, so it cannot name a file outside the sessions folder.
    if (session.id.empty() || session.id.find('/') != std::string::npos)
        return session;
    const fs::path record = fs::path(roots.sessions) / session.id;
    std::error_code ec;
    if (!fs::is_regular_file(record, ec))
        return session;
    // found is set once the record exists, even if it lacks SEAT or ACTIVE; those then read as
    // empty and false.
    session.found = true;
    session.seat = Field(record, "SEAT");
    session.active = Field(record, "ACTIVE") == "1";
    return session;
}

} // namespace velkarn
