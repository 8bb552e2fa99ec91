/*
 * Builds the profile menu's items from the active profile and caller-given texts, and reads back
 * the checked item's text to use as a caption.
 */
#include "ui/logic/profile_menu.h"

namespace velkarn {

std::vector<ProfileMenuItem> ProfileMenuItems(int activeProfile, const std::string& defaultName,
                                              const std::array<std::string, 3>& profileNames) {
    // An active profile outside 0..2, such as -1, checks the default item instead, so exactly one
    // item ends up checked.
    const bool known = activeProfile >= 0 && activeProfile < 3;
    std::vector<ProfileMenuItem> items;
    items.push_back({kProfileMenuDefaultId, defaultName, !known});
    items.push_back({0, {}, false});
    for (int p = 0; p < 3; ++p)
        items.push_back(
            {kProfileMenuFirstProfileId + p, profileNames[static_cast<size_t>(p)], p == activeProfile});
    return items;
}

std::string CheckedText(const std::vector<ProfileMenuItem>& items) {
    for (const ProfileMenuItem& item : items) {
        if (item.checked)
            return item.text;
    }
    return {};
}

} // namespace velkarn
