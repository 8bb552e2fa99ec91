// What the main window holds of the operating system, and how a message
// from another program reaches the window.
//
// Thread safety: MainWindowSystem belongs to the UI thread (its members
// run their own threads, see their headers); DeliverFromOutside is called
// on the instance socket's thread.
#pragma once

#include "app/exit_sequence.h"
#include "platform/clock_change_watch.h"
#include "platform/instance_socket.h"
#include "platform/named_events.h"
#include "platform/single_instance.h"

#include <cstdint>
#include <future>

namespace velkarn {

class CVelkarnDlg;
class UiCallBridge;

// What the window holds of the operating system: the single-instance lock,
// the instance socket and the named events.
struct MainWindowSystem {
    SingleInstanceLock lock;
    InstanceServer server;
    NamedEvents events;
    ClockChangeWatch clockWatch;
    ExitSequence exit;
    // Making the named events is a file in /dev/shm and a mapping for each
    // of them, some 20 ms: they are made on a thread of their own beside the
    // window's start (nothing in this process signals them). Declared after
    // events, so they are made before they go.
    std::future<void> eventsMade;

    // Listens on the instance socket (the marker a second copy looks for)
    // and hands what it receives to window through ui.
    void StartServer(UiCallBridge& ui, CVelkarnDlg* window);
    // Starts making the named events; CloseEvents waits for that, then
    // closes them.
    void CreateEvents();
    void CloseEvents();
    // Runs the exit steps and names each in the trace.
    void RunExit();
};

// A message from another program: only the ones meant for any sender, queued
// for the UI thread and answered at once. Reaches the window only through
// the process-lifetime bridge, which drops work once the window has ended.
uint32_t DeliverFromOutside(UiCallBridge& ui, CVelkarnDlg* window, uint32_t message, uintptr_t wParam,
                            intptr_t lParam);

} // namespace velkarn
