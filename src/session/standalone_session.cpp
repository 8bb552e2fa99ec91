#include "session/standalone_session.h"

#include "device/presence.h"
#include "device/service_library.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace velkarn {
namespace {

// The arrival reads the default key map and the status record: a few
// reports, each answered within a second or given up after three.
constexpr auto kArrivalWait = std::chrono::seconds(15);

} // namespace

// What the device link reports: without a window there is nothing to show,
// so the sink only waits for the first arrival to have been handled.
class StandaloneSession::Sink final : public PresenceSink {
public:
    void KeyboardRemoved() override {}
    void HideMainWindow() override {}
    void KeyboardArrived() override {
        std::lock_guard lock(m_mutex);
        m_arrived = true;
        m_cv.notify_all();
    }
    void PostOpen() override {}
    bool TrayReady() override { return true; }
    void SetTrayIcon(bool, int32_t) override {}
    void ShowMessage(const std::string& text) override {
        std::fprintf(stderr, "velkarnctl: %s\n", text.c_str());
    }
    void BankToggled(int) override {}
    void StartLightingRefresh() override {}

    bool WaitForArrival() {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, kArrivalWait, [this] { return m_arrived; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_arrived = false;
};

StandaloneSession::StandaloneSession()
    : m_sink(std::make_unique<Sink>()),
      m_session(std::make_unique<Session>(
          GlobalProfileStore(), DefaultLink(),
          SessionOptions{{}, {}, [] { return TheServiceLibrary().GetDeviceCount(); }})) {}

StandaloneSession::~StandaloneSession() {
    // The session's last groups run before the library goes.
    m_session->Stop();
    if (m_bound)
        TheServiceLibrary().Shutdown();
}

bool StandaloneSession::Bind(std::string& error, Prompts& prompts) {
    BindHooks hooks = SystemBindHooks();
    bool failed = false;
    // A library that cannot be used is an error of this command, not the
    // silent end the program makes of it.
    hooks.exit = [&failed](int) { failed = true; };
    if (!TheServiceLibrary().Bind(*m_sink, hooks) || failed) {
        error = "the keyboard service library " + ServiceLibraryFile() + " cannot be used";
        return false;
    }
    m_bound = true;
    if (TheServiceLibrary().GetDeviceCount() > 0) {
        if (!m_sink->WaitForArrival()) {
            error = "the keyboard did not answer";
            return false;
        }
        m_session->Load(&prompts);
    }
    return true;
}

} // namespace velkarn
