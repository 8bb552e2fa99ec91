// The keyboard's HID interfaces the program opens, by the usage page and
// usage of their top-level collection. The selectors handed to the service
// library are built from these, and the udev rule's check
// (service/hid/hidraw_check.cpp) lets the user open only the nodes that carry
// one of them, so the node with the keystrokes stays closed.
//
// Thread safety: constants.
#pragma once

#include <array>
#include <cstdint>

namespace velkarn {

struct InterfaceUsage {
    uint16_t usagePage;
    uint16_t usage;
};

constexpr InterfaceUsage kConsumerInterface{0x000C, 0x0001};
constexpr InterfaceUsage kVendorInterface{0xFF1C, 0x0092}; // control and command channel
constexpr InterfaceUsage kIndicatorInterface{0x0008, 0x0089};

constexpr std::array<InterfaceUsage, 3> kOpenedInterfaces = {kConsumerInterface, kVendorInterface,
                                                             kIndicatorInterface};

} // namespace velkarn
