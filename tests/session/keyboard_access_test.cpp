// What the window says when the keyboard is attached but closed to this
// user: the cause it can tell and what to do about it.
#include "session/keyboard_access.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace velkarn {
namespace {

TEST(KeyboardAccessTest, BlockedMessageNamesTheCauseAndTheRemedy) {
    KeyboardAccess a;
    a.library = "libpylonet.so";
    // Only the second node fails to open with EACCES, so the message must name that one.
    a.nodes = {{"/dev/hidraw4", 1, 0}, {"/dev/hidraw5", 2, EACCES}};
    a.session = {true, "2", "seat0", true};
    const struct {
        const char* what;
        std::string rule;
        SeatSession session;
        const char* says;
    } cases[] = {
        {"rule missing",
         "",
         {true, "2", "seat0", true},
         "is not installed; install it as root: sudo install"},
        {"another session in front",
         "/usr/lib/udev/rules.d/70-velkarn-keyboard.rules",
         {true, "2", "seat0", false},
         "This login session is not the active one on its seat"},
        {"no seat",
         "/usr/lib/udev/rules.d/70-velkarn-keyboard.rules",
         {true, "7", "", true},
         "not the active one on its seat"},
        {"rule not applied",
         "/etc/udev/rules.d/70-velkarn-keyboard.rules",
         {true, "2", "seat0", true},
         "sudo udevadm control --reload && sudo udevadm trigger"},
    };
    // Each message must name the blocked node, the cause's remedy and the doctor command.
    for (const auto& c : cases) {
        a.rule = c.rule;
        a.session = c.session;
        const std::string text = BlockedMessage(a);
        EXPECT_NE(text.find("(/dev/hidraw5)"), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(text.find("velkarnctl doctor"), std::string::npos) << c.what;
    }
    // With no node failing to open, nothing is blocked and the message is empty.
    a.nodes[1].openError = 0;
    EXPECT_EQ(BlockedMessage(a), "");
    a.nodes.clear(); // nothing attached is not "blocked"
    EXPECT_EQ(BlockedMessage(a), "");
    // A simulated keyboard never reports blocked access, even with a node refused.
    a.nodes = {{"/dev/hidraw5", 2, EACCES}};
    a.simulated = true;
    EXPECT_EQ(BlockedMessage(a), "");
}

} // namespace
} // namespace velkarn
