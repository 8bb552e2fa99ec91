// An in-memory keyboard behind the store's keyboard port: it logs every
// command, answers from its own status, banks, lighting and macro area, and
// fails on demand (no keyboard, or -2 for every command of one name).
//
// Test-thread only.
#pragma once

#include "model/macro.h"
#include "store/keyboard_port.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace velkarn::test {

// One command the fake keyboard received.
struct FakeCommand {
    std::string name; // "ReadStatus", "WriteKeyMap", ...
    int bank = -1;    // the bank; for WriteStatus the active profile written
    size_t bytes = 0;
};

class FakeKeyboard : public KeyboardPort {
public:
    FakeKeyboard();

    int ReadStatus(std::span<uint8_t, kDeviceStatusSize> status) override;
    int WriteStatus(std::span<const uint8_t, kDeviceStatusSize> status) override;
    int ReadKeyMap(std::span<uint8_t, kKeyMapBankSize> map, int bank) override;
    int WriteKeyMap(std::span<const uint8_t, kKeyMapBankSize> map, int bank) override;
    int ReadMacroArea(std::span<uint8_t> bytes) override;
    int WriteMacroArea(std::span<const uint8_t> bytes) override;
    // Logged as WriteKeyMap and WriteMacroArea with the bytes of the chunks sent.
    int WriteKeyMapChunks(std::span<const uint8_t, kKeyMapBankSize> map, int bank,
                          const ChunkMask& send) override;
    int WriteMacroAreaChunks(std::span<const uint8_t> bytes, const ChunkMask& send) override;
    int BeginUpdate() override;
    int EndUpdate() override;
    int ReadLightingTable(std::span<uint8_t, kReportDataSize> out, int n, int offset) override;
    int WriteLightingTable(std::span<const uint8_t> bytes, int n, int offset) override;
    int WriteKeyColours(std::span<const uint8_t> bytes, int n, int position) override;

    int ActiveProfileCache() const override { return cache; }
    void SetActiveProfileCache(int profile) override { cache = profile; }
    int MacroCapacity() const override { return MacroCapacityOf(status); }
    // The capacity always follows the status record here.
    void SetMacroCapacity(int) override {}
    int GKeyBank() const override { return bankSource ? bankSource() : bank; }
    // Knows nothing: every download writes everything.
    const KnownKeyboardImage& KnownImage() const override { return m_known; }

    std::vector<std::string> Names() const;
    void SetActiveProfile(int profile) { status[kStatusActiveProfile] = static_cast<uint8_t>(profile); }

    bool present = true;
    std::string failCommand; // every command of this name answers -2
    int cache = -1;
    int bank = 0;
    std::function<int()> bankSource; // set: the bank comes from elsewhere
    std::array<uint8_t, kDeviceStatusSize> status{};
    std::array<std::array<uint8_t, kKeyMapBankSize>, 3> banks{};
    std::array<uint8_t, 126> lighting{};
    std::vector<uint8_t> macroArea;
    std::vector<uint8_t> lastMacroWrite;
    std::vector<FakeCommand> log;

private:
    int Answer(const std::string& name, int bank, size_t bytes);

    KnownKeyboardImage m_known;
};

// A keyboard that never answers (every command reports "no keyboard"), with
// profile 1 cached as the active one, for window and dialog tests that must
// not reach a keyboard.
class NoKeyboard : public FakeKeyboard {
public:
    NoKeyboard() {
        present = false;
        cache = 0;
    }
};

} // namespace velkarn::test
