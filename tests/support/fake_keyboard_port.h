// A keyboard port for window tests that keeps the keyboard's status record,
// lighting table and key colour table in memory and logs every command with
// the bytes it carried, as they would go on the wire. A command name in
// `failing` answers -2 (no reply) and changes nothing; one in `late` is
// carried out but answers -2 too, as a reply that came after the wait.
//
// Test-thread only.
#pragma once

#include "store/keyboard_port.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

namespace velkarn::test {

struct PortCall {
    std::string name; // "BeginUpdate", "WriteLightingTable", ...
    int n = 0;
    int offset = 0; // byte offset (lighting), LED position (key colours)
    std::vector<uint8_t> bytes;
};

class FakeKeyboardPort final : public KeyboardPort {
public:
    // Profile 0 is active, and the list from byte 12 holds codes 1..18 in order (status[12] is 1,
    // status[29] is 18) followed by 20 at status[30].
    FakeKeyboardPort() {
        status[kStatusActiveProfile] = 0;
        for (int code = 1; code <= 18; ++code)
            status[11 + static_cast<size_t>(code)] = static_cast<uint8_t>(code);
        status[12 + 18] = 20;
    }

    void SetModes(std::initializer_list<uint8_t> modes) {
        // The 32 bytes from 12 are cleared first, so a shorter list leaves none of the default
        // codes behind.
        std::fill_n(status.begin() + 12, 32, uint8_t{0});
        std::copy(modes.begin(), modes.end(), status.begin() + 12);
    }

    int ReadStatus(std::span<uint8_t, kDeviceStatusSize> out) override {
        // Every call is logged first. A name in failing answers -2 and leaves status untouched.
        if (!Log("ReadStatus", 44, 0, {}))
            return -2;
        std::copy(status.begin(), status.end(), out.begin());
        return 1;
    }
    int WriteStatus(std::span<const uint8_t, kDeviceStatusSize> in) override {
        if (!Log("WriteStatus", 44, 0, {in.begin(), in.end()}))
            return -2;
        std::copy(in.begin(), in.end(), status.begin());
        // With a late name, the status has already changed, yet the reply is still -2.
        return late.count("WriteStatus") ? -2 : 1;
    }
    // Key-map and macro commands answer 0 without logging, so they never appear in calls.
    int ReadKeyMap(std::span<uint8_t, kKeyMapBankSize>, int) override { return 0; }
    int WriteKeyMap(std::span<const uint8_t, kKeyMapBankSize>, int) override { return 0; }
    int ReadMacroArea(std::span<uint8_t>) override { return 0; }
    int WriteMacroArea(std::span<const uint8_t>) override { return 0; }
    int WriteKeyMapChunks(std::span<const uint8_t, kKeyMapBankSize>, int, const ChunkMask&) override {
        return 0;
    }
    int WriteMacroAreaChunks(std::span<const uint8_t>, const ChunkMask&) override { return 0; }
    int BeginUpdate() override { return Log("BeginUpdate", 0, 0, {}) ? 1 : -2; }
    int EndUpdate() override { return Log("EndUpdate", 0, 0, {}) ? 1 : -2; }
    int ReadLightingTable(std::span<uint8_t, kReportDataSize> out, int n, int offset) override {
        if (!Log("ReadLightingTable", n, offset, {}))
            return -2;
        std::fill(out.begin(), out.end(), uint8_t{0});
        for (int i = 0; i < n && offset + i < static_cast<int>(lighting.size()); ++i)
            out[static_cast<size_t>(i)] = lighting[static_cast<size_t>(offset + i)];
        return 1;
    }
    int WriteLightingTable(std::span<const uint8_t> bytes, int n, int offset) override {
        // Only the first n bytes are logged, so bytes must hold at least n.
        if (!Log("WriteLightingTable", n, offset, {bytes.begin(), bytes.begin() + n}))
            return -2;
        for (int i = 0; i < n && offset + i < static_cast<int>(lighting.size()); ++i)
            lighting[static_cast<size_t>(offset + i)] = bytes[static_cast<size_t>(i)];
        return late.count("WriteLightingTable") ? -2 : 1;
    }
    int WriteKeyColours(std::span<const uint8_t> bytes, int n, int position) override {
        if (!Log("WriteKeyColours", n, position, {bytes.begin(), bytes.begin() + n}))
            return -2;
        // position counts three-byte LEDs, so position 2 with n 6 fills colours[6..11]. Writes
        // stop at the end of the table.
        for (int i = 0; i < n && position * 3 + i < static_cast<int>(colours.size()); ++i)
            colours[static_cast<size_t>(position * 3 + i)] = bytes[static_cast<size_t>(i)];
        return 1;
    }
    int ActiveProfileCache() const override { return cache; }
    void SetActiveProfileCache(int profile) override { cache = profile; }
    // The macro capacity and the G-key bank are fixed at 0.
    int MacroCapacity() const override { return 0; }
    void SetMacroCapacity(int) override {}
    int GKeyBank() const override { return 0; }
    const KnownKeyboardImage& KnownImage() const override { return m_known; }

    // The calls of one name, in order.
    std::vector<PortCall> Calls(const std::string& name) const {
        std::vector<PortCall> found;
        for (const PortCall& call : calls)
            if (call.name == name)
                found.push_back(call);
        return found;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const PortCall& call : calls)
            names.push_back(call.name);
        return names;
    }
    // Only the log is emptied; status, lighting and colours keep their values, so a test can watch
    // just the commands issued after its setup.
    void Clear() { calls.clear(); }

    std::array<uint8_t, kDeviceStatusSize> status{};
    std::array<uint8_t, 126> lighting{};
    std::array<uint8_t, 378> colours{};
    std::set<std::string> failing;
    std::set<std::string> late;
    std::vector<PortCall> calls;
    int cache = -1;

private:
    KnownKeyboardImage m_known;

    // Failing calls are recorded too, so a test sees retries. The result is false only for names
    // in failing.
    bool Log(const std::string& name, int n, int offset, std::vector<uint8_t> bytes) {
        calls.push_back({name, n, offset, std::move(bytes)});
        return failing.count(name) == 0;
    }
};

} // namespace velkarn::test
