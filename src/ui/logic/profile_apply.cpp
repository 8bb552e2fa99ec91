/*
 * Runs an Apply in the background: HeldPrompts keeps under a mutex the boxes asked for off the UI
 * thread, and ApplyRun starts the work on one worker, steps the progress frame per tick and joins
 * the worker once it is done and the linger ticks have passed. The UI thread calls Start, then
 * Tick until it ends, then shows KeptPrompts.
 */
#include "ui/logic/profile_apply.h"

#include <system_error>

namespace velkarn {

void HeldPrompts::Ok(std::string_view text, std::string_view caption, PromptKind kind) {
    std::lock_guard lock(m_mutex);
    // Text and caption are copied, since the views need not outlive the call.
    m_kept.push_back({false, std::string(text), std::string(caption), kind});
}

bool HeldPrompts::YesNo(std::string_view, std::string_view) {
    return false;
}

void HeldPrompts::TopmostOk(std::string_view text, std::string_view caption) {
    std::lock_guard lock(m_mutex);
    m_kept.push_back({true, std::string(text), std::string(caption), PromptKind::kWarning});
}

std::optional<std::string> HeldPrompts::OpenFile(const FileDialogRequest&) {
    return std::nullopt;
}

std::optional<std::string> HeldPrompts::SaveFile(const FileDialogRequest&) {
    return std::nullopt;
}

// The boxes are shown after the lock is released, so a box waiting for the user never holds the
// mutex; any asked for meanwhile wait for the next call.
void HeldPrompts::ShowOn(velkarn::Prompts& prompts) {
    std::vector<Kept> kept;
    {
        std::lock_guard lock(m_mutex);
        kept.swap(m_kept);
    }
    for (const Kept& box : kept) {
        if (box.topmost)
            prompts.TopmostOk(box.text, box.caption);
        else
            prompts.Ok(box.text, box.caption, box.kind);
    }
}

size_t HeldPrompts::Count() const {
    std::lock_guard lock(m_mutex);
    return m_kept.size();
}

ApplyRun::~ApplyRun() {
    Wait();
}

// m_running stays true until Tick has joined the worker, so m_worker never gets a new thread while
// holding one. With no work the run ends after the linger ticks with worked false.
bool ApplyRun::Start(Work work) {
    if (m_running)
        return false;
    m_running = true;
    m_frame = 0;
    m_ticksAfterDone = 0;
    m_result = false;
    if (!work) {
        m_done = true;
        return true;
    }
    m_done = false;
    try {
        m_worker = std::thread([this, work = std::move(work)] {
            m_result = work(m_prompts);
            m_done = true;
        });
    } catch (const std::system_error&) {
        // No thread to be had: Apply runs here, without the animation.
        m_result = work(m_prompts);
        m_done = true;
    }
    return true;
}

ApplyRun::Step ApplyRun::Tick() {
    Step step;
    if (!m_running) {
        step.ended = true;
        return step;
    }
    // Frames wrap 10 to 1. With the work already done, ticks 1 and 2 linger and the third ends the
    // run.
    m_frame = m_frame % kFrameCount + 1;
    step.frame = m_frame;
    if (!m_done)
        return step;
    if (++m_ticksAfterDone <= kLingerTicks)
        return step;
    Wait();
    m_running = false;
    step.ended = true;
    step.worked = m_result;
    return step;
}

void ApplyRun::Wait() {
    if (m_worker.joinable())
        m_worker.join();
}

} // namespace velkarn
