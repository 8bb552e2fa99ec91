#include "ui/main/window_system.h"

#include "skin/window_message.h"
#include "ui/logic/main_messages.h"
#include "ui/main/trace.h"
#include "ui/main/ui_call_bridge.h"
#include "ui/main/velkarn_dlg.h"

#include <string>
#include <utility>

namespace velkarn {

void MainWindowSystem::CreateEvents() {
    if (!eventsMade.valid())
        eventsMade = std::async(std::launch::async, [this] {
            events.CreateAll();
            Trace("named events made");
        });
}

void MainWindowSystem::CloseEvents() {
    if (eventsMade.valid())
        eventsMade.get();
    events.CloseAll();
}

void MainWindowSystem::StartServer(UiCallBridge& ui, CVelkarnDlg* window) {
    // The socket's thread only queues work for the UI thread through the
    // process-lifetime bridge, so it never reaches a window that is gone.
    // A second start's "open" carries the desktop's activation token, the
    // permission to take the focus; it reaches the window before the "open".
    InstancePayload token{kMsgOpen, [&ui, window](std::string payload) {
                              if (!ui.IsShutDown())
                                  ui.Post([window, payload] { window->TakeActivationToken(payload); });
                          }};
    server.Start(
        [&ui, window](uint32_t message, uint32_t wParam, uint32_t lParam) {
            return DeliverFromOutside(ui, window, message, wParam, static_cast<intptr_t>(lParam));
        },
        {}, std::move(token));
}

void MainWindowSystem::RunExit() {
    exit.Run();
    for (const std::string& step : exit.Completed())
        Trace("exit step " + step);
}

uint32_t DeliverFromOutside(UiCallBridge& ui, CVelkarnDlg* window, uint32_t message, uintptr_t wParam,
                            intptr_t lParam) {
    if (!AcceptedFromOutside(message, static_cast<uint32_t>(wParam))) {
        Trace("outside message " + Hex(message) + " refused");
        return 0;
    }
    if (ui.IsShutDown())
        return 0;
    ui.Post([window, message, wParam, lParam] { SendWindowMessage(window, message, wParam, lParam); });
    return 1;
}

} // namespace velkarn
