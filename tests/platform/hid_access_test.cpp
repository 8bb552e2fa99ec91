// The system's facts about a keyboard's hidraw nodes, read from a laid-out
// sysfs, /dev and logind tree: which nodes belong to the ids, their USB
// interfaces, which open, where the rule lies, and the session's seat.
#include "platform/hid_access.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>

namespace velkarn::test {
namespace {

namespace fs = std::filesystem;

// Builds a small sysfs, session and rule tree in a temporary folder. Roots points every lookup
// there except dev, which stays "/dev" so reported paths read like real device nodes, and tryOpen
// stands in for opening a node by answering EACCES for the path in m_denied and 0 for any other.
class HidAccessTest : public ::testing::Test {
protected:
    // A hidraw node whose HID device sits under USB interface `interface`
    // of a USB device, as sysfs links it.
    void AddNode(const std::string& name, const std::string& hidId, int interface) {
        // The interface number appears twice, in the folder name and as bInterfaceNumber with a
        // leading zero: interface 2 gives folder "1-1:1.2" holding "02\n".
        const std::string usb = "sys/devices/usb1/1-1/1-1:1." + std::to_string(interface);
        m_root.Write(usb + "/bInterfaceNumber", "0" + std::to_string(interface) + "\n");
        m_root.Write(usb + "/hid/uevent", "DRIVER=hid-generic\nHID_ID=" + hidId + "\nHID_NAME=x\n");
        fs::create_directories(m_root.File("sys/class/hidraw/" + name));
        // The hidraw entry's device link ends at the hid folder, whose parent is the USB interface
        // folder, as sysfs lays it out.
        fs::create_directory_symlink(m_root.File(usb + "/hid"),
                                     m_root.File("sys/class/hidraw/" + name + "/device"));
    }
    HidAccessRoots Roots() {
        HidAccessRoots roots;
        roots.sysfs = m_root.File("sys");
        roots.dev = "/dev";
        roots.sessions = m_root.File("sessions");
        roots.ruleFolders = {m_root.File("etc"), m_root.File("lib")};
        roots.tryOpen = [this](const std::string& path) { return path == m_denied ? EACCES : 0; };
        return roots;
    }

    TempDir m_root;
    std::string m_denied;
};

TEST_F(HidAccessTest, FindsTheKeyboardsNodesAndWhichOpen) {
    AddNode("hidraw10", "0003:00001209:00000001", 2);
    AddNode("hidraw9", "0003:00001209:00000001", 1);
    AddNode("hidraw3", "0003:0000046D:0000C52B", 0); // another maker's
    m_denied = "/dev/hidraw10";
    // hidraw10 is added first, yet hidraw9 must come back first, so the list is neither in
    // creation order nor a plain string sort; hidraw3 is left out because the vendor in its HID_ID
    // differs.
    const auto nodes = FindHidrawNodes(0x1209, 0x0001, Roots());
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].path, "/dev/hidraw9");
    EXPECT_EQ(nodes[0].interfaceNumber, 1);
    EXPECT_EQ(nodes[0].openError, 0);
    EXPECT_EQ(nodes[1].path, "/dev/hidraw10");
    EXPECT_EQ(nodes[1].interfaceNumber, 2);
    EXPECT_EQ(nodes[1].openError, EACCES);
    EXPECT_TRUE(FindHidrawNodes(0x1209, 0x0002, Roots()).empty());

    // A sysfs root that does not exist yields an empty list rather than an error.
    HidAccessRoots none = Roots();
    none.sysfs = m_root.File("nothing");
    EXPECT_TRUE(FindHidrawNodes(0x1209, 0x0001, none).empty());
}

// Folders are tried in ruleFolders order, etc before lib: the lib copy is found while it is alone,
// and once etc holds the rule too its copy wins.
TEST_F(HidAccessTest, RuleIsFoundInTheFirstFolderThatHoldsIt) {
    EXPECT_EQ(FindUdevRule("70-k.rules", Roots()), "");
    m_root.Write("lib/70-k.rules", "x");
    EXPECT_EQ(FindUdevRule("70-k.rules", Roots()), m_root.File("lib/70-k.rules"));
    m_root.Write("etc/70-k.rules", "x");
    EXPECT_EQ(FindUdevRule("70-k.rules", Roots()), m_root.File("etc/70-k.rules"));
}

TEST_F(HidAccessTest, SessionRecordGivesSeatAndActiveState) {
    m_root.Write("sessions/2", "UID=1000\nACTIVE=1\nSEAT=seat0\nSTATE=active\n");
    m_root.Write("sessions/5", "UID=1000\nACTIVE=0\nSEAT=seat0\nSTATE=online\n");
    m_root.Write("sessions/7", "UID=1000\nSTATE=active\nACTIVE=1\n"); // ssh: no seat
    const struct {
        const char* id;
        bool found;
        const char* seat;
        bool active;
    } cases[] = {
        {"2", true, "seat0", true}, {"5", true, "seat0", false}, {"7", true, "", true},
        {"9", false, "", false},    {"", false, "", false},      {"../sessions/2", false, "", false},
    };
    // Session 7 has no SEAT line yet is found and active; ids 9 (no record), empty and
    // "../sessions/2" are not found, the last although it would reach an existing record, so an id
    // holding a path part is refused.
    for (const auto& c : cases) {
        HidAccessRoots roots = Roots();
        roots.sessionId = c.id;
        const SeatSession s = CurrentSeatSession(roots);
        EXPECT_EQ(s.found, c.found) << c.id;
        EXPECT_EQ(s.seat, c.seat) << c.id;
        EXPECT_EQ(s.active, c.active) << c.id;
    }
}

} // namespace
} // namespace velkarn::test
