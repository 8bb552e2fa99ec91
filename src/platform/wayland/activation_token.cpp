#include "platform/activation_token.h"

#include "xdg-activation-v1-client-protocol.h"

#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <wayland-client.h>

namespace velkarn {
namespace {

struct Search {
    xdg_activation_v1* activation = nullptr;
    std::string token;
    bool done = false;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t /*version*/) {
    auto* search = static_cast<Search*>(data);
    if (!search->activation && std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
        search->activation = static_cast<xdg_activation_v1*>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void OnDone(void* data, xdg_activation_token_v1*, const char* token) {
    auto* search = static_cast<Search*>(data);
    search->token = token ? token : "";
    search->done = true;
}

const xdg_activation_token_v1_listener kTokenListener = {OnDone};

// Dispatches until done is set or the deadline passes; false on a broken
// connection or when time ran out. A compositor that hangs must not hang a
// second start with it.
bool DispatchUntil(wl_display* display, const bool& done, std::chrono::steady_clock::time_point deadline) {
    while (!done) {
        while (wl_display_prepare_read(display) != 0)
            if (wl_display_dispatch_pending(display) < 0)
                return false;
        if (done) {
            wl_display_cancel_read(display);
            break;
        }
        wl_display_flush(display);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{wl_display_get_fd(display), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            wl_display_cancel_read(display);
            return false;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
            return false;
    }
    return true;
}

std::string AskCompositor(std::chrono::milliseconds timeout) {
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    if ((!socket || !*socket) && !std::getenv("WAYLAND_SOCKET"))
        return {};
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return {};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Search search;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &search);
    // The registry's first answer is complete once a sync comes back.
    bool synced = false;
    wl_callback* sync = wl_display_sync(display);
    static const wl_callback_listener kSyncListener = {
        [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback_add_listener(sync, &kSyncListener, &synced);
    const bool listed = DispatchUntil(display, synced, deadline);
    wl_callback_destroy(sync);
    if (listed && search.activation) {
        // Neither surface nor input serial: this process has no window. The
        // compositor decides what such a token may do (sway focuses, or marks
        // the window urgent, as configured; others may only mark it).
        xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(search.activation);
        xdg_activation_token_v1_add_listener(token, &kTokenListener, &search);
        xdg_activation_token_v1_commit(token);
        DispatchUntil(display, search.done, deadline);
        xdg_activation_token_v1_destroy(token);
    }
    if (search.activation)
        xdg_activation_v1_destroy(search.activation);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return search.token;
}

} // namespace

std::string ActivationTokenForHandOver(std::chrono::milliseconds timeout) {
    const char* given = std::getenv("XDG_ACTIVATION_TOKEN");
    std::string token = given ? given : "";
    if (token.empty())
        token = AskCompositor(timeout);
    return PlausibleActivationToken(token) ? token : std::string();
}

} // namespace velkarn
