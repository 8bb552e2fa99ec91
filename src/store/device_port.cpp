/*
 * Forwards each keyboard command to the free function of the same name over the report link, and
 * keeps the device state's known image in step with key-map and macro-area traffic by passing
 * those results through Track. Status, lighting and key-colour commands go straight through
 * without touching the image. The profile and macro-capacity caches are atomics in the shared
 * state, read and stored directly.
 */
#include "device/commands.h"
#include "device/device_state.h"
#include "device/service_library.h"
#include "store/keyboard_port.h"

namespace velkarn {

DeviceLinkPort::DeviceLinkPort(ReportLink& link, DeviceState& state, std::function<int()> gKeyBank)
    : m_link(link), m_state(state), m_gKeyBank(std::move(gKeyBank)) {}

int DeviceLinkPort::ReadStatus(std::span<uint8_t, kDeviceStatusSize> status) {
    return velkarn::ReadStatus(status, m_link);
}

int DeviceLinkPort::WriteStatus(std::span<const uint8_t, kDeviceStatusSize> status) {
    return velkarn::WriteStatus(status, m_link);
}

namespace {

using Area = KnownKeyboardImage::Area;

} // namespace

int DeviceLinkPort::Track(int result, Area area, size_t base, std::span<const uint8_t> bytes,
                          const ChunkMask* sent) {
    // Any result but 1, including 0 for no keyboard, forgets the whole image; on success a chunked
    // write notes only its flagged chunks and any other read or write notes all bytes from base.
    if (result != 1)
        m_state.knownImage.Forget();
    else if (sent)
        m_state.knownImage.NoteChunks(area, base, bytes, *sent);
    else
        m_state.knownImage.Note(area, base, bytes);
    return result;
}

int DeviceLinkPort::ReadKeyMap(std::span<uint8_t, kKeyMapBankSize> map, int bank) {
    const int result = velkarn::ReadKeyMap(map, bank, m_link);
    // A bank out of range sent nothing and leaves nothing in doubt.
    if (result == kDeviceOutOfRange)
        return result;
    // Key maps lie bank after bank in one area, so bank 2 starts at 2 x kKeyMapBankSize.
    return Track(result, Area::kKeyMaps, static_cast<size_t>(bank) * kKeyMapBankSize, map);
}

int DeviceLinkPort::WriteKeyMap(std::span<const uint8_t, kKeyMapBankSize> map, int bank) {
    const int result = velkarn::WriteKeyMap(map, bank, m_link);
    if (result == kDeviceOutOfRange)
        return result;
    return Track(result, Area::kKeyMaps, static_cast<size_t>(bank) * kKeyMapBankSize, map);
}

int DeviceLinkPort::WriteKeyMapChunks(std::span<const uint8_t, kKeyMapBankSize> map, int bank,
                                      const ChunkMask& send) {
    const int result = velkarn::WriteKeyMapChunks(map, bank, send, m_link);
    if (result == kDeviceOutOfRange)
        return result;
    // Passing send marks only the chunks written as known; unflagged chunks keep whatever the
    // image knew before.
    return Track(result, Area::kKeyMaps, static_cast<size_t>(bank) * kKeyMapBankSize, map, &send);
}

int DeviceLinkPort::ReadMacroArea(std::span<uint8_t> bytes) {
    // The macro area is an area of its own starting at offset 0, whatever its length.
    return Track(velkarn::ReadMacroArea(bytes, m_link), Area::kMacroArea, 0, bytes);
}

int DeviceLinkPort::WriteMacroArea(std::span<const uint8_t> bytes) {
    return Track(velkarn::WriteMacroArea(bytes, m_link), Area::kMacroArea, 0, bytes);
}

int DeviceLinkPort::WriteMacroAreaChunks(std::span<const uint8_t> bytes, const ChunkMask& send) {
    return Track(velkarn::WriteMacroAreaChunks(bytes, send, m_link), Area::kMacroArea, 0, bytes, &send);
}

// The bracket is where the keyboard takes a group in; one it did not answer
// may have left the group half taken.
int DeviceLinkPort::BeginUpdate() {
    const int result = velkarn::BeginUpdate(m_link);
    if (result != 1)
        m_state.knownImage.Forget();
    return result;
}

int DeviceLinkPort::EndUpdate() {
    const int result = velkarn::EndUpdate(m_link);
    if (result != 1)
        m_state.knownImage.Forget();
    return result;
}

int DeviceLinkPort::ReadLightingTable(std::span<uint8_t, kReportDataSize> out, int n, int offset) {
    // Lighting tables are not part of the known image, so nothing is tracked.
    return velkarn::ReadLightingTable(out, n, offset, m_link);
}

int DeviceLinkPort::WriteLightingTable(std::span<const uint8_t> bytes, int n, int offset) {
    return velkarn::WriteLightingTable(bytes, n, offset, m_link);
}

int DeviceLinkPort::WriteKeyColours(std::span<const uint8_t> bytes, int n, int position) {
    return velkarn::WriteKeyColours(bytes, n, position, m_link);
}

int DeviceLinkPort::ActiveProfileCache() const {
    // Atomic load, since the port may be used from any thread.
    return m_state.activeProfile.load();
}

void DeviceLinkPort::SetActiveProfileCache(int profile) {
    m_state.activeProfile.store(profile);
}

int DeviceLinkPort::MacroCapacity() const {
    return m_state.macroCapacity.load();
}

void DeviceLinkPort::SetMacroCapacity(int bytes) {
    m_state.macroCapacity.store(bytes);
}

int DeviceLinkPort::GKeyBank() const {
    // Without a bank source the first G-key set, 0, is assumed.
    return m_gKeyBank ? m_gKeyBank() : 0;
}

const KnownKeyboardImage& DeviceLinkPort::KnownImage() const {
    return m_state.knownImage;
}

KeyboardPort& DeviceKeyboardPort() {
    // Built on the first call, once per process, over the default link and the shared device
    // state; the lambda asks the free GKeyBank on each call.
    static DeviceLinkPort port(DefaultLink(), TheDeviceState(), [] { return velkarn::GKeyBank(); });
    return port;
}

} // namespace velkarn
