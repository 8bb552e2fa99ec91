// The profile menu's items: 9000 "no profile", a separator, then one item per
// onboard profile (9001 + p), with exactly one check mark: on the active
// profile's item, or on the first item while the active profile is unknown.
// Its checked item also captions the main window's profile button.
//
// Pure functions over caller-given texts; safe from any thread.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace velkarn {

struct ProfileMenuItem {
    int id = 0; // 0 for the separator
    std::string text;
    bool checked = false;
};

constexpr int kProfileMenuDefaultId = 9000;
constexpr int kProfileMenuFirstProfileId = 9001;

std::vector<ProfileMenuItem> ProfileMenuItems(int activeProfile, const std::string& defaultName,
                                              const std::array<std::string, 3>& profileNames);
// Text of the checked item (empty when none is).
std::string CheckedText(const std::vector<ProfileMenuItem>& items);

} // namespace velkarn
