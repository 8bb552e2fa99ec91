// The profile store: the one in-memory copy of the keyboard's three key maps
// (plus the carried fourth area), the macro table shared by all profiles, the
// texts of text-carrying assignments, the mirrors of the keyboard's lighting
// and status records, and the profile numbers the windows work with.
//
// Every window and dialog edits the store in place. Locking:
//  - the store lock guards the block, the macro table and the text table;
//    every reader or writer outside start-up holds it, long operations
//    (Apply, import, reload) for their whole length;
//  - the download lock guards the download copy, so a download reads a
//    private copy and the store may be locked again as soon as it is made.
// Both locks are re-entrant. The lighting and status mirrors, the selected
// profile and the view are used by the UI thread only. The active-profile
// cache, the macro capacity and the G-key bank belong to the device state
// (see KeyboardPort) and are plain process-wide numbers.
#pragma once

#include "app/prompts.h"
#include "model/macro.h"
#include "store/device_records.h"
#include "store/keyboard_port.h"
#include "store/profile_block.h"
#include "store/text_table.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velkarn {

// What the store asks of the keyboard view when keys change under it. The
// main window implements it; calls come on the thread that changed the
// store (the UI thread), with the store lock held.
class KeyViewSink {
public:
    virtual ~KeyViewSink() = default;
    // Key entries of the store changed (a reset, a reload, an import): the
    // view redraws what it shows of them.
    virtual void RefreshKeyButtons() = 0;
    // true: enable Apply (there is a change to send); false: disable Apply
    // and clear the pending-change flag.
    virtual void SetApplyPending(bool pending) = 0;
};

// How much of the key maps and the macro image a download writes: only the
// 56-byte chunks the keyboard is not known to hold (Apply), or every chunk
// (an import, and an Apply the user asked to write in full).
enum class WriteExtent { kChanges, kEverything };

// What the last download sent: a private copy of the store.
struct DownloadCopy {
    std::unique_ptr<ProfileBlock> block;
    std::vector<MacroRecord> macros;
    std::vector<uint8_t> textPool;
    int32_t textTotal = 0;
};

class ProfileStore {
public:
    // A store with a default block (header byte 30 = 0), no macros, empty
    // texts, selected profile 0.
    explicit ProfileStore(KeyboardPort& port = DeviceKeyboardPort());
    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;

    KeyboardPort& Port() { return *m_port; }
    // The session puts itself between the store and the keyboard: every
    // exchange then runs on its executor. Null gives the store its own port
    // back. Set before other threads use the store, never while they do.
    void SetPort(KeyboardPort* port) { m_port = port ? port : &m_devicePort; }
    // Runs one group of keyboard exchanges (BeginUpdate ... EndUpdate, a read
    // of several records) whole. Without a runner the group runs on the
    // caller's thread; the session's runner runs it on its executor and
    // waits, so no other group lands inside it.
    using GroupRunner = std::function<void(const std::function<void()>& group)>;
    void SetGroupRunner(GroupRunner runner) { m_groupRunner = std::move(runner); }
    void RunGroup(const std::function<void()>& group) {
        ++m_groups;
        RunReadGroup(group);
    }
    // A group of reads only: it changes nothing on the keyboard, so what was
    // read ahead (ReadLightingAhead) stays good.
    void RunReadGroup(const std::function<void()>& group) {
        if (m_groupRunner)
            m_groupRunner(group);
        else
            group();
    }
    // A group whose result nobody waits for (a write the caller does not
    // check): the session's poster queues it behind everything before it
    // and returns at once; without one, or once the poster refuses (the
    // session is ending), it runs here and now.
    using GroupPoster = std::function<bool(std::function<void()> group)>;
    void SetGroupPoster(GroupPoster poster) { m_groupPoster = std::move(poster); }
    void PostGroup(const std::function<void()>& group) {
        ++m_groups;
        if (!m_groupPoster || !m_groupPoster(group))
            group();
    }
    // The view to refresh; null (the default) refreshes nothing.
    void SetKeyView(KeyViewSink* view) { m_view = view; }
    KeyViewSink* KeyView() const { return m_view; }

    std::recursive_mutex& StoreLock() { return m_storeLock; }
    std::recursive_mutex& DownloadLock() { return m_downloadLock; }
    void LockStore() { m_storeLock.lock(); }
    void UnlockStore() { m_storeLock.unlock(); }

    // The block; null only between FreeBlock and the load that follows.
    ProfileBlock* Block() { return m_block.get(); }
    const ProfileBlock* Block() const { return m_block.get(); }
    void SetBlock(std::unique_ptr<ProfileBlock> block) { m_block = std::move(block); }

    // The 16 bytes of the entry of a profile's area (0..3) and entry index
    // (0..511); empty when either is out of range or there is no block, so
    // an unknown profile (-1) never reaches an area.
    std::span<uint8_t> EntryOf(int profile, int entryIndex);

    // The macro table, shared by all profiles; at most 100 records.
    // ReconcileMacroReferences (model/macro.h) replaces it as a whole.
    std::vector<MacroRecord>& Macros() { return m_macros; }
    const std::vector<MacroRecord>& Macros() const { return m_macros; }
    uint16_t MacroCount() const { return static_cast<uint16_t>(m_macros.size()); }
    void FreeMacros();

    TextTable& Texts() { return *m_texts; }
    const TextTable& Texts() const { return *m_texts; }
    // Empties every text slot; the text total becomes 0.
    void ClearTexts() { m_texts->Clear(); }

