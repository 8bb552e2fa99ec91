// The report descriptor and the physical device of a hidraw node, as the
// kernel publishes them in sysfs (hidapi of this Debian release has no call
// for either).
#include "hid_port.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace pylonet_hid {

namespace {

// /sys/class/hidraw/hidrawN/device for /dev/hidrawN; empty for another path.
std::string SysfsDevice(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string node = slash == std::string::npos ? path : path.substr(slash + 1);
    if (node.rfind("hidraw", 0) != 0)
        return {};
    return "/sys/class/hidraw/" + node + "/device";
}

} // namespace

std::vector<uint8_t> PortReportDescriptor(const std::string& path) {
    const std::string device = SysfsDevice(path);
    if (device.empty())
        return {};
    std::ifstream in(device + "/report_descriptor", std::ios::binary);
    if (!in)
        return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string PortPhysicalDevice(const std::string& path) {
    namespace fs = std::filesystem;
    const std::string device = SysfsDevice(path);
    if (device.empty())
        return {};
    std::error_code ec;
    // hidrawN/device is the HID device; above it the USB interface, and
    // above that the USB device all of the keyboard's interfaces share.
    fs::path parent = fs::canonical(device, ec).parent_path();
    if (ec)
        return {};
    if (fs::exists(parent / "bInterfaceNumber", ec))
        parent = parent.parent_path();
    return parent.string();
}

} // namespace pylonet_hid
