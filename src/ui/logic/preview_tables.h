// The tables the lighting preview walks: where every key sits on the drawn
// keyboard, the orders the spiral and sparkle effects visit keys in, the
// rings around the O key, the colour wheel and the intensity curves.
//
// Colours are Windows colour values (0x00BBGGRR), like the lighting record.
#pragma once

#include <array>
#include <cstdint>

namespace velkarn::preview {

constexpr int kRows = 6;
constexpr int kColumns = 23;
constexpr int kKeyCount = 104;
constexpr int kWheelSize = 192;
constexpr int kNoLed = 126; // also the size of the per-key buffers

// Control id of the key in each cell, 0 where there is none. Wide keys fill
// two cells.
extern const std::array<std::array<int, kColumns>, kRows> kLayoutMatrix;

struct SpiralKey {
    int controlId;
    int led;
};
// From the outside of the keyboard inwards.
extern const std::array<SpiralKey, kKeyCount> kSpiralOrder;
// Positions in kSpiralOrder.
extern const std::array<uint8_t, kKeyCount> kSparkleOrder;

// Keys (control ids) of the twelve rings around the O key; 0 ends a ring.
constexpr int kRingCount = 12;
extern const std::array<std::array<int, 12>, kRingCount> kRingTable;

extern const std::array<uint32_t, kWheelSize> kColourWheel;
extern const std::array<uint8_t, 96> kBreathCurve;
extern const std::array<uint8_t, 128> kPulseCurve;
extern const std::array<uint8_t, 128> kSlowCurve;

// The LED index of a key button, kNoLed for one without.
int LedOf(int controlId);

} // namespace velkarn::preview
