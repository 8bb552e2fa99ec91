// velkarn-hidraw-check: run by the udev rule for each hidraw node of the
// keyboard, with the node's sysfs folder (udev's %S%p). Exits 0 when the
// node's report descriptor has a top-level collection the program opens
// (device/interface_usages.h), so the rule gives the logged-in user that node
// only; 1 for every other node (the one carrying the keystrokes among them)
// and for a descriptor that cannot be read or parsed; 2 for a wrong call.
#include "device/interface_usages.h"
#include "report_descriptor.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velkarn-hidraw-check SYSFS-FOLDER-OF-A-HIDRAW-NODE\n");
        return 2;
    }
    std::ifstream in(std::string(argv[1]) + "/device/report_descriptor", std::ios::binary);
    if (!in)
        return 1;
    const std::vector<uint8_t> descriptor((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const auto layout = pylonet_hid::ParseReportDescriptor(descriptor);
    if (!layout)
        return 1;
    for (const pylonet_hid::TopLevelCollection& c : layout->collections) {
        if (std::ranges::any_of(velkarn::kOpenedInterfaces, [&](const velkarn::InterfaceUsage& u) {
                return u.usagePage == c.usagePage && u.usage == c.usage;
            }))
            return 0;
    }
    return 1;
}
