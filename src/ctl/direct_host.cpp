#include "ctl/direct_host.h"

#include "device/service_library.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "store/profile_file.h"

#include <chrono>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace velkarn {
namespace {

constexpr const char* kPendingMarker = "velkarnctl.pending";
// The arrival reads the default key map and the status record: a few
// reports, each answered within a second or given up after three.
constexpr auto kArrivalWait = std::chrono::seconds(15);

} // namespace

// What the device link reports: velkarnctl has no window, so it only waits
// for the first arrival to have been handled.
class DirectCtlHost::Sink final : public PresenceSink {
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

DirectCtlHost::DirectCtlHost() : m_sink(std::make_unique<Sink>()) {}

DirectCtlHost::~DirectCtlHost() {
    if (m_bound)
        TheServiceLibrary().Shutdown();
}

bool DirectCtlHost::Bind(std::string& error) {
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
    if (TheServiceLibrary().GetDeviceCount() > 0 && !m_sink->WaitForArrival()) {
        error = "the keyboard did not answer";
        return false;
    }
    return true;
}

ProfileStore& DirectCtlHost::Store() {
    return GlobalProfileStore();
}

ReportLink& DirectCtlHost::Link() {
    return DefaultLink();
}

bool DirectCtlHost::PrepareStore() {
    ProfileStore& store = Store();
    if (Pending())
        return LoadProfileFile(store, ProfileStoreFilePath(0));
    ReloadFromKeyboard(store, true);
    // Without an answer from the keyboard the reload leaves a default block.
    return store.GetActiveProfile() >= 0;
}

bool DirectCtlHost::Pending() {
    std::vector<uint8_t> marker;
    if (ReadFileBytes(PendingMarkerPath(), marker) != FileReadStatus::kOk)
        return false;
    const std::string digest = FileDigest(ProfileStoreFilePath(0));
    return !digest.empty() && std::string(marker.begin(), marker.end()) == digest;
}

bool DirectCtlHost::KeysEdited() {
    if (!SaveProfileStoreFile(Store(), true))
        return false;
    const std::string digest = FileDigest(ProfileStoreFilePath(0));
    return !digest.empty() && WriteFileAtomically(PendingMarkerPath(), std::string_view(digest));
}

void DirectCtlHost::EditsSent() {
    ::unlink(PendingMarkerPath().c_str());
}

std::string PendingMarkerPath() {
    return JoinPath(DataFolder(), kPendingMarker);
}

std::string FileDigest(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (ReadFileBytes(path, bytes) != FileReadStatus::kOk)
        return {};
    const uint64_t hash = Fnv1a(bytes);
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

} // namespace velkarn
