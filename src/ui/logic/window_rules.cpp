/*
 * Turns a typed link into an address to open and decides which tray icon to show. LinkAddress
 * relies on HasScheme to leave addresses that carry a scheme untouched. TrayIconChoice remembers
 * the presence icon and the icon last shown, so asking again for the icon already shown returns 0.
 */
#include "ui/logic/window_rules.h"

#include "device/device_state.h"

#include <cctype>

namespace velkarn {

namespace {

bool HasScheme(std::string_view address) {
    // RFC 3986: a letter, then letters, digits, '+', '-' or '.', then ':'.
    // One letter before ':' is a drive letter, not a scheme.
    const size_t colon = address.find(':');
    // A colon at index 0 or 1 cannot end a scheme, so a drive letter such as C: fails here.
    if (colon == std::string_view::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(address[0])))
        return false;
    // "host:8080" is a host and a port.
    if (colon + 1 < address.size() && std::isdigit(static_cast<unsigned char>(address[colon + 1])))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(address[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

} // namespace

std::string LinkAddress(std::string_view address) {
    while (!address.empty() && std::isspace(static_cast<unsigned char>(address.front())))
        address.remove_prefix(1);
    while (!address.empty() && std::isspace(static_cast<unsigned char>(address.back())))
        address.remove_suffix(1);
    if (address.empty())
        return {};
    if (HasScheme(address))
        return std::string(address);
    if (address.front() == '/')
        return "file://" + std::string(address);
    return "http://" + std::string(address);
}

bool ModeListHasUserMode(std::span<const uint8_t> modeList) {
    for (const uint8_t code : modeList) {
        if (code == 20)
            return true;
    }
    return false;
}

// An alternate request leaves the kept presence alone: after Choose(false, 7) and Choose(true, 0),
// Choose(false, 0) returns 7 again, and a second Choose(false, 0) returns 0.
int TrayIconChoice::Choose(bool alternate, int iconId) {
    if (!alternate && iconId != 0)
        m_presence = iconId;
    const int wanted = alternate ? kIconAlternate : (iconId != 0 ? iconId : m_presence);
    if (wanted == 0 || wanted == m_shown)
        return 0;
    m_shown = wanted;
    return wanted;
}

} // namespace velkarn
