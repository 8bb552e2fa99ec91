#include "skin/shortcuts_inhibitor.h"

#include "keyboard-shortcuts-inhibit-unstable-v1-client-protocol.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstring>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

namespace velkarn {
namespace {

// The compositor's inhibit manager, bound once per process. Its objects live
// on an event queue of our own: Qt dispatches its queue on its own schedule and
// knows nothing of these objects, and ours is only ever read here.
struct InhibitManager {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    zwp_keyboard_shortcuts_inhibit_manager_v1* manager = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t /*version*/) {
    auto* found = static_cast<InhibitManager*>(data);
    if (found->manager ||
        std::strcmp(interface, zwp_keyboard_shortcuts_inhibit_manager_v1_interface.name) != 0)
        return;
    found->manager = static_cast<zwp_keyboard_shortcuts_inhibit_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_keyboard_shortcuts_inhibit_manager_v1_interface, 1));
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

QPlatformNativeInterface* WaylandNative() {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return nullptr;
    return QGuiApplication::platformNativeInterface();
}

InhibitManager Bind() {
    InhibitManager bound;
    QPlatformNativeInterface* native = WaylandNative();
    if (!native)
        return bound;
    bound.display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    if (!bound.display)
        return bound;
    bound.queue = wl_display_create_queue(bound.display);
    // The registry is asked through a wrapper so that its announcements come
    // to our queue, not to Qt's.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(bound.display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), bound.queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    InhibitManager found = bound;
    wl_registry_add_listener(registry, &kRegistryListener, &found);
    wl_display_roundtrip_queue(bound.display, bound.queue);
    wl_registry_destroy(registry);
    return found;
}

InhibitManager& Manager() {
    static InhibitManager manager = Bind();
    return manager;
}

} // namespace

struct ShortcutsInhibitor::Request {
    zwp_keyboard_shortcuts_inhibitor_v1* inhibitor = nullptr;
    wl_surface* surface = nullptr;
};

ShortcutsInhibitor::ShortcutsInhibitor() : m_request(std::make_unique<Request>()) {}

ShortcutsInhibitor::~ShortcutsInhibitor() {
    Release();
}

bool ShortcutsInhibitor::Offered() {
    return Manager().manager != nullptr;
}

bool ShortcutsInhibitor::Inhibit(QWindow* window) {
    const InhibitManager& manager = Manager();
    QPlatformNativeInterface* native = WaylandNative();
    if (!manager.manager || !native || !window)
        return false;
    auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window));
    auto* seat = static_cast<wl_seat*>(native->nativeResourceForIntegration("wl_seat"));
    if (!surface || !seat)
        return false;
    if (m_request->inhibitor && m_request->surface == surface)
        return true;
    // A window shown again has a new surface; a second request for one
    // surface would be a protocol error that ends the connection.
    Release();
    m_request->inhibitor =
        zwp_keyboard_shortcuts_inhibit_manager_v1_inhibit_shortcuts(manager.manager, surface, seat);
    m_request->surface = surface;
    wl_display_flush(manager.display);
    return true;
}

void ShortcutsInhibitor::Release() {
    if (!m_request->inhibitor)
        return;
    const InhibitManager& manager = Manager();
    zwp_keyboard_shortcuts_inhibitor_v1_destroy(m_request->inhibitor);
    m_request->inhibitor = nullptr;
    m_request->surface = nullptr;
    wl_display_flush(manager.display);
    // The active and inactive notices nobody listens to: dropped, so that
    // the queue does not grow over a long session.
    wl_display_dispatch_queue_pending(manager.display, manager.queue);
}

bool ShortcutsInhibitor::Held() const {
    return m_request->inhibitor != nullptr;
}

} // namespace velkarn
