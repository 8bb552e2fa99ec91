/*
 * Copies a lighting record's bytes into the working state field by field, colours through the
 * record's Colour helper.
 */
#include "ui/logic/lighting_state.h"

namespace velkarn {

void DecodeLighting(const LightingRecord& record, LightingState& state) {
    using R = LightingRecord;
    const auto& b = record.bytes;
    // Mode, brightness, speed and direction are taken raw with no range check; a stored brightness
    // of 9 reaches the state as 9.
    state.mode = b[R::kMode];
    state.brightness = b[R::kBrightness];
    state.speed = b[R::kSpeed];
    state.direction = b[R::kDirection];
    // Any non-zero byte counts as on, not only 1.
    state.multicolour1 = b[R::kColour1Multi] != 0;
    state.colour1 = record.Colour(R::kColour1);
    state.reportRate = record.ReportRate();
    state.option = b[R::kEffectOption];
    if (state.mode == 7 && b[R::kMode7Option] <= 1)
        state.mode7Option = b[R::kMode7Option] == 1;
    if (b[R::kTrigger] <= 1)
        state.trigger = b[R::kTrigger];
    state.colour2 = record.Colour(R::kColour2);
    state.multicolour2 = b[R::kColour2Multi] != 0;
    state.colour3 = record.Colour(R::kColour3);
    state.multicolour3 = b[R::kColour3Multi] != 0;
}

} // namespace velkarn
