// The session: the one owner of the keyboard. It holds the profile store and
// its file, the pending state of each profile, and the order of every
// keyboard exchange. The window and velkarnctl are its clients: they call
// its operations and follow its events; neither sends a report of its own
// nor writes the profile store file.
//
// Order. One executor thread runs every exchange group: a download, a
// lighting write, a re-read after a keyboard-side change, the reads after an
// arrival, a velkarnctl request. While a session exists the store's port
// and group runner lead to the executor, so even a single command sent from
// another thread waits its turn, and a group runs whole.
//
// Pending edits. A profile waits for Apply from its first edit until a
// download that sent it worked. The edited store and the pending profiles
// are kept on disk (the profile store file and a small pending file beside
// it, which carries the store file's digest), so edits survive the program's
// end and the hand-over between the program and velkarnctl in either
// direction; a load finds them and keeps them instead of reading the
// keyboard over them.
//
// Thread safety: every operation may be called from any thread; the ones
// that reach the keyboard run on the executor and block their caller
// (at once when the caller is the executor). Lock order: the executor's
// turn before the store lock. A thread other than the executor never waits
// for the keyboard (a port command, RunGroup, an operation here) while it
// holds the store lock, since the group ahead of it may be waiting for that
// lock; KeysEdited only queues its save, so it may be called with the lock. Events are reported on the
// executor thread; a listener that owns widgets hands them on to its own
// thread and never waits there for that thread.
#pragma once

#include "app/prompts.h"
#include "device/transaction.h"
#include "session/executor.h"
#include "store/profile_image.h"
#include "store/profile_store.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velkarn {

using ProfileSet = std::array<bool, kOnboardProfileCount>;

// What the session reports. Called on the executor thread.
class SessionListener {
public:
    virtual ~SessionListener() = default;
    // The store holds the keyboard's contents (or the edits that wait).
    virtual void Loaded() = 0;
    // Key entries changed under the window (a velkarnctl edit, an import).
    virtual void KeysChanged() = 0;
    virtual void PendingChanged(ProfileSet pending) = 0;
    // The keyboard's active profile is now `profile` (0..2), whoever switched it.
    virtual void ActiveProfileChanged(int profile) = 0;
    // The lighting mirrors were read again after a change the window did not make.
    virtual void LightingChanged() = 0;
    virtual void Removed() = 0;
};

// Who made an edit: the window's user, or a script through velkarnctl. While
// the window's own edits wait, velkarnctl changes nothing.
enum class EditOrigin { kWindow, kScript };

enum class ApplyOutcome { kNothingPending, kApplied, kFailed };

struct SessionOptions {
    // The pending file; empty: "velkarn.pending" in the data folder.
    std::string pendingFile;
    // The profile store file; empty: the data folder's.
    std::string storeFile;
    // How many keyboards the service library sees now; requests wait for the
    // load only while one is there. Null: always one.
    std::function<int()> deviceCount;
};

class Session {
public:
    Session(ProfileStore& store, ReportLink& link, SessionOptions options = {});
    // Runs what is queued, then gives the store its own port back.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Set before the first event can come (null: nobody listens).
    void SetListener(SessionListener* listener) { m_listener = listener; }
    ProfileStore& Store() { return m_store; }
    // For commands outside the store's port (the status record, lighting
    // fields); use it inside Run only.
    ReportLink& Link() { return m_link; }

    // Runs a group of exchanges whole on the executor and returns its result.
    template <class F> auto Run(F&& group) -> std::invoke_result_t<F&> {
        return m_exec.Call(std::forward<F>(group));
    }
    // Queues a group and returns at once.
    void Post(std::function<void()> group) { m_exec.Post(std::move(group)); }
    bool OnExecutor() const { return m_exec.OnExecutor(); }
    // Runs what is queued and ends the executor (exit).
    void Stop();

    // --- Loading.
    // The reads after an arrival: the store from the keyboard, or, when
    // edits wait in the pending file, from the store file with those edits.
    // Messages (the store file could not be written) go to prompts.
    void Load(Prompts* prompts = nullptr);
    // The keyboard is gone: nothing is loaded until the next arrival.
    void KeyboardRemoved();
    bool IsLoaded() const;
    // Whether the service library sees a keyboard at all: one that is there
    // but does not answer is told apart from none.
    bool KeyboardAttached() const { return !m_opts.deviceCount || m_opts.deviceCount() > 0; }
    // Waits until the store holds what the keyboard holds, or no keyboard is
    // there, or the deadline passes. False only for the deadline.
    bool WaitLoaded(std::chrono::steady_clock::time_point deadline) const;

