// The download of key maps and macros to the keyboard: Apply sends the
// profiles that wait, an import all three. The download works on a private
// copy of the store under the download lock, so the windows may lock the
// store again as soon as the copy is made.
//
// Apply writes only the 56-byte chunks the keyboard is not known to hold
// (the port's KnownImage): a one-key change is BeginUpdate, one chunk and
// EndUpdate instead of ten key-map chunks and the whole macro image, which
// with a full macro memory is some 590 reports and seconds on a keyboard.
#include "app/localisation.h"
#include "model/default_key_map.h"
#include "model/key_assignment.h"
#include "store/profile_image.h"
#include "store/profile_store.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

namespace velkarn {

int ProfileStore::MakeDownloadCopy(int allProfiles, Prompts& prompts) {
    if (allProfiles)
        return MakeDownloadCopyOf({0, 1, 2}, prompts, WriteExtent::kEverything);
    // A key-map bank is never addressed with an unknown profile: without an
    // answer from the keyboard nothing is sent.
    const int active = GetActiveProfile();
    if (active < 0 || active >= kOnboardProfileCount)
        return 0;
    return MakeDownloadCopyOf({active}, prompts);
}

int ProfileStore::DownloadKeyMaps(int allProfiles, Prompts& prompts) {
    if (allProfiles)
        return DownloadKeyMapsOf({0, 1, 2}, prompts, WriteExtent::kEverything);
    const int active = GetActiveProfile();
    if (active < 0 || active >= kOnboardProfileCount)
        return 0;
    return DownloadKeyMapsOf({active}, prompts);
}

int ProfileStore::MakeDownloadCopyOf(const std::vector<int>& profiles, Prompts& prompts, WriteExtent extent) {
    std::lock_guard storeLock(m_storeLock);
    std::lock_guard downloadLock(m_downloadLock);
    m_download = DownloadCopy{};
    if (!m_block)
        return 0;
    try {
        m_download.block = std::make_unique<ProfileBlock>(*m_block);
        const int32_t textTotal = m_texts->Total() > 0 ? m_texts->Total() : 0;
        WriteFileHeader(m_download.block->Bytes(), MacroCount(), static_cast<uint32_t>(textTotal), 0);
        m_download.macros = m_macros;
        // The offsets go into the live block, as a save would put them; the
        // keyboard never sees them (text-carrying keys are not sent as texts).
        m_download.textPool = PackTextPool(*m_block, *m_texts);
        m_download.textTotal = textTotal;
    } catch (const std::bad_alloc&) {
        m_download = DownloadCopy{};
        return 0;
    }
    return DownloadKeyMapsOf(profiles, prompts, extent);
}

int ProfileStore::DownloadKeyMapsOf(const std::vector<int>& profiles, Prompts& prompts, WriteExtent extent) {
    std::lock_guard downloadLock(m_downloadLock);
    if (!m_download.block)
        return 0;
    const std::vector<MacroRecord>& macros = m_download.macros;
    const MacroImageSizes sizes = MacroSizes(macros);
    size_t capacity = MacroCapacity() > 0 ? static_cast<size_t>(MacroCapacity()) : 0;
    if (sizes.withoutNames > capacity && capacity == 0) {
        // No capacity known: the status read at arrival failed (or never
        // ran). Ask the keyboard now rather than refuse even an empty table.
        std::array<uint8_t, kDeviceStatusSize> status{};
        if (m_port->ReadStatus(status) == 1) {
            m_port->SetMacroCapacity(MacroCapacityOf(status));
            capacity = static_cast<size_t>(MacroCapacityOf(status));
        }
    }
    if (sizes.withoutNames > capacity) {
        prompts.TopmostOk(Text("EXTRA_MACRO_TOO_LONG"));
        return 0;
    }
    const bool withNames = sizes.withNames <= capacity;
    std::vector<uint8_t> macroImage(withNames ? sizes.withNames : sizes.withoutNames, 0);
    if (!EncodeMacros(macros, macroImage, withNames))
        return 0;

    for (const int p : profiles) {
        if (p < 0 || p >= kOnboardProfileCount)
            return 0;
    }
    const KeyMapImage defaults = DefaultKeyMap().Get();
    const auto positionOfId = [&macros](uint32_t id) { return MacroPositionOfId(macros, id); };
    std::vector<KeyMapImage> images(profiles.size());
    for (size_t i = 0; i < profiles.size(); ++i)
        EncodeKeyMap(m_download.block->AreaView(profiles[i]), defaults, positionOfId, images[i]);

    // Every bank is sent even after one failed, but any failure (or a macro
    // area that did not go) makes the download a failure: Apply must stay
    // pending rather than report a keyboard that does not hold the changes.
    // What the keyboard holds is looked at inside the group, after whatever
    // ran before it.
    bool allSent = false;
    RunGroup([&] {
        using Area = KnownKeyboardImage::Area;
        const KnownKeyboardImage& known = m_port->KnownImage();
        const auto chunksOf = [&](Area area, size_t base, std::span<const uint8_t> bytes) {
            return extent == WriteExtent::kEverything ? ChunkMask(ChunkCount(bytes.size()), true)
                                                      : known.ChangedChunks(area, base, bytes);
        };
        const ChunkMask macroChunks = chunksOf(Area::kMacroArea, 0, macroImage);
        std::vector<ChunkMask> bankChunks;
        bool anything = std::find(macroChunks.begin(), macroChunks.end(), true) != macroChunks.end();
        for (size_t i = 0; i < profiles.size(); ++i) {
            bankChunks.push_back(
                chunksOf(Area::kKeyMaps, static_cast<size_t>(profiles[i]) * kKeyMapBankSize, images[i]));
            anything = anything ||
                       std::find(bankChunks[i].begin(), bankChunks[i].end(), true) != bankChunks[i].end();
        }
        // The keyboard holds it all already: nothing to bracket either.
        if (!anything) {
            allSent = true;
            return;
        }
        m_port->BeginUpdate();
        allSent = m_port->WriteMacroAreaChunks(macroImage, macroChunks) == 1;
        for (size_t i = 0; i < profiles.size(); ++i)
            allSent = m_port->WriteKeyMapChunks(images[i], profiles[i], bankChunks[i]) == 1 && allSent;
        m_port->EndUpdate();
    });

    if (!withNames)
        prompts.TopmostOk(Text("EXTRA_PROFILE_SPACE_TIGHT"));
    return allSent ? 1 : 0;
}

} // namespace velkarn
