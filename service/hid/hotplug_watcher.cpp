/*
 * Runs one watcher thread that blocks in poll on an eventfd and, when device events are in use, on
 * the monitor's descriptor as well, and calls the check callback after a wake, a device event or a
 * poll timeout. Start sets up the eventfd, the monitor and the thread. Stop raises the stop flag,
 * wakes the thread through the eventfd, joins it and only then frees the descriptors and the
 * callback, so no check runs after Stop returns.
 */
#include "hotplug_watcher.h"

#include "library_thread.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace pylonet_hid {

HotplugWatcher::~HotplugWatcher() {
    Stop();
}

bool HotplugWatcher::Start(std::function<void()> check, bool useDeviceEvents) {
    if (m_thread.joinable())
        return true;
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        return false;
    m_check = std::move(check);
    m_events = useDeviceEvents ? DeviceEvents::Open() : nullptr;
    // A monitor that failed to open falls back to polling, which also gives Run its shorter
    // timeout.
    m_polling = m_events == nullptr;
    m_stop = false;
    m_thread = StartLibraryThread([this] { Run(); });
    return true;
}

void HotplugWatcher::Stop() {
    if (!m_thread.joinable())
        return;
    m_stop = true;
    // Without this wake the thread would sleep out its whole poll timeout before it saw the stop
    // flag.
    RequestRescan();
    m_thread.join();
    ::close(m_wakeFd);
    m_wakeFd = -1;
    m_events.reset();
    m_check = nullptr;
}

void HotplugWatcher::RequestRescan() {
    const uint64_t one = 1;
    if (m_wakeFd >= 0) {
        // A full counter (EAGAIN) already means "wake up"; nothing is lost.
        [[maybe_unused]] ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    }
}

void HotplugWatcher::Run() {
    const int timeout = static_cast<int>((m_polling ? kPollInterval : kSafetyInterval).count());
    while (!m_stop) {
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {m_events ? m_events->Fd() : -1, POLLIN, 0}};
        int ready = ::poll(fds, m_events ? 2 : 1, timeout);
        if (ready < 0 && errno != EINTR)
            break;
        if (m_stop)
            break;
        // A timeout counts as a change, so a monitor that never fires still leads to a check every
        // interval.
        bool changed = ready == 0; // a poll tick
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            uint64_t count = 0;
            [[maybe_unused]] ssize_t n = ::read(m_wakeFd, &count, sizeof count);
            changed = true;
        }
        if (ready > 0 && m_events && (fds[1].revents & POLLIN))
            changed = m_events->Drain() || changed;
        if (changed)
            m_check();
    }
}

} // namespace pylonet_hid
