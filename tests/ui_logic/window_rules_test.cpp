/*
 * Checks small window rules. These cover how LinkAddress turns typed text into an address, and
 * when TrayIconChoice has a new icon to set. Also checked are the user-mode test of a 32-byte mode
 * list and the profile menu's single check mark. The last two are the uniqueness of the main
 * controls table and G key captions per bank.
 */
#include "device/device_state.h"
#include "ui/logic/keyboard_view_logic.h"
#include "ui/logic/main_controls.h"
#include "ui/logic/profile_menu.h"
#include "ui/logic/window_rules.h"

#include <array>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace velkarn {
namespace {

TEST(LinkAddress, OneRuleForEveryLink) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"https://velkarn.example/support", "https://velkarn.example/support"},
        {"mailto:help@velkarn.example", "mailto:help@velkarn.example"},
        {"velkarn.example/support", "http://velkarn.example/support"},
        {"  www.velkarn.example  ", "http://www.velkarn.example"},
        {"localhost:8080/x", "http://localhost:8080/x"},
        {"/usr/share/doc/velkarn/index.html", "file:///usr/share/doc/velkarn/index.html"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinkAddress(c.in), c.out) << c.in;
}

TEST(TrayIconChoice, AlternateIconReturnsToThePresenceIcon) {
    TrayIconChoice choice;
    // Choose returns the icon to set, or 0 when the shown one would not change. While the first
    // argument is true it returns kIconAlternate. Dropping it brings back the last presence icon
    // even when 0 is passed.
    EXPECT_EQ(choice.Choose(false, 0), 0) << "nothing known yet";
    EXPECT_EQ(choice.Choose(false, kIconKeyboardPresent), kIconKeyboardPresent);
    EXPECT_EQ(choice.Choose(false, kIconKeyboardPresent), 0) << "already shown";
    EXPECT_EQ(choice.Choose(true, 0), kIconAlternate);
    EXPECT_EQ(choice.Choose(false, 0), kIconKeyboardPresent);
    EXPECT_EQ(choice.Choose(false, kIconNoKeyboard), kIconNoKeyboard);
    EXPECT_EQ(choice.Shown(), kIconNoKeyboard);
}

TEST(ModeList, UserModeAnywhereInTheList) {
    std::array<uint8_t, 32> list{};
    EXPECT_FALSE(ModeListHasUserMode(list));
    // Setting the first and last slots shows the check scans the whole list to its end.
    list[0] = 1;
    list[31] = 20;
    EXPECT_TRUE(ModeListHasUserMode(list));
}

TEST(ProfileMenu, OneCheckMarkOnTheActiveProfileOrTheDefaultItem) {
    const std::array<std::string, 3> names = {"Profile 1", "Profile 2", "Profile 3"};
    // -1 and 7 fall outside the three profiles, so the default item takes the check. The menu is
    // the default item, a separator with id 0, then three profile items ending at id 9003.
    for (int active : {-1, 0, 2, 7}) {
        const auto items = ProfileMenuItems(active, "Default Profile", names);
        ASSERT_EQ(items.size(), 5u);
        EXPECT_EQ(items[0].id, 9000);
        EXPECT_EQ(items[1].id, 0) << "separator";
        EXPECT_EQ(items[4].id, 9003);
        int checks = 0;
        for (const auto& item : items)
            checks += item.checked ? 1 : 0;
        EXPECT_EQ(checks, 1) << active;
        const bool known = active >= 0 && active < 3;
        EXPECT_EQ(CheckedText(items), known ? names[static_cast<size_t>(active)] : "Default Profile");
    }
}

TEST(MainControls, EachIdAndSkinKeyOnce) {
    std::set<int> ids;
    std::set<std::string> keys;
    for (const MainControl& c : MainControls()) {
        // A false second from insert means a duplicate. FindMainControl must return the table's
        // own entry, so the addresses compare equal.
        EXPECT_TRUE(ids.insert(c.id).second) << c.id;
        EXPECT_TRUE(keys.insert(c.skinKey).second) << c.skinKey;
        EXPECT_EQ(FindMainControl(c.id), &c);
        if (c.captionSource != TextSource::kNone) {
            EXPECT_NE(c.caption, nullptr) << c.id;
        }
    }
    EXPECT_EQ(FindMainControl(4242), nullptr);
    // The report-rate buttons share the captions' size.
    EXPECT_EQ(FindMainControl(1147)->fontSize, 10);
}

TEST(GKeyCaption, FirstFiveFollowTheBank) {
    // A caption is the bank letter and the key number. Only indexes 0 to 4 have one, so others
    // give an empty string.
    EXPECT_EQ(GKeyCaption(0, 0), "A1");
    EXPECT_EQ(GKeyCaption(4, 1), "B5");
    EXPECT_EQ(GKeyCaption(5, 1), "");
    EXPECT_EQ(GKeyCaption(-1, 0), "");
}

} // namespace
} // namespace velkarn
