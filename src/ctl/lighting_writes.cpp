/*
 * Turns lighting requests into byte writes on the keyboard's lighting table. A mode is found among
 * the codes the keyboard reports, by number or by its localised name. ModeWriteOf decides whether
 * a mode writes only its code or also the multicolour byte. PlanLightingWrites places each field
 * at the chosen profile's record, and WriteLightingFields sends the writes in order.
 */
#include "ctl/lighting_writes.h"

#include "app/localisation.h"
#include "ctl/ctl_names.h"
#include "device/commands.h"

#include <charconv>

namespace velkarn {

// Any code not listed here, zero included, gives kNone, and PlanLightingWrites then writes no mode
// at all.
ModeWrite ModeWriteOf(int code) {
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 7:
    case 8:
    case 9:
    case 13:
    case 14:
    case 15:
        return ModeWrite::kCodeAndMulticolour;
    case 4:
    case 6:
    case 10:
    case 11:
    case 12:
    case 16:
    case 17:
    case 18:
    case DeviceStatus::kUserModeCode:
        return ModeWrite::kCode;
    default:
        return ModeWrite::kNone;
    }
}

// Zero entries of the status's mode list are skipped, so zero is never offered or matched as a
// mode.
std::vector<int> ModeCodes(const DeviceStatus& status) {
    std::vector<int> codes;
    for (const uint8_t code : status.ModeList()) {
        if (code != 0)
            codes.push_back(code);
    }
    return codes;
}

std::optional<int> FindMode(const std::string& text, const std::vector<int>& codes) {
    int number = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The text counts as a number only if all of it parses: "7" matches code 7, while "7x" is
    // compared by name and matches only a mode named that way.
    const bool isNumber = ec == std::errc() && ptr == text.data() + text.size();
    for (const int code : codes) {
        if (isNumber ? code == number
                     : SameName(LoadModeText(std::to_string(code), GetLanguageIndex()), text))
            return code;
    }
    return std::nullopt;
}

std::vector<LightingWrite> PlanLightingWrites(const LightingSettings& settings, std::optional<int> modeCode,
                                              const LightingRecord& current, int profile) {
    // Each profile's record takes kSize bytes, so profile 2's fields start at 2 × kSize.
    const int base = profile * static_cast<int>(LightingRecord::kSize);
    auto at = [base](size_t field) { return base + static_cast<int>(field); };
    std::vector<LightingWrite> writes;
    // The colour buttons turn multicolour 1 off; a mode written after them
    // must carry that, not the value the keyboard had.
    uint8_t multicolour = current.bytes[LightingRecord::kColour1Multi];
    if (settings.colour) {
        const uint32_t rgb = *settings.colour;
        multicolour = 0;
        // Starting at the multicolour offset, the bytes are 0 and then red, green and blue:
        // 0x112233 writes {0, 0x11, 0x22, 0x33}.
        writes.push_back({at(LightingRecord::kColour1Multi),
                          {0, static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                           static_cast<uint8_t>(rgb)}});
    }
    if (modeCode) {
        const auto code = static_cast<uint8_t>(*modeCode);
        // A mode is planned after the colour write, so its multicolour byte is the 0 set above
        // whenever a colour was given.
        if (ModeWriteOf(*modeCode) == ModeWrite::kCodeAndMulticolour) {
            writes.push_back({at(LightingRecord::kMode), {code}});
            writes.push_back({at(LightingRecord::kColour1Multi), {multicolour}});
        } else if (ModeWriteOf(*modeCode) == ModeWrite::kCode) {
            writes.push_back({at(LightingRecord::kMode), {code}});
        }
    }
    if (settings.brightness)
        writes.push_back({at(LightingRecord::kBrightness), {static_cast<uint8_t>(*settings.brightness)}});
    if (settings.speed)
        writes.push_back(
            {at(LightingRecord::kSpeed), {static_cast<uint8_t>(StoredSpeedOf(*settings.speed))}});
    if (settings.left)
        writes.push_back(
            {at(LightingRecord::kDirection), {*settings.left ? kDirectionLeft : kDirectionRight}});
    return writes;
}

// Each write gets its own update bracket. Writing goes on after a failure, and the first failing
// code is the one returned.
int32_t WriteLightingFields(const std::vector<LightingWrite>& writes, ReportLink& link) {
    int32_t result = kDeviceSuccess;
    for (const LightingWrite& w : writes) {
        BeginUpdate(link);
        const int32_t written = WriteLightingTable(w.bytes, static_cast<int>(w.bytes.size()), w.offset, link);
        EndUpdate(link);
        if (written != kDeviceSuccess && result == kDeviceSuccess)
            result = written;
    }
    return result;
}

} // namespace velkarn
