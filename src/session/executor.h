// One thread that runs work in the order it was queued, one piece at a time.
// The session runs every keyboard exchange group here, so a download, a
// lighting write or the reads after an arrival never interleave, whichever
// thread asked for them.
//
// Thread safety: Post and Call may be used from any thread. Call from the
// executor's own thread runs the work at once (a group inside a group stays
// part of the outer one); after Stop it runs on the caller's thread, since
// there is nothing left to order it against. Stop runs what was queued
// before it and joins the thread; it must not be called from the executor.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace velkarn {

class Executor {
public:
    Executor();
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // Queues work; false (work dropped) once Stop has begun.
    bool Post(std::function<void()> work);

    // Runs group on the executor after everything queued before it and
    // returns its result; exceptions reach the caller.
    template <class F> auto Call(F&& group) -> std::invoke_result_t<F&> {
        using R = std::invoke_result_t<F&>;
        if (OnExecutor())
            return group();
        auto task = std::make_shared<std::packaged_task<R()>>([&group]() -> R { return group(); });
        std::future<R> result = task->get_future();
        if (!Post([task] { (*task)(); }))
            return group();
        return result.get();
    }

    bool OnExecutor() const { return std::this_thread::get_id() == m_id; }
    void Stop();

private:
    void Loop();

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
    std::thread::id m_id;
};

} // namespace velkarn
