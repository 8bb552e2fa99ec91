// Runs one velkarnctl request against the session, the same way in
// velkarnctl itself (no program running: DirectCtlHost) and in the running
// program (its CtlService), so that both give the same answers, texts and
// exit codes. The rules are the session's; this file only reads the request,
// calls them and words the answer. What differs between the two places is
// behind CtlHost.
//
// Thread safety: RunCtlRequest runs on the session's executor (the whole
// request is one group, so nothing the window or another request sends
// lands inside it) and blocks on the keyboard like every command. `follow`
// is the exception: it edits only the settings, never asks for the session
// (TheSession), and runs on the caller's thread, keyboard or not.
#pragma once

#include "app/prompts.h"
#include "ctl/ctl_request.h"
#include "ctl/ctl_socket.h"
#include "session/profile_follower.h"
#include "session/session.h"
#include "store/profile_store.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velkarn {

class CtlHost {
public:
    virtual ~CtlHost() = default;
    virtual Session& TheSession() = 0;
    // Why changes are refused right now (empty: they are not): edits made
    // in the window wait, so nothing the user has not applied is sent or
    // thrown away, or a window dialog is editing the store.
    virtual std::string ChangesRefused() = 0;
    // Who carried the request out, for `status`: "velkarn" or "velkarnctl".
    virtual std::string HandledBy() const = 0;
    // The running program's follower, told when `follow` changed the rules;
    // null where no program follows the focus (velkarnctl on its own).
    virtual ProfileFollower* Follower() = 0;
};

CtlResult RunCtlRequest(const CtlRequest& request, CtlHost& host);

// Writes a profile file's bytes where an `export` request names
// (WriteOutputFile's rules; `-`: the bytes are the output) and words the
// answer. velkarnctl fetches the bytes from whoever holds the store and
// writes them itself, so that its own folder, standard output and rights
// apply.
CtlResult ExportTo(const CtlRequest& request, std::span<const uint8_t> image);

// Parses and runs: what a running program does with arguments it is handed.
CtlResult RunCtlArguments(const std::vector<std::string>& args, CtlHost& host);

// What the running program does with a request handed over its socket: waits
// (up to loadWait) until the session holds what the keyboard holds, so that
// no request reads, edits or applies over a store still being loaded; drops
// the request unstarted when its client gave up meanwhile; then runs it on
// the session's executor.
CtlResult ServeCtlRequest(const std::vector<std::string>& args, CtlHost& host, CtlClient& client,
                          std::chrono::milliseconds loadWait);

// Message boxes become lines of the error text; questions are answered No
// and file dialogs cancelled, since nobody is there to answer them.
class CollectingPrompts final : public Prompts {
public:
    void Ok(std::string_view text, std::string_view caption = {},
            PromptKind kind = PromptKind::kInformation) override;
    bool YesNo(std::string_view text, std::string_view caption = {}) override;
    void TopmostOk(std::string_view text, std::string_view caption = {}) override;
    std::optional<std::string> OpenFile(const FileDialogRequest& request) override;
    std::optional<std::string> SaveFile(const FileDialogRequest& request) override;
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

} // namespace velkarn