    // Builds a default block in memory, replacing whatever block there was.
    int NewBlock(uint8_t headerByte30);
    // Writes a default block as a new file (the profile manager's empty
    // profile file). 1, or 0 when the file cannot be written.
    int NewBlockFile(const std::string& path, uint8_t headerByte30);
    void FreeBlock() { m_block.reset(); }

    // ClearTexts, FreeMacros and FreeBlock: what a load starts from.
    void Empty();

    // Keyboard records last read.
    LightingRecord& Lighting(int profile) { return m_lighting.at(static_cast<size_t>(profile)); }
    DeviceStatus& Status() { return m_status; }

    // The lighting refresh: ReadStatus, and when it answers, the three
    // lighting records between BeginUpdate and EndUpdate, into the mirrors
    // above. False when the status read failed (the mirrors stay as they were).
    bool RefreshLightingMirror();
    // The same reads, queued on the session's executor (nothing without
    // one) and held for the refresh that follows: a keyboard's arrival reads
    // them while the window is still being built, and the window's first
    // refresh takes them instead of waiting out the keyboard's update pause
    // again. Held only until then: a group that may write in between
    // (RunGroup, PostGroup) drops them, and so does a refresh.
    void ReadLightingAhead();
    // Whether the last refresh read profile's lighting record: a record the
    // keyboard did not send in time holds older bytes, or none at all.
    bool LightingRead(int profile) const { return m_lightingRead.at(static_cast<size_t>(profile)); }

    // The active profile: the cached one, else asks the keyboard (ReadStatus)
    // and caches its answer. -1 when the keyboard cannot tell, or names a
    // profile outside 0..2; the cache then stays unknown.
    int GetActiveProfile();
    void InvalidateActiveProfile() { m_port->SetActiveProfileCache(-1); }

    // Makes index (0..2) the keyboard's active profile as one group:
    // ReadStatus, the profile byte, WriteStatus. The cache, the status mirror
    // and the selected profile follow, and the observer hears of it. The
    // failing command's status (1 on success; 0 for an index out of range).
    // Every front switches through here.
    int SwitchActiveProfile(int index);
    // Told of every switch that worked (on the switching thread).
    void SetActiveProfileObserver(std::function<void(int)> observer) {
        m_activeObserver = std::move(observer);
    }

    int SelectedProfile() const { return m_selectedProfile.load(); }
    void SetSelectedProfile(int profile);

    int GKeyBank() const { return m_port->GKeyBank(); }
    int MacroCapacity() const { return m_port->MacroCapacity(); }

    // Gives the keys of the active profile their default function: the nine
    // G keys of the current bank and the 104 drawn keys, refreshing each
    // button, then enables Apply. Texts are left alone. Does nothing while the
    // active profile is unknown.
    void ResetCurrentProfileKeys();

    // Builds the download copy and sends it (see download.cpp). allProfiles 1
    // sends profiles 0, 1 and 2 in full (an import); 0 only what changed of
    // the active profile. The caller holds the store lock; it passes
    // DeferredPrompts and shows them once it has let go of the lock. Returns
    // DownloadKeyMaps' result: 1 only when the macro area and every key map
    // the keyboard did not hold already went to it.
    int MakeDownloadCopy(int allProfiles, Prompts& prompts);
    // The same for the given profiles (0..2), in that order; an empty list
    // sends the macro area alone.
    int MakeDownloadCopyOf(const std::vector<int>& profiles, Prompts& prompts,
                           WriteExtent extent = WriteExtent::kChanges);
    // The macro and key-map download proper, from the download copy.
    int DownloadKeyMaps(int allProfiles, Prompts& prompts);
    int DownloadKeyMapsOf(const std::vector<int>& profiles, Prompts& prompts,
                          WriteExtent extent = WriteExtent::kChanges);
    // The copy the last download sent (for tests and diagnostics); hold the
    // download lock while reading it.
    const DownloadCopy& LastDownloadCopy() const { return m_download; }
    // Frees the download copy under the download lock (at exit), so a
    // download still running elsewhere finishes before its data goes.
    void FreeDownloadCopy() {
        std::lock_guard lock(m_downloadLock);
        m_download = DownloadCopy{};
    }

private:
    KeyboardPort& m_devicePort;
    KeyboardPort* m_port;
    GroupRunner m_groupRunner;
    GroupPoster m_groupPoster;
    std::function<void(int)> m_activeObserver;
    KeyViewSink* m_view = nullptr;
    std::recursive_mutex m_storeLock;
    std::recursive_mutex m_downloadLock;

    std::unique_ptr<ProfileBlock> m_block;
    std::vector<MacroRecord> m_macros;
    std::unique_ptr<TextTable> m_texts;

    DownloadCopy m_download;

    std::array<LightingRecord, kOnboardProfileCount> m_lighting{};
    std::array<bool, kOnboardProfileCount> m_lightingRead{};
    DeviceStatus m_status{};

    struct LightingReads {
        bool statusRead = false;
        std::array<uint8_t, kDeviceStatusSize> status{};
        std::array<std::optional<std::array<uint8_t, LightingRecord::kSize>>, kOnboardProfileCount> records{};
    };
    // Inside a group: the exchanges of a lighting refresh.
    LightingReads ReadLightingRecords();
    // Groups that may write, started so far, and the number the lighting
    // read ahead was given; the held reads are touched only inside groups.
    std::atomic<uint64_t> m_groups{0};
    uint64_t m_aheadGroup = 0;
    std::optional<LightingReads> m_ahead;
    std::atomic<int> m_selectedProfile{0};
};

// The process-wide store, created on first use over the device link.
ProfileStore& GlobalProfileStore();

} // namespace velkarn
