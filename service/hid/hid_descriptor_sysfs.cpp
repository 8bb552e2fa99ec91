// The report descriptor of a hidraw node, as the kernel publishes it in
// sysfs (hidapi of this Debian release has no call for it).
#include "hid_port.h"

#include <fstream>
#include <iterator>

namespace pylonet_hid {

std::vector<uint8_t> PortReportDescriptor(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string node = slash == std::string::npos ? path : path.substr(slash + 1);
    if (node.rfind("hidraw", 0) != 0)
        return {};
    std::ifstream in("/sys/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
    if (!in)
        return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace pylonet_hid
