/*
 * Implements the session by running every keyboard operation as one group through Run on the
 * executor, and by routing the store's own port commands through Run as well, via the Port wrapper
 * the constructor installs together with the store's group runner, group poster and active-profile
 * observer. Pending state sits under m_mutex: a flag per profile plus a generation counter that
 * each edit bumps, so Apply and Import clear only profiles that were not edited again while their
 * download ran. SaveLocked writes the profile store file, then a small marker file holding the
 * pending flags and that file's digest. Load trusts the store file only while the digest still
 * matches; otherwise it reads the keyboard and removes the marker. Emit calls the listener on the
 * thread that calls it, which inside Run is the executor.
 */
#include "session/session.h"

#include "device/commands.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "store/profile_file.h"

#include <cstdio>
#include <sstream>
#include <unistd.h>

namespace velkarn {
namespace {

// DefaultPendingFile joins this name to the data folder; the constructor uses that path when the
// options give no pending file.
constexpr const char* kPendingFileName = "velkarn.pending";
// The marker's first line; ReadMarker rejects any file whose first line differs, so a file of
// another format is never taken for edits that wait.
constexpr const char* kPendingMagic = "velkarn-pending 1";

// Each byte is xored in and the hash multiplied, wrapping modulo 2^64, so reordering bytes changes
// the result; an empty span returns the start value.
uint64_t Fnv1a(std::span<const uint8_t> bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const uint8_t b : bytes) {
        hash ^= b;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

} // namespace

// The store's port while a session exists: every exchange waits its turn on
// the executor (inside a group it is part of that group). The device state
// the port carries is plain atomics and needs no turn.
class Session::Port final : public KeyboardPort {
public:
    // The inner port is the store's own, which the destructor hands back; this wrapper only
    // forwards to it.
    Port(Session& session, KeyboardPort& inner) : m_session(session), m_inner(inner) {}

