// Apply without freezing the window: the session's Apply (the save of the
// profile store file and the download of every profile that waits) runs on
// its executor while a worker waits for it and the UI thread keeps painting
// and steps the progress animation (timer 1050, 50 ms, frames
// "jdt1".."jdt10"); the message boxes the download asks for are kept and
// shown on the UI thread after it has ended, when no lock is held any more.
//
// Thread safety: ApplyRun belongs to the UI thread (Start, Tick and the
// destructor); only the work it is given runs on the worker, with its own
// HeldPrompts. HeldPrompts may be filled from any thread.
#pragma once

#include "app/prompts.h"
#include "store/profile_store.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velkarn {

// Message boxes asked for where none can be shown (off the UI thread): an
// OK box is kept for later, a question is answered No, a file dialog is
// cancelled.
class HeldPrompts final : public Prompts {
public:
    void Ok(std::string_view text, std::string_view caption = {},
            PromptKind kind = PromptKind::kInformation) override;
    bool YesNo(std::string_view text, std::string_view caption = {}) override;
    void TopmostOk(std::string_view text, std::string_view caption = {}) override;
    std::optional<std::string> OpenFile(const FileDialogRequest& request) override;
    std::optional<std::string> SaveFile(const FileDialogRequest& request) override;

    // Shows the kept boxes on prompts, in the order they were asked for, and
    // forgets them.
    void ShowOn(Prompts& prompts);
    size_t Count() const;

private:
    struct Kept {
        bool topmost;
        std::string text;
        std::string caption;
        PromptKind kind;
    };
    mutable std::mutex m_mutex;
    std::vector<Kept> m_kept;
};

// One Apply at a time, ticked by the progress timer.
class ApplyRun {
public:
    // Work to run on the worker; its result says whether Apply worked.
    using Work = std::function<bool(Prompts& prompts)>;
    static constexpr int kTickMs = 50;
    static constexpr int kFrameCount = 10;
    // The animation stays this many ticks after the work has ended, so even
    // an Apply with nothing to send shows that it ran.
    static constexpr int kLingerTicks = 2;

    ApplyRun() = default;
    ApplyRun(const ApplyRun&) = delete;
    ApplyRun& operator=(const ApplyRun&) = delete;
    // Waits for a worker still running: no thread outlives its Apply.
    ~ApplyRun();

    // Starts an Apply: work on a new worker thread, or none (nothing to
    // send). False, and nothing started, while one is running.
    bool Start(Work work);
    bool Running() const { return m_running; }

    struct Step {
        int frame = 1;       // the picture to show, 1..10
        bool ended = false;  // the Apply is over: hide the progress
        bool worked = false; // with ended: what the work returned
    };
    // One tick of the progress timer. At the end the worker is joined, the
    // run is over and the kept message boxes are in KeptPrompts().
    Step Tick();
    // The message boxes the work asked for, to show once the run has ended.
    HeldPrompts& KeptPrompts() { return m_prompts; }
    // Waits for the worker (shutdown); the run stays to be ended by Tick.
    void Wait();

private:
    std::thread m_worker;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_result{false};
    bool m_running = false;
    int m_frame = 0;
    int m_ticksAfterDone = 0;
    HeldPrompts m_prompts;
};

} // namespace velkarn
