// Built without the Wayland development files: only a token the launcher gave
// is passed on.
#include "platform/activation_token.h"

#include <cstdlib>

namespace velkarn {

std::string ActivationTokenForHandOver(std::chrono::milliseconds) {
    const char* given = std::getenv("XDG_ACTIVATION_TOKEN");
    const std::string token = given ? given : "";
    return PlausibleActivationToken(token) ? token : std::string();
}

} // namespace velkarn