    // Each command goes through Run, so a command sent from another thread waits its turn, and one
    // sent inside a group runs at once as part of that group.
    int ReadStatus(std::span<uint8_t, kDeviceStatusSize> status) override {
        return m_session.Run([&] { return m_inner.ReadStatus(status); });
    }
    int WriteStatus(std::span<const uint8_t, kDeviceStatusSize> status) override {
        return m_session.Run([&] { return m_inner.WriteStatus(status); });
    }
    int ReadKeyMap(std::span<uint8_t, kKeyMapBankSize> map, int bank) override {
        return m_session.Run([&] { return m_inner.ReadKeyMap(map, bank); });
    }
    int WriteKeyMap(std::span<const uint8_t, kKeyMapBankSize> map, int bank) override {
        return m_session.Run([&] { return m_inner.WriteKeyMap(map, bank); });
    }
    int ReadMacroArea(std::span<uint8_t> bytes) override {
        return m_session.Run([&] { return m_inner.ReadMacroArea(bytes); });
    }
    int WriteMacroArea(std::span<const uint8_t> bytes) override {
        return m_session.Run([&] { return m_inner.WriteMacroArea(bytes); });
    }
    int WriteKeyMapChunks(std::span<const uint8_t, kKeyMapBankSize> map, int bank,
                          const ChunkMask& send) override {
        return m_session.Run([&] { return m_inner.WriteKeyMapChunks(map, bank, send); });
    }
    int WriteMacroAreaChunks(std::span<const uint8_t> bytes, const ChunkMask& send) override {
        return m_session.Run([&] { return m_inner.WriteMacroAreaChunks(bytes, send); });
    }
    int BeginUpdate() override {
        return m_session.Run([&] { return m_inner.BeginUpdate(); });
    }
    int EndUpdate() override {
        return m_session.Run([&] { return m_inner.EndUpdate(); });
    }
    int ReadLightingTable(std::span<uint8_t, kReportDataSize> out, int n, int offset) override {
        return m_session.Run([&] { return m_inner.ReadLightingTable(out, n, offset); });
    }
    int WriteLightingTable(std::span<const uint8_t> bytes, int n, int offset) override {
        return m_session.Run([&] { return m_inner.WriteLightingTable(bytes, n, offset); });
    }
    int WriteKeyColours(std::span<const uint8_t> bytes, int n, int position) override {
        return m_session.Run([&] { return m_inner.WriteKeyColours(bytes, n, position); });
    }
    int ActiveProfileCache() const override { return m_inner.ActiveProfileCache(); }
    void SetActiveProfileCache(int profile) override { m_inner.SetActiveProfileCache(profile); }
    int MacroCapacity() const override { return m_inner.MacroCapacity(); }
    void SetMacroCapacity(int bytes) override { m_inner.SetMacroCapacity(bytes); }
    int GKeyBank() const override { return m_inner.GKeyBank(); }
    const KnownKeyboardImage& KnownImage() const override { return m_inner.KnownImage(); }

private:
    Session& m_session;
    KeyboardPort& m_inner;
};

struct Session::Marker {
    ProfileSet pending{};
    std::string digest;
};

// The wrapper port is built before the store is given it; from then on the store's group runner
// blocks on Run while its poster only queues.
Session::Session(ProfileStore& store, ReportLink& link, SessionOptions options)
    : m_store(store), m_link(link), m_opts(std::move(options)) {
    if (m_opts.pendingFile.empty())
        m_opts.pendingFile = DefaultPendingFile();
    m_port = std::make_unique<Port>(*this, store.Port());
    m_store.SetPort(m_port.get());
    m_store.SetGroupRunner([this](const std::function<void()>& group) { Run(group); });
    m_store.SetGroupPoster([this](std::function<void()> group) { return m_exec.Post(std::move(group)); });
    m_store.SetActiveProfileObserver([this](int profile) { NoteActive(profile); });
}

// Stopping first lets queued groups that still use m_port and the callbacks finish before they are
// cleared and the store gets its own port back.
Session::~Session() {
    Stop();
    m_store.SetActiveProfileObserver({});
    m_store.SetGroupRunner({});
    m_store.SetGroupPoster({});
    m_store.SetPort(nullptr);
}

void Session::Stop() {
    m_exec.Stop();
}

// With no listener set, events are dropped.
void Session::Emit(const std::function<void(SessionListener&)>& event) {
    if (m_listener)
        event(*m_listener);
}

// The set is copied under the lock first, so the listener gets a snapshot and m_mutex is not held
// while it runs.
void Session::EmitPending() {
    const ProfileSet pending = Pending();
    Emit([&](SessionListener& l) { l.PendingChanged(pending); });
}

void Session::NoteActive(int profile) {
    {
        std::lock_guard lock(m_mutex);
        m_lastActive = profile;
    }
    Emit([&](SessionListener& l) { l.ActiveProfileChanged(profile); });
}

// --- Loading.

void Session::Load(Prompts* prompts) {
    Run([&] {
        EnsureDataFolder();
        const std::string storeFile = ProfileStoreFilePath(0);
        const std::optional<Marker> marker = ReadMarker();
        bool fromFile = false;
        // The store file is used only when a marker exists and its 16-digit digest equals the
        // file's digest now; a store file that cannot be read gives an empty digest and never
        // matches, so the keyboard is read instead.
        if (marker && marker->digest == FileDigest(storeFile)) {
            std::lock_guard lock(m_store.StoreLock());
            // LoadProfileFile fills an emptied store; when it fails, the keyboard read below
            // replaces whatever it left.
            m_store.Empty();
            fromFile = LoadProfileFile(m_store, storeFile);
        }
        if (!fromFile)
            ReloadFromKeyboard(m_store, true, prompts);
        {
            std::lock_guard lock(m_mutex);
            m_loaded = true;
            // Every generation is bumped, so an Apply snapshot taken before this load never clears
            // these flags.
            m_pending = fromFile ? marker->pending : ProfileSet{};
            ++m_generation[0], ++m_generation[1], ++m_generation[2];
            m_windowEdits = false;
        }
        // After a keyboard read nothing waits, so a marker left on disk would be stale.
        if (!fromFile)
            ::unlink(m_opts.pendingFile.c_str());
        // Wakes WaitLoaded callers at once instead of at their next 50 ms poll.
        m_loadedCv.notify_all();
        // The selected profile and the event follow the active profile only when it is known (0 or
        // more).
        const int active = m_store.GetActiveProfile();
        if (active >= 0)
            m_store.SetSelectedProfile(active);
        Emit([](SessionListener& l) { l.Loaded(); });
        EmitPending();
        if (active >= 0)
            NoteActive(active);
    });
}

// The Removed event is posted rather than emitted here, so the listener hears it on the executor,
// after the groups queued before it.
void Session::KeyboardRemoved() {
    {
        std::lock_guard lock(m_mutex);
        m_loaded = false;
    }
    m_loadedCv.notify_all();
    Post([this] { Emit([](SessionListener& l) { l.Removed(); }); });
}

bool Session::IsLoaded() const {
    std::lock_guard lock(m_mutex);
    return m_loaded;
}

// Without a deviceCount function a keyboard counts as present. Returns true once loaded or once no
// keyboard is seen; false only when the deadline passes with a keyboard present and not loaded.
bool Session::WaitLoaded(std::chrono::steady_clock::time_point deadline) const {
    const auto present = [this] { return !m_opts.deviceCount || m_opts.deviceCount() > 0; };
    std::unique_lock lock(m_mutex);
    // Arrival and removal are not both signalled through the condition, so
    // the device count is looked at again every little while.
    while (!m_loaded && present()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        m_loadedCv.wait_for(lock, std::chrono::milliseconds(50));
    }
    return true;
}

// --- Pending edits.

ProfileSet Session::Pending() const {
    std::lock_guard lock(m_mutex);
    return m_pending;
}

bool Session::AnyPending() const {
    const ProfileSet p = Pending();
    return p[0] || p[1] || p[2];
}

// True only while the window made an edit and something still waits; Apply, Import, Load and
// DiscardPending clear the window flag.
bool Session::WindowEditsPending() const {
    std::lock_guard lock(m_mutex);
    return m_windowEdits && (m_pending[0] || m_pending[1] || m_pending[2]);
}

// An out-of-range profile means the active one; when the cache is out of range too, all three
// wait. Example: -1 with cache 1 marks profile 1 only; -1 with cache -1 marks 0, 1 and 2.
bool Session::KeysEdited(int profile, EditOrigin origin) {
    if (profile < 0 || profile >= kOnboardProfileCount)
        profile = m_store.Port().ActiveProfileCache();
    {
        std::lock_guard lock(m_mutex);
        for (int p = 0; p < kOnboardProfileCount; ++p) {
            if (profile < 0 || profile >= kOnboardProfileCount || p == profile) {
                m_pending[static_cast<size_t>(p)] = true;
                ++m_generation[static_cast<size_t>(p)];
            }
        }
        if (origin == EditOrigin::kWindow)
            m_windowEdits = true;
    }
    // The window edits in place with the store lock held and may call here
    // with it: the save waits its turn on the executor instead of waiting for
    // that lock here.
    if (OnExecutor()) {
        const bool saved = SaveLocked();
        EmitPending();
        return saved;
    }
    // Off the executor the save is queued and true is returned at once, so a later save failure
    // does not reach this caller.
    Post([this] {
        SaveLocked();
        EmitPending();
    });
    return true;
}

// The edit runs under the store lock; returning false leaves pending state and files untouched.
// KeysEdited runs after the lock is released and, being on the executor, saves before returning.
bool Session::EditKeys(int profile, EditOrigin origin, const std::function<bool(ProfileStore&)>& edit) {
    return Run([&] {
        bool edited = false;
        {
            std::lock_guard lock(m_store.StoreLock());
            edited = edit(m_store);
        }
        if (!edited)
            return false;
        const bool saved = KeysEdited(profile, origin);
        Emit([](SessionListener& l) { l.KeysChanged(); });
        return saved;
    });
}

// Bumping the generations makes an Apply that took its snapshot earlier leave the cleared flags
// alone.
void Session::DiscardPending() {
    {
        std::lock_guard lock(m_mutex);
        m_pending = {};
        ++m_generation[0], ++m_generation[1], ++m_generation[2];
        m_windowEdits = false;
    }
    // On the executor no other group can add edits between the clear and the unlink.
    if (OnExecutor()) {
        ::unlink(m_opts.pendingFile.c_str());
        EmitPending();
        return;
    }
    Post([this] {
        // Edits made after the discard and before this ran keep their file.
        if (!AnyPending())
            ::unlink(m_opts.pendingFile.c_str());
        EmitPending();
    });
}

bool Session::DropPendingEdits(Prompts* prompts) {
    return Run([&] {
        // Read first: a keyboard that does not answer must not cost the
        // edits, which the reload would replace with an empty store.
        std::vector<uint8_t> image;
        // The image is read only when the keyboard reports an active profile; an empty image
        // returns false before the store or the pending state is touched.
        m_store.RunReadGroup([&] {
            if (m_store.GetActiveProfile() >= 0)
                image = ReadKeyboardImage(m_store);
        });
        if (image.empty())
            return false;
        // The reload comes first, then DiscardPending, which runs on the executor here and so
        // removes the marker at once.
        ReloadFromKeyboard(m_store, true, prompts);
        DiscardPending();
        Emit([](SessionListener& l) { l.KeysChanged(); });
        return true;
    });
}

// Runs on the executor. The store file is saved first, then the marker; with nothing pending the
// marker is removed and the store save's result returned.
bool Session::SaveLocked() {
    const std::string storeFile = ProfileStoreFilePath(0);
    const bool saved = SaveProfileFileAs(m_store, true, storeFile);
    const ProfileSet pending = Pending();
    if (!(pending[0] || pending[1] || pending[2])) {
        ::unlink(m_opts.pendingFile.c_str());
        return saved;
    }
    const std::string digest = saved ? FileDigest(storeFile) : std::string();
    if (digest.empty()) {
        // Without the store file the marker would vouch for an older one.
        ::unlink(m_opts.pendingFile.c_str());
        return false;
    }
    // For example pending {true,false,false} writes "profiles 1 0 0", since bools stream as 1 and
    // 0, the form ReadMarker expects.
    std::ostringstream text;
    text << kPendingMagic << "\nprofiles " << pending[0] << ' ' << pending[1] << ' ' << pending[2]
         << "\ndigest " << digest << "\n";
    return WriteFileAtomically(m_opts.pendingFile, std::string_view(text.str()));
}

// Absent for a read failure, a file over 256 bytes, a flag other than 0 or 1, a digest not 16
// characters long, or a marker with no profile pending; for example "profiles 1 2 0" is rejected.
std::optional<Session::Marker> Session::ReadMarker() const {
    std::vector<uint8_t> bytes;
    if (ReadFileBytes(m_opts.pendingFile, bytes) != FileReadStatus::kOk || bytes.size() > 256)
        return std::nullopt;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string magic, word;
    std::getline(in, magic);
    if (magic != kPendingMagic)
        return std::nullopt;
    Marker marker;
    int flags[3] = {-1, -1, -1};
    if (!(in >> word) || word != "profiles" || !(in >> flags[0] >> flags[1] >> flags[2]))
        return std::nullopt;
    for (int p = 0; p < kOnboardProfileCount; ++p) {
        if (flags[p] != 0 && flags[p] != 1)
            return std::nullopt;
        marker.pending[static_cast<size_t>(p)] = flags[p] == 1;
    }
    if (!(in >> word) || word != "digest" || !(in >> marker.digest) || marker.digest.size() != 16)
        return std::nullopt;
    if (!(marker.pending[0] || marker.pending[1] || marker.pending[2]))
        return std::nullopt;
    return marker;
}

// --- Apply, import and export.

ApplyOutcome Session::Apply(Prompts& prompts, WriteExtent extent) {
    // The download's boxes are shown once the group has ended, on the
    // caller's thread, with no lock held.
    DeferredPrompts deferred(prompts);
    const ApplyOutcome outcome = Run([&] {
        ProfileSet pending;
        std::array<uint64_t, kOnboardProfileCount> generation;
        {
            std::lock_guard lock(m_mutex);
            // Pending flags and generations are copied together, so the clear below can tell which
            // profiles were edited during the download.
            pending = m_pending;
            generation = m_generation;
        }
        std::vector<int> profiles;
        for (int p = 0; p < kOnboardProfileCount; ++p) {
            // A write in full rewrites every profile: it is how a keyboard
            // changed elsewhere is put back in step with the store.
            if (pending[static_cast<size_t>(p)] || extent == WriteExtent::kEverything)
                profiles.push_back(p);
        }
        if (profiles.empty())
            return ApplyOutcome::kNothingPending;
        // The store is saved before sending, so the edits stay on disk when the download fails;
        // either failure returns kFailed with every flag kept.
        const bool saved = SaveLocked();
        const bool sent = m_store.MakeDownloadCopyOf(profiles, deferred, extent) == 1;
        if (!(saved && sent))
            return ApplyOutcome::kFailed;
        {
            std::lock_guard lock(m_mutex);
            // A profile is cleared only when its generation is unchanged; e.g. snapshot 4, an edit
            // during the download makes it 5, and the profile keeps waiting.
            for (const int p : profiles) {
                const auto i = static_cast<size_t>(p);
                if (m_generation[i] == generation[i])
                    m_pending[i] = false;
            }
            if (!(m_pending[0] || m_pending[1] || m_pending[2]))
                m_windowEdits = false;
        }
        // The second save shrinks the marker to the profiles still waiting, or removes it when
        // none wait.
        SaveLocked();
        EmitPending();
        return ApplyOutcome::kApplied;
    });
    // Boxes collected during the group are shown here, after Run returned, on the caller's thread.
    deferred.Flush();
    return outcome;
}

bool Session::Import(ProfileContents&& contents, Prompts& prompts) {
    DeferredPrompts deferred(prompts);
    const bool imported = Run([&] {
        {
            std::lock_guard lock(m_store.StoreLock());
            // All three profiles are then marked pending with fresh generations, so on a failed
            // send they stay waiting and SaveLocked records them for Apply.
            InstallProfileContents(m_store, std::move(contents));
        }
        std::array<uint64_t, kOnboardProfileCount> generation;
        {
            std::lock_guard lock(m_mutex);
            for (size_t p = 0; p < m_pending.size(); ++p) {
                m_pending[p] = true;
                generation[p] = ++m_generation[p];
            }
        }
        const bool sent = m_store.MakeDownloadCopyOf({0, 1, 2}, deferred, WriteExtent::kEverything) == 1;
        if (sent) {
            std::lock_guard lock(m_mutex);
            for (size_t p = 0; p < m_pending.size(); ++p) {
                if (m_generation[p] == generation[p])
                    m_pending[p] = false;
            }
            // The window's flag is cleared only after a successful send; on failure it stays as it
            // was.
            m_windowEdits = false;
        }
        SaveLocked();
        Emit([](SessionListener& l) { l.KeysChanged(); });
        EmitPending();
        return sent;
    });
    deferred.Flush();
    return imported;
}

bool Session::Export(const std::string& path) {
    return Run([&] { return SaveProfileFileAs(m_store, true, path); });
}

std::vector<uint8_t> Session::ExportImage() {
    return Run([&] {
        std::lock_guard lock(m_store.StoreLock());
        ProfileBlock* block = m_store.Block();
        // Without a block, or when building the image runs out of memory, the result is an empty
        // vector.
        if (!block)
            return std::vector<uint8_t>{};
        try {
            return BuildProfileImage(*block, m_store.Macros(), m_store.Texts());
        } catch (const std::bad_alloc&) {
            return std::vector<uint8_t>{};
        }
    });
}

// --- Profiles and lighting.

int32_t Session::SwitchProfile(int index) {
    return Run([&] { return m_store.SwitchActiveProfile(index); });
}

int Session::ActiveProfile() {
    return Run([&] { return m_store.GetActiveProfile(); });
}

bool Session::RefreshLighting() {
    return Run([&] {
        // The cached profile from before the read is compared with the one in the status record
        // just read.
        const int before = m_store.Port().ActiveProfileCache();
        if (!m_store.RefreshLightingMirror())
            return false;
        // The keyboard switches profiles by itself too (its own keys): the
        // status record read with the lighting tells.
        const int now = m_store.Status().ActiveProfile();
        // For example cache 0 and status 2: the cache and the selected profile become 2 and
        // ActiveProfileChanged(2) is reported; an unchanged profile reports only LightingChanged.
        if (now < kOnboardProfileCount && now != before) {
            m_store.Port().SetActiveProfileCache(now);
            m_store.SetSelectedProfile(now);
            NoteActive(now);
        }
        Emit([](SessionListener& l) { l.LightingChanged(); });
        return true;
    });
}

int32_t Session::EnterBootLoader() {
    return Run([&] { return velkarn::EnterBootLoader(m_link); });
}

int32_t Session::SendTestCommand() {
    return Run([&] { return TestCommand(m_link); });
}

std::string DefaultPendingFile() {
    return JoinPath(DataFolder(), kPendingFileName);
}

// Gives 16 lowercase hex digits, zero-padded (a hash of 0xab gives "00000000000000ab"), which the
// 20-byte buffer holds with its terminator; an unreadable file gives an empty string.
std::string FileDigest(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (ReadFileBytes(path, bytes) != FileReadStatus::kOk)
        return {};
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(Fnv1a(bytes)));
    return text;
}

} // namespace velkarn
