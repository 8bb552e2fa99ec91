// The writes that change a profile's lighting record on the keyboard, for
// both places that change it: the lighting panel (LightingController) and
// velkarnctl's `lighting`. Both plan a change here and send it here, so the
// keyboard gets the same reports whichever of them the user drives.
//
// A write is bytes at an offset of the keyboard's lighting table, which
// holds the three profiles' records back to back (profile x 42 + field).
// The keyboard takes lighting at once, without Apply.
//
// Thread safety: planning is pure; SendLightingWrites blocks on the port
// like every command, on the thread that owns the port's store.
#pragma once

#include "store/device_records.h"
#include "store/keyboard_port.h"
#include "ui/logic/lighting_state.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velkarn {

struct LightingWrite {
    int offset = 0; // in the lighting table, not the record
    std::vector<uint8_t> bytes;
    bool operator==(const LightingWrite&) const = default;
};

// A write of field (LightingRecord::k*) in profile p's record.
LightingWrite LightingFieldWrite(int profile, size_t field, std::vector<uint8_t> bytes);

// One change of the controls both fronts offer, each as its control gives it.
struct LightingChange {
    std::optional<int> mode = std::nullopt;          // a mode code; one ModeWriteKnown refuses writes nothing
    std::optional<int> brightness = std::nullopt;    // slider position 0..4
    std::optional<int> speedPosition = std::nullopt; // slider position 0 (slowest) .. 4 (fastest)
    std::optional<uint8_t> direction = std::nullopt; // kDirectionReverse or kDirectionForward
    std::optional<uint32_t> colour1 = std::nullopt;  // Windows colour value; turns multicolour 1 off
    std::optional<int> reportRate = std::nullopt;    // 0..3, checked by the caller
};

// The writes that take profile p's lighting from `before` (the record as
// the keyboard holds it, decoded) to the change, in the order the keyboard
// must see them: colour 1 before the mode, since a mode that carries
// multicolour 1 must carry the "off" the colour just wrote. Brightness and
// speed equal to `before` write nothing: a slider reports the step it
// already shows, and the keyboard needs no write for it.
std::vector<LightingWrite> PlanLightingWrites(const LightingChange& change, const LightingState& before,
                                              int profile);

// Sends the writes as one group: BeginUpdate, one WriteLightingTable each,
// EndUpdate. Every write is tried even after one failed, as the keyboard
// keeps what it took. The first failing WriteLightingTable status, else 1;
// an empty list sends nothing and gives 1.
int32_t SendLightingWrites(std::span<const LightingWrite> writes, KeyboardPort& port);

} // namespace velkarn
