/*
 * Hands each write to one worker thread through a shared Job guarded by m_mutex. Write posts the
 * job and waits up to its limit, and Run performs PortWrite and marks the job done. When the
 * caller times out, it flags the job abandoned and leaves m_job set, so later writes get kBusy
 * until the worker returns, closes the handle and clears m_job.
 */
#include "write_thread.h"

#include "library_thread.h"

namespace pylonet_hid {

WriteThread::~WriteThread() {
    Stop();
}

void WriteThread::Start() {
    if (m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = false;
    }
    m_thread = StartLibraryThread([this] { Run(); });
}

void WriteThread::Stop() {
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    m_thread.join();
}

int WriteThread::Write(HidHandle* handle, const uint8_t* data, size_t length, std::chrono::milliseconds limit,
                       Outcome& outcome) {
    std::unique_lock lock(m_mutex);
    if (m_job || m_stop) {
        outcome = Outcome::kBusy;
        return -1;
    }
    auto job = std::make_shared<Job>();
    job->handle = handle;
    job->bytes.assign(data, data + length);
    m_job = job;
    m_cv.notify_all();
    // The Job is shared so it outlives whichever side finishes first.
    if (!m_cv.wait_for(lock, limit, [&] { return job->done; })) {
        job->abandoned = true;
        outcome = Outcome::kStuck;
        return -1;
    }
    m_job.reset();
    outcome = Outcome::kDone;
    return job->result;
}

void WriteThread::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [&] { return m_stop || (m_job && !m_job->started); });
        // A job that has not started is still written even when stopping, because Write refuses
        // new jobs once m_stop is set.
        if (!m_job || m_job->started)
            break; // stopping with nothing to write
        std::shared_ptr<Job> job = m_job;
        job->started = true;
        lock.unlock();
        // The lock is released during the write so that the caller's wait_for can time out
        // meanwhile.
        const int result = PortWrite(job->handle, job->bytes.data(), job->bytes.size());
        lock.lock();
        job->result = result;
        job->done = true;
        if (job->abandoned) {
            // The caller has gone; the handle is ours to close.
            PortClose(job->handle);
            m_job.reset();
        }
        m_cv.notify_all();
    }
}

} // namespace pylonet_hid
