/*
 * Tests how a session bus address is picked so that the bus library is never left to autolaunch a
 * bus.
 */
#include "platform/session_bus.h"

#include <gtest/gtest.h>

namespace velkarn {
namespace {

TEST(SessionBus, NeverLeavesTheAddressToAutolaunch) {
    struct Case {
        const char* current;
        const char* runtime;
        std::optional<std::string> expected;
    };
    // A set, non-empty address is kept, even autolaunch; otherwise the bus socket under an
    // absolute runtime folder is used, or else disabled:.
    const Case cases[] = {
        {"unix:path=/run/user/1000/bus", "/run/user/1000", std::nullopt},
        {"autolaunch:", nullptr, std::nullopt}, // asked for by the user
        {nullptr, "/run/user/1000", "unix:path=/run/user/1000/bus"},
        {"", "/run/user/1000", "unix:path=/run/user/1000/bus"},
        {nullptr, nullptr, "disabled:"},
        {nullptr, "", "disabled:"},
        {nullptr, "relative/run", "disabled:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.current ? c.current : "(unset)") + " / " +
                     (c.runtime ? c.runtime : "(unset)"));
        EXPECT_EQ(SessionBusAddressWithoutAutolaunch(c.current, c.runtime), c.expected);
    }
}

} // namespace
} // namespace velkarn
