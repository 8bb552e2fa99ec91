// The lighting panel's working state: the selected profile's lighting record
// decoded into the values the controls show and edit. The preview reads the
// mode code, direction, multicolour 1 and colour 1 from it at every tick.
//
// Colours are Windows colour values (red | green << 8 | blue << 16).
// Plain data; UI thread.
#pragma once

#include "store/device_records.h"

#include <cstdint>

namespace velkarn {

struct LightingState {
    int mode = 0;           // record byte 0
    int brightness = 0;     // byte 1, 0..4
    int speed = 0;          // byte 2, 0..4
    uint8_t direction = 0;  // byte 3: 255 left / up / spread, 0 right / down / converge
    bool multicolour1 = false; // byte 4
    uint32_t colour1 = 0;      // bytes 5..7
    int reportRate = 0;        // byte 15, 0..3
    int option = 0;            // byte 17, 0..3
    bool mode7Option = false;  // byte 18
    int trigger = 0;           // byte 19: 0 single key, 1 grid
    uint32_t colour2 = 0;      // bytes 25..27
    bool multicolour2 = false; // byte 28
    uint32_t colour3 = 0;      // bytes 30..32
    bool multicolour3 = false; // byte 33

    bool operator==(const LightingState&) const = default;
};

// Decodes a record into state. The mode-7 option is taken only while the
// record's mode is 7, and it and the trigger only from the values 0 and 1;
// anything else leaves what state held.
void DecodeLighting(const LightingRecord& record, LightingState& state);

} // namespace velkarn
