// velkarnctl on its own, when no copy of the program runs: it binds the
// service library itself and works on the profile store file in the user's
// data folder, as the window would. Key edits wait in that file for `apply`;
// a small marker beside it ("velkarnctl.pending") holds a digest of the
// file velkarnctl left, so an edit is known to wait only while the file is
// still the one velkarnctl wrote (the program rewrites it from the keyboard
// when it starts, which drops edits not applied).
//
// Thread safety: the host belongs to velkarnctl's main thread; the presence
// sink is called from the device link's threads and only signals.
#pragma once

#include "ctl/ctl_runner.h"
#include "device/presence.h"

#include <condition_variable>
#include <mutex>
#include <string>

namespace velkarn {

class DirectCtlHost final : public CtlHost {
public:
    DirectCtlHost();
    ~DirectCtlHost() override;

    // Binds the service library and waits for the keyboard's arrival to be
    // handled (default key map, macro memory). False, with `error` filled,
    // when the library cannot be used.
    bool Bind(std::string& error);

    ProfileStore& Store() override;
    ReportLink& Link() override;
    bool PrepareStore() override;
    bool Pending() override;
    std::string ChangesRefused() override { return {}; }
    bool KeysEdited() override;
    void EditsSent() override;
    void ProfileSwitched() override {}
    void LightingChanged() override {}
    std::string HandledBy() const override { return "velkarnctl"; }

private:
    class Sink;

    std::unique_ptr<Sink> m_sink;
    bool m_bound = false;
};

// The marker's path and the digest it compares (FNV-1a of the file's bytes,
// as 16 hexadecimal digits); empty digest when the file cannot be read.
std::string PendingMarkerPath();
std::string FileDigest(const std::string& path);

} // namespace velkarn