    // --- Pending edits.
    ProfileSet Pending() const;
    bool AnyPending() const;
    // Edits of the window's user wait (velkarnctl refuses changes then).
    bool WindowEditsPending() const;
    // Key entries of profile (0..2; -1: the active one, all three when that is
    // unknown) were edited in place under the store lock: the profile waits
    // for Apply and the edit is saved. False when it could not be saved (it
    // still waits, in memory).
    bool KeysEdited(int profile, EditOrigin origin);
    // Runs edit on the executor under the store lock; when it returns true,
    // the profile waits for Apply as with KeysEdited.
    bool EditKeys(int profile, EditOrigin origin, const std::function<bool(ProfileStore&)>& edit);
    // Nothing waits any more: the user let the edits go, or the store was
    // just read from the keyboard.
    void DiscardPending();
    // Drops the edits that wait: the store is read again from the keyboard
    // and nothing waits any more. False, with everything kept, when the
    // keyboard's contents could not be read.
    bool DropPendingEdits(Prompts* prompts = nullptr);
    // A window dialog edits the store in place while it is open; velkarnctl
    // changes nothing meanwhile.
    void SetEditorOpen(bool open) { m_editorOpen.store(open); }
    bool EditorOpen() const { return m_editorOpen.load(); }

    // --- Apply, import and export.
    // Saves the store and downloads every profile that waits, with the macro
    // area, as one group; its message boxes reach prompts on the caller's
    // thread once the group has ended (no lock held). A profile stops waiting only when the keyboard took
    // all of it; an edit made meanwhile keeps its profile waiting. Only what
    // the keyboard does not hold already is sent; kEverything sends all
    // three profiles and the macro area whole, whether changes wait or not.
    ApplyOutcome Apply(Prompts& prompts, WriteExtent extent = WriteExtent::kChanges);
    // Replaces the store with a profile file's contents and sends all three
    // profiles in full. On failure all three wait, so Apply can send them again.
    bool Import(ProfileContents&& contents, Prompts& prompts);
    // Writes the store (what the keyboard holds plus what waits) to path.
    bool Export(const std::string& path);
    // The same profile file as bytes, for a caller that writes it somewhere
    // a file cannot be renamed over (a pipe, standard output). Empty when
    // there is no store.
    std::vector<uint8_t> ExportImage();

    // --- Profiles.
    // Makes index (0..2) the keyboard's active profile; the selected profile
    // follows and ActiveProfileChanged is reported. The failing command's
    // status, else 1.
    int32_t SwitchProfile(int index);
    // The keyboard's active profile (asked when not known), -1 without one.
    int ActiveProfile();

    // --- Other commands of the keyboard.
    // Switches the keyboard into its boot loader (the firmware update); the
    // command's status.
    int32_t EnterBootLoader();
    // The keyboard's test command (for another program of the keyboard).
    int32_t SendTestCommand();

    // --- Lighting.
    // Reads the status and the three lighting records into the store's
    // mirrors and reports LightingChanged; a profile the keyboard switched to
    // by itself is reported as ActiveProfileChanged. False when the status
    // could not be read.
    bool RefreshLighting();

private:
    class Port;
    struct Marker;

    void Emit(const std::function<void(SessionListener&)>& event);
    void EmitPending();
    bool SaveLocked();
    std::optional<Marker> ReadMarker() const;
    void NoteActive(int profile);

    ProfileStore& m_store;
    ReportLink& m_link;
    SessionOptions m_opts;
    SessionListener* m_listener = nullptr;
    std::unique_ptr<Port> m_port;

    mutable std::mutex m_mutex; // the members below
    mutable std::condition_variable m_loadedCv;
    bool m_loaded = false;
    ProfileSet m_pending{};
    std::array<uint64_t, kOnboardProfileCount> m_generation{};
    bool m_windowEdits = false;
    int m_lastActive = -1;
    std::atomic<bool> m_editorOpen{false};

    // Declared last: its thread ends before the members above go.
    Executor m_exec;
};

// The pending file's default path.
std::string DefaultPendingFile();
// FNV-1a, 64 bits, of a file's bytes as 16 hexadecimal digits; empty when
// the file cannot be read. Not for anything an attacker chooses.
std::string FileDigest(const std::string& path);

} // namespace velkarn
