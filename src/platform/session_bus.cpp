#include "platform/session_bus.h"

#include <cstdlib>

namespace velkarn {

std::optional<std::string> SessionBusAddressWithoutAutolaunch(const char* current,
                                                              const char* runtimeFolder) {
    // An address the user or the session gave is theirs, "autolaunch:"
    // included.
    if (current && *current)
        return std::nullopt;
    // A relative runtime folder is ignored, as the XDG rules say.
    if (runtimeFolder && runtimeFolder[0] == '/')
        return "unix:path=" + std::string(runtimeFolder) + "/bus";
    // A transport the library does not know: every connection fails at once,
    // and nothing is started.
    return std::string("disabled:");
}

void PreventSessionBusAutolaunch() {
    const std::optional<std::string> address = SessionBusAddressWithoutAutolaunch(
        std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR"));
    if (address)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
}

} // namespace velkarn
