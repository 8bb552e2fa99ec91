// Apply off the UI thread: the save and download steps, the worker's life
// (joined, never left behind), the progress frames and the message boxes
// kept until the UI thread can show them.
#include "store/profile_file.h"
#include "store/store_fixture.h"
#include "ui/logic/profile_apply.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace velkarn::test {
namespace {

// A door the worker waits at until the test opens it.
class Door {
public:
    void Wait() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_open; });
    }
    void Open() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

// Ticks (a millisecond apart, so a worker can finish) until the run ends;
// the frames shown on the way.
std::vector<int> TickToEnd(ApplyRun& run, ApplyRun::Step& last) {
    std::vector<int> frames;
    for (int i = 0; i < 10000; ++i) {
        last = run.Tick();
        if (last.ended)
            return frames;
        frames.push_back(last.frame);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the run never ended";
    return frames;
}

TEST(ApplyRunTest, NothingToSendStillShowsTheProgressBriefly) {
    ApplyRun run;
    ASSERT_TRUE(run.Start({}));
    EXPECT_TRUE(run.Running());
    ApplyRun::Step last;
    EXPECT_EQ(TickToEnd(run, last), (std::vector<int>{1, 2}));
    EXPECT_FALSE(last.worked);
    EXPECT_FALSE(run.Running());
}

TEST(ApplyRunTest, FramesCycleWhileTheWorkerRunsAndItsResultArrivesAtTheEnd) {
    ApplyRun run;
    Door door;
    ASSERT_TRUE(run.Start([&door](Prompts& prompts) {
        door.Wait();
        prompts.TopmostOk("tight");
        prompts.Ok("second");
        return true;
    }));
    EXPECT_FALSE(run.Start({})) << "one Apply at a time";
    std::vector<int> frames;
    for (int i = 0; i < 12; ++i) {
        const ApplyRun::Step step = run.Tick();
        ASSERT_FALSE(step.ended);
        frames.push_back(step.frame);
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2}));
    door.Open();
    ApplyRun::Step last;
    TickToEnd(run, last);
    EXPECT_TRUE(last.worked);

    ScriptedPrompts shown;
    run.KeptPrompts().ShowOn(shown);
    EXPECT_EQ(shown.Messages(), (std::vector<std::string>{"topmost:tight", "ok:second"}));
    EXPECT_EQ(run.KeptPrompts().Count(), 0u);
    EXPECT_TRUE(run.Start({})) << "a new Apply after the end";
}

TEST(ApplyRunTest, DestroyingTheRunWaitsForItsWorker) {
    std::atomic<bool> finished{false};
    Door door;
    {
        ApplyRun run;
        run.Start([&](Prompts&) {
            door.Wait();
            finished = true;
            return false;
        });
        run.Tick();
        door.Open();
    }
    EXPECT_TRUE(finished);
}

TEST(DeferredPromptsTest, QuestionsAreAnsweredNoAndFileDialogsCancelled) {
    HeldPrompts prompts;
    EXPECT_FALSE(prompts.YesNo("sure?"));
    EXPECT_FALSE(prompts.OpenFile({}));
    EXPECT_FALSE(prompts.SaveFile({}));
    EXPECT_EQ(prompts.Count(), 0u);
}

} // namespace
} // namespace velkarn::test
