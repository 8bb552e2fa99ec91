/*
 * Turns one panel change into writes at offsets in the keyboard's lighting table and sends them as
 * one bracketed update. Planning compares against the state before the change, so slider moves
 * onto the stored value write nothing.
 */
#include "ui/logic/lighting_writes.h"

#include "ui/logic/lighting_rules.h"

namespace velkarn {

LightingWrite LightingFieldWrite(int profile, size_t field, std::vector<uint8_t> bytes) {
    // Records sit back to back: profile p's field f is at p times the record size plus f.
    return {profile * static_cast<int>(LightingRecord::kSize) + static_cast<int>(field), std::move(bytes)};
}

std::vector<LightingWrite> PlanLightingWrites(const LightingChange& change, const LightingState& before,
                                              int profile) {
    using R = LightingRecord;
    auto field = [profile](size_t at, std::vector<uint8_t> bytes) {
        return LightingFieldWrite(profile, at, std::move(bytes));
    };
    std::vector<LightingWrite> writes;
    // Kept local so a colour chosen in the same change makes the mode write below send multicolour
    // 0.
    bool multicolour1 = before.multicolour1;
    if (change.colour1) {
        const uint32_t c = *change.colour1;
        multicolour1 = false;
        writes.push_back(field(R::kColour1Multi, {0}));
        writes.push_back(field(R::kColour1, {RedOf(c), GreenOf(c), BlueOf(c)}));
    }
    // An unknown code such as 19 writes no mode byte at all.
    if (change.mode && ModeWriteKnown(*change.mode)) {
        writes.push_back(field(R::kMode, {static_cast<uint8_t>(*change.mode)}));
        // The keyboard reads multicolour 1 again with these modes; it gets
        // 0 or 1, whatever else the byte held.
        if (ModeWriteCarriesMulticolour(*change.mode))
            writes.push_back(field(R::kColour1Multi, {static_cast<uint8_t>(multicolour1 ? 1 : 0)}));
    }
    if (change.brightness) {
        // Comparing the converted value means moving onto the step already stored sends nothing.
        const int value = BrightnessFromPosition(*change.brightness);
        if (value != before.brightness)
            writes.push_back(field(R::kBrightness, {static_cast<uint8_t>(value)}));
    }
    if (change.speedPosition) {
        const int value = SpeedFromPosition(*change.speedPosition);
        if (value != before.speed)
            writes.push_back(field(R::kSpeed, {static_cast<uint8_t>(value)}));
    }
    // Direction and report rate are written whenever present, even unchanged.
    if (change.direction)
        writes.push_back(field(R::kDirection, {*change.direction}));
    if (change.reportRate)
        writes.push_back(field(R::kReportRate, {static_cast<uint8_t>(*change.reportRate)}));
    return writes;
}

int32_t SendLightingWrites(std::span<const LightingWrite> writes, KeyboardPort& port) {
    // With nothing to send, BeginUpdate and EndUpdate are skipped too.
    if (writes.empty())
        return kDeviceSuccess;
    int32_t result = kDeviceSuccess;
    port.BeginUpdate();
    for (const LightingWrite& w : writes) {
        const int32_t status = port.WriteLightingTable(w.bytes, static_cast<int>(w.bytes.size()), w.offset);
        // Later writes still go out after a failure; only the first failing status is kept.
        if (status != kDeviceSuccess && result == kDeviceSuccess)
            result = status;
    }
    port.EndUpdate();
    return result;
}

} // namespace velkarn
