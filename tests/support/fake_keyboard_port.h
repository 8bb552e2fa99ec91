// A keyboard port with nothing behind it, for tests of the store and the
// windows that must not reach a keyboard: every transfer reports "no
// keyboard", the active profile and the G-key bank are whatever the test sets.
//
// Thread safety: test-thread only, except GKeyBank, which reads a plain
// number (or asks bankSource) the way the device state does.
#pragma once

#include "store/keyboard_port.h"

#include <functional>

namespace velkarn::test {

class FakeKeyboardPort final : public KeyboardPort {
public:
    int ReadStatus(std::span<uint8_t, kDeviceStatusSize>) override { return 0; }
    int ReadKeyMap(std::span<uint8_t, kKeyMapBankSize>, int) override { return 0; }
    int WriteKeyMap(std::span<const uint8_t, kKeyMapBankSize>, int) override { return 0; }
    int ReadMacroArea(std::span<uint8_t>) override { return 0; }
    int WriteMacroArea(std::span<const uint8_t>) override { return 0; }
    int BeginUpdate() override { return 0; }
    int EndUpdate() override { return 0; }
    int ReadLightingTable(std::span<uint8_t, kReportDataSize>, int, int) override { return 0; }
    int ActiveProfileCache() const override { return active; }
    void SetActiveProfileCache(int profile) override { active = profile; }
    int MacroCapacity() const override { return 0; }
    int GKeyBank() const override { return bankSource ? bankSource() : bank; }

    int active = 0;
    int bank = 0;
    std::function<int()> bankSource;
};

} // namespace velkarn::test
