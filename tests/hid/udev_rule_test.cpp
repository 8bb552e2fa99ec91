// The udev rule and its check: the rule gives the user only the hidraw nodes
// whose report descriptor holds an interface the program opens, and the
// check reads the descriptor as udev hands it the node.
#include "support/temp_dir.h"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace velkarn::test {
namespace {

const std::string kCheck = std::string(VELKARN_BIN_DIR) + "/velkarn-hidraw-check";

// One top-level collection with a one-byte input, as in a descriptor.
std::vector<uint8_t> Collection(uint16_t page, uint8_t usage) {
    std::vector<uint8_t> bytes;
    if (page > 0xFF)
        bytes = {0x06, static_cast<uint8_t>(page), static_cast<uint8_t>(page >> 8)};
    else
        bytes = {0x05, static_cast<uint8_t>(page)};
    const std::vector<uint8_t> rest = {0x09, usage, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0};
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The check's exit status for a node folder as sysfs lays it out.
int RunCheck(const std::string& folder) {
    const std::string command = "'" + kCheck + "' '" + folder + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(UdevRuleTest, TheRuleRunsTheCheckForEachNodeOfTheKeyboard) {
    std::ifstream in(VELKARN_UDEV_RULE_FILE);
    ASSERT_TRUE(in) << VELKARN_UDEV_RULE_FILE;
    std::vector<std::string> rules;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            rules.push_back(line);
    ASSERT_EQ(rules.size(), 1u);
    const std::string& rule = rules[0];
    EXPECT_NE(rule.find("PROGRAM==\"" + std::string(VELKARN_UDEV_RULE_HELPER) + " %S%p\""), std::string::npos)
        << rule;
    EXPECT_TRUE(std::string(VELKARN_UDEV_RULE_HELPER).ends_with("/velkarn-hidraw-check"));
    EXPECT_TRUE(std::string(VELKARN_UDEV_RULE_HELPER).starts_with("/"));
    // The access comes after the check, in the same rule.
    EXPECT_GT(rule.find("TAG+=\"uaccess\""), rule.find("PROGRAM=="));
}

TEST(UdevRuleTest, TheCheckAcceptsOnlyNodesTheProgramOpens) {
    const TempDir sysfs;
    struct Case {
        const char* name;
        std::vector<uint8_t> descriptor;
        bool readable;
        int status;
    };
    const Case cases[] = {
        {"the keystrokes (boot keyboard)", Collection(0x01, 0x06), true, 1},
        {"a mouse", Collection(0x01, 0x02), true, 1},
        {"another vendor collection", Collection(0xFF1C, 0x91), true, 1},
        {"the control channel", Collection(0xFF1C, 0x92), true, 0},
        {"the consumer keys beside system control", Join(Collection(0x0C, 0x01), Collection(0x01, 0x80)),
         true, 0},
        {"the indicator", Collection(0x08, 0x89), true, 0},
        {"keys and the control channel in one node", Join(Collection(0x01, 0x06), Collection(0xFF1C, 0x92)),
         true, 0},
        {"a collection that never closes", {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01}, true, 1},
        {"no descriptor to read", {}, false, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string node = "hidraw" + std::to_string(n++);
        if (c.readable)
            sysfs.Write(node + "/device/report_descriptor",
                        std::string(c.descriptor.begin(), c.descriptor.end()));
        EXPECT_EQ(RunCheck(sysfs.File(node)), c.status);
    }
    EXPECT_EQ(std::system(("'" + kCheck + "' >/dev/null 2>&1").c_str()) >> 8, 2) << "no node named";
}

} // namespace
} // namespace velkarn::test
