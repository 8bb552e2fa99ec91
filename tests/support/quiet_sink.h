// A presence sink that takes every call and does nothing: for benchmarks and
// tests that bind the device link but watch only the wire.
//
// Thread safety: any thread (it has no state).
#pragma once

#include "device/presence.h"

namespace velkarn::test {

class QuietSink : public PresenceSink {
public:
    void KeyboardRemoved() override {}
    void HideMainWindow() override {}
    void KeyboardArrived() override {}
    void PostOpen() override {}
    bool TrayReady() override { return true; }
    void SetTrayIcon(bool, int32_t) override {}
    void ShowMessage(const std::string&) override {}
    void BankToggled(int) override {}
    void StartLightingRefresh() override {}
};

} // namespace velkarn::test
