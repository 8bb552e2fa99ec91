// The lighting bytes velkarnctl writes: the same fields, at the same offsets
// of a profile's lighting record, that the window's lighting panel writes
// for its mode box, sliders, direction images and colour buttons. Each field
// goes as BeginUpdate, one WriteLightingTable at profile x 42 + field offset,
// EndUpdate; the keyboard takes lighting at once, without Apply.
//
// Kept apart from the panel while the panel is being rebuilt; both follow one
// field table (store/device_records.h) and should share one helper.
//
// Thread safety: pure planning functions; WriteLightingFields blocks on the
// link like every command.
#pragma once

#include "ctl/ctl_request.h"
#include "device/transaction.h"
#include "store/device_records.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velkarn {

// One field write: bytes at an offset of the lighting table.
struct LightingWrite {
    int offset = 0;
    std::vector<uint8_t> bytes;
    bool operator==(const LightingWrite&) const = default;
};

// Mode codes the panel writes, and whether it also writes multicolour 1 with
// the code. 0 for codes the panel writes nothing for.
enum class ModeWrite { kNone, kCode, kCodeAndMulticolour };
ModeWrite ModeWriteOf(int code);

// The codes of a status record's mode list, in order, zeros skipped.
std::vector<int> ModeCodes(const DeviceStatus& status);

// The code a mode argument names: a decimal code or a mode name (the
// language file's [MODE] texts), in the keyboard's list. nullopt otherwise.
std::optional<int> FindMode(const std::string& text, const std::vector<int>& codes);

// The writes for settings on profile p, given the record the keyboard holds.
// The caller has checked the mode (FindMode, ModeWriteOf).
std::vector<LightingWrite> PlanLightingWrites(const LightingSettings& settings, std::optional<int> modeCode,
                                              const LightingRecord& current, int profile);

// Sends the writes; the first failing status, else 1.
int32_t WriteLightingFields(const std::vector<LightingWrite>& writes, ReportLink& link);

// Speed as the window's slider shows it (0 slowest .. 4) and as the record
// stores it (4 - position).
constexpr int StoredSpeedOf(int sliderPosition) {
    return 4 - sliderPosition;
}

// Direction byte: 255 left (up, spread), 0 right (down, converge).
constexpr uint8_t kDirectionLeft = 255;
constexpr uint8_t kDirectionRight = 0;

} // namespace velkarn
