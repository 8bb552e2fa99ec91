/*
 * Runs keyboard arrival and removal on worker threads started by StartWorker, one at a time in
 * ticket order, and runs the keyboard's tray-icon requests on IconThread threads. ThreadSet owns
 * every such thread: Start reaps finished ones and JoinAll joins until none remain. A worker
 * compares the reported count with lastDeviceCount in DeviceState, refreshes or forgets what is
 * cached of the keyboard, tells the PresenceSink, waits for the tray and only then records the new
 * count. Stop sets m_stopping under the turn lock so queued workers wake and skip their work, and
 * Shutdown then joins them.
 */
#include "device/presence.h"

#include "app/localisation.h"
#include "device/commands.h"

#include <array>

namespace velkarn {

void ThreadSet::Start(std::function<void()> body) {
    std::lock_guard lock(m_mutex);
    // Finished threads are joined and dropped here, so the set only keeps threads that may still
    // be running.
    for (auto it = m_threads.begin(); it != m_threads.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = m_threads.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_threads.push_back({std::thread([body = std::move(body), done] {
                             body();
                             done->store(true);
                         }),
                         done});
}

void ThreadSet::JoinAll() {
    // A thread being joined may start another (a worker its message box).
    for (;;) {
        std::vector<Entry> threads;
        {
            std::lock_guard lock(m_mutex);
            // Swapped out under the lock and joined outside it, so a joined thread that calls
            // Start does not block on m_mutex; its new thread is picked up by the next round.
            threads.swap(m_threads);
        }
        if (threads.empty())
            return;
        for (auto& t : threads)
            t.thread.join();
    }
}

Presence::Presence(ReportLink& link, DeviceState& state, DefaultKeyMapHolder& defaultMap, Clock& clock)
    : m_link(link), m_state(state), m_defaultMap(defaultMap), m_clock(clock) {}

Presence::~Presence() {
    Shutdown();
}

void Presence::Stop() {
    {
        std::lock_guard lock(m_turnMutex);
        // Set under the turn lock so a worker that has just checked its wait predicate cannot miss
        // the notify below.
        m_stopping.store(true);
    }
    m_turnCv.notify_all();
}

void Presence::Shutdown() {
    Stop();
    m_threads.JoinAll();
}

void Presence::StartWorker(int32_t deviceCount) {
    std::lock_guard lock(m_turnMutex);
    if (m_stopping.load())
        return;
    // Tickets follow call order: counts 1, 0, 1 get tickets 0, 1, 2, and the removal (ticket 1)
    // runs only after the first arrival has raised m_serving to 1.
    const uint64_t ticket = m_nextTicket++;
    m_threads.Start([this, ticket, deviceCount] { RunInTurn(ticket, deviceCount); });
}

void Presence::RunInTurn(uint64_t ticket, int32_t deviceCount) {
    {
        std::unique_lock lock(m_turnMutex);
        m_turnCv.wait(lock, [&] { return m_serving == ticket || m_stopping.load(); });
    }
    if (!m_stopping.load())
        PresenceWorker(deviceCount);
    {
        std::lock_guard lock(m_turnMutex);
        // Raised even when stopping, so every later ticket is released as well.
        ++m_serving;
    }
    m_turnCv.notify_all();
}

void Presence::StartIconThread(uint16_t code) {
    if (m_stopping.load())
        return;
    m_threads.Start([this, code] { IconThread(code); });
}

void Presence::Arrival(PresenceSink& sink) {
    // A profile cached while the keyboard was away (or cached again by the
    // window after the removal cleared it) says nothing about this keyboard.
    m_state.activeProfile.store(-1);
    m_state.knownImage.Forget();
    KeyMapImage matrix{};
    if (ReadDefaultMatrix(matrix, m_link) == kDeviceSuccess) {
        m_defaultMap.Replace(matrix);
    } else if (!m_stopping.load()) {
        // The box waits for OK on a thread of its own: a removal that comes
        // while it is up must take effect at once, not queue behind it.
        m_threads.Start([&sink, text = Text("MAIN_DEFAULT_MATRIX_PROMPT")] { sink.ShowMessage(text); });
    }

    std::array<uint8_t, kStatusRecordSize> status{};
    if (ReadStatus(status, m_link) == kDeviceSuccess)
        m_state.macroCapacity.store(MacroCapacityOf(status));

    if (!m_stopping.load())
        sink.KeyboardArrived();
}

int32_t Presence::PresenceWorker(int32_t n) {
    PresenceSink* sink = m_sink.load();
    // A count equal to the last recorded one changes nothing; with no sink set nothing is done and
    // the count stays unrecorded.
    if (!sink || n == m_state.lastDeviceCount.load())
        return 0;
    if (n == 0) {
        m_state.activeProfile.store(-1);
        m_state.knownImage.Forget();
        sink->KeyboardRemoved();
        sink->HideMainWindow();
    } else {
        Arrival(*sink);
    }
    // Shut down during the reads: nothing of this keyboard is known.
    if (m_stopping.load())
        return 0;
    while (!sink->TrayReady()) {
        if (m_stopping.load())
            return 0;
        m_clock.SleepMs(kTrayPollMs);
    }
    const int32_t icon = n != 0 ? kIconKeyboardPresent : kIconNoKeyboard;
    m_state.presenceIcon.store(icon);
    sink->SetTrayIcon(false, icon);
    m_state.lastDeviceCount.store(n);
    // Only the first worker to reach this point decides; it posts OPEN only when a keyboard is
    // present.
    if (m_state.startupShowDecided.load() == 0) {
        if (n != 0)
            sink->PostOpen();
        m_state.startupShowDecided.store(1);
    }
    return 0;
}

void Presence::IconThread(uint16_t code) {
    PresenceSink* sink = m_sink.load();
    int32_t idle = 0;
    // On failure compare_exchange_weak writes the current value into idle, so idle is reset to 0
    // before each try; a value of 1 means another icon thread holds the flag.
    while (!m_state.iconBusy.compare_exchange_weak(idle, 1)) {
        idle = 0;
        m_clock.SleepMs(1);
    }
    if (sink) {
        // 0x1811 shows the alternate icon and 0x1810 restores the remembered presence icon through
        // SetTrayIcon with 0; any other code takes and releases the flag without touching the
        // tray.
        if (code == 0x1811)
            sink->SetTrayIcon(true, kIconAlternate);
        else if (code == 0x1810)
            sink->SetTrayIcon(false, 0);
    }
    m_clock.SleepMs(1);
    m_state.iconBusy.store(0);
}

} // namespace velkarn
