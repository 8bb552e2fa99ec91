// What a second start hands over as the desktop's activation token.
#include "platform/activation_token.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace velkarn {
namespace {

// The table pins which launcher tokens are handed over unchanged: an unset or empty value, one
// holding a blank or a newline, and one of kMaxActivationToken + 1 characters all give "", while
// exactly kMaxActivationToken characters still pass.
TEST(ActivationToken, TheLaunchersTokenIsPassedOnWhenItCanBeOne) {
    // No compositor to ask: only the launcher's token can come back.
    test::EnvGuard display("WAYLAND_DISPLAY", std::nullopt);
    test::EnvGuard socket("WAYLAND_SOCKET", std::nullopt);
    struct Case {
        std::optional<std::string> given;
        std::string passed;
    };
    const Case cases[] = {
        {"3f2a9c-launcher_token", "3f2a9c-launcher_token"},
        {std::nullopt, ""},
        {"", ""},
        {"two words", ""},
        {"line\nbreak", ""},
        {std::string(kMaxActivationToken, 'a'), std::string(kMaxActivationToken, 'a')},
        {std::string(kMaxActivationToken + 1, 'a'), ""},
    };
    for (const Case& c : cases) {
        // Each case sets its own guard inside the loop, so the variable is restored before the
        // next case sets it.
        test::EnvGuard token("XDG_ACTIVATION_TOKEN", c.given);
        EXPECT_EQ(ActivationTokenForHandOver(), c.passed) << c.given.value_or("(unset)");
    }
}

TEST(ActivationToken, NoCompositorNoToken) {
    test::EnvGuard token("XDG_ACTIVATION_TOKEN", std::nullopt);
    test::EnvGuard socket("WAYLAND_SOCKET", std::nullopt);
    test::TempDir folder;
    // An empty temporary runtime folder holds no socket named by WAYLAND_DISPLAY, so no compositor
    // answers and, with no launcher token either, nothing comes back.
    test::EnvGuard runtime("XDG_RUNTIME_DIR", folder.Path());
    test::EnvGuard display("WAYLAND_DISPLAY", "wayland-none");
    EXPECT_EQ(ActivationTokenForHandOver(), "");
}

} // namespace
} // namespace velkarn
