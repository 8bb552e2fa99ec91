// Runs one velkarnctl request against a profile store and the keyboard, the
// same way in velkarnctl itself (no program running: DirectCtlHost) and in
// the running program's window (its CtlService), so that both give the same
// answers, texts and exit codes. What differs between the two places is
// behind CtlHost.
//
// Thread safety: RunCtlRequest runs on the thread that owns the host's
// store (the window's UI thread, or velkarnctl's main thread) and blocks on
// the keyboard like every command.
#pragma once

#include "app/prompts.h"
#include "ctl/ctl_request.h"
#include "ctl/ctl_socket.h"
#include "device/transaction.h"
#include "store/profile_store.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velkarn {

class CtlHost {
public:
    virtual ~CtlHost() = default;
    virtual ProfileStore& Store() = 0;
    // The link the profile switch's status read and write go over.
    virtual ReportLink& Link() = 0;
    // Brings the store up to date before keys or macros are read or edited.
    // False when that failed (the keyboard did not answer).
    virtual bool PrepareStore() = 0;
    // Whether key edits wait for apply.
    virtual bool Pending() = 0;
    // Why changes are refused right now (empty: they are not): edits made
    // in the window wait, so nothing the user has not applied is sent or
    // thrown away, or a window dialog is editing the store.
    virtual std::string ChangesRefused() = 0;
    // velkarnctl changed the store's keys; they now wait for apply. False when
    // the change could not be kept.
    virtual bool KeysEdited() = 0;
    // The store was sent to the keyboard (apply, import): nothing waits.
    virtual void EditsSent() = 0;
    virtual void ProfileSwitched() = 0;
    virtual void LightingChanged() = 0;
    // Who carried the request out, for `status`: "velkarn" or "velkarnctl".
    virtual std::string HandledBy() const = 0;
};

CtlResult RunCtlRequest(const CtlRequest& request, CtlHost& host);

// Parses and runs: what a running program does with arguments it is handed.
CtlResult RunCtlArguments(const std::vector<std::string>& args, CtlHost& host);

// Message boxes become lines of the error text; questions are answered No
// and file dialogs cancelled, since nobody is there to answer them.
class CollectingPrompts final : public Prompts {
public:
    void Ok(std::string_view text, std::string_view caption = {}) override;
    bool YesNo(std::string_view text, std::string_view caption = {}) override;
    void TopmostOk(std::string_view text, std::string_view caption = {}) override;
    std::optional<std::string> OpenFile(const FileDialogRequest& request) override;
    std::optional<std::string> SaveFile(const FileDialogRequest& request) override;
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

// Makes profile index (0..2) the keyboard's active one: ReadStatus, the
// profile byte, WriteStatus. The active-profile cache follows: index on
// success, unknown after a failed write. The status of the failing command.
int32_t SwitchActiveProfile(ProfileStore& store, ReportLink& link, int index);

// FNV-1a, 64 bits: the digests below. Not for anything an attacker chooses.
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
uint64_t Fnv1a(std::span<const uint8_t> bytes, uint64_t hash = kFnvOffset);

// A digest of the store's key maps, macros and texts: the window tells its
// own user's edits from velkarnctl's by it. The caller holds the store lock.
uint64_t StoreDigest(ProfileStore& store);

// The window's rule for velkarnctl's changes: pending edits are
// velkarnctl's own only while the store still has the digest velkarnctl
// left it with.
class OwnEdits {
public:
    void Note(uint64_t digest) {
        m_digest = digest;
        m_valid = true;
    }
    void Clear() { m_valid = false; }
    bool Foreign(bool pending, uint64_t digest) const { return pending && !(m_valid && digest == m_digest); }

private:
    uint64_t m_digest = 0;
    bool m_valid = false;
};

} // namespace velkarn
