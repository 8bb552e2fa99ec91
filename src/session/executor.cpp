/*
 * Runs queued work on a thread it owns, one item at a time and in queue order. Post appends under
 * m_mutex and wakes Loop, which runs each item outside the lock. Stop sets m_stopping and joins.
 * Since Loop quits only once the queue is empty, everything posted before Stop still runs.
 */
#include "session/executor.h"

namespace velkarn {

Executor::Executor() {
    // The id is known before any Call can compare against it.
    std::unique_lock lock(m_mutex);
    m_thread = std::thread([this] { Loop(); });
    m_id = m_thread.get_id();
}

Executor::~Executor() {
    Stop();
}

bool Executor::Post(std::function<void()> work) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        m_queue.push_back(std::move(work));
    }
    m_cv.notify_one();
    return true;
}

void Executor::Stop() {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping && !m_thread.joinable())
            return;
        m_stopping = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void Executor::Loop() {
    {
        // Waits for the constructor to have stored the id.
        std::lock_guard lock(m_mutex);
    }
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // The queue can be empty here only with m_stopping set.
            if (m_queue.empty())
                return;
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        work();
    }
}

} // namespace velkarn
