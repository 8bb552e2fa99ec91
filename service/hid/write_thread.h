// Runs the library's hidraw writes on a thread of its own, so that a caller
// waits for a write only so long.
//
// A keyboard that stops taking reports holds hid_write in the kernel for up
// to 5 s; the program writes from its UI thread with its transaction lock
// held. Here the caller gives up after its limit and the handle passes to
// the thread, which closes it once the kernel lets go. Until then further
// writes are refused at once: the keyboard is not taking reports.
//
// Thread safety: Write from any thread, one write at a time (the service's
// write lock); Start and Stop from one thread.
#pragma once

#include "hid_port.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pylonet_hid {

class WriteThread {
public:
    enum class Outcome {
        kDone,  // the write returned; its result is the result
        kStuck, // not done within the limit: the handle now belongs to the thread
        kBusy,  // an earlier write is still stuck; nothing was written
    };

    WriteThread() = default;
    ~WriteThread();
    WriteThread(const WriteThread&) = delete;
    WriteThread& operator=(const WriteThread&) = delete;

    void Start();
    // Waits for a write in progress to return, then ends the thread.
    void Stop();
    // PortWrite on the thread. Bytes written or -1 when kDone, else -1.
    int Write(HidHandle* handle, const uint8_t* data, size_t length, std::chrono::milliseconds limit,
              Outcome& outcome);

private:
    struct Job {
        HidHandle* handle = nullptr;
        std::vector<uint8_t> bytes;
        bool started = false;
        bool done = false;
        bool abandoned = false;
        int result = -1;
    };
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::shared_ptr<Job> m_job; // the write in progress or waiting to start
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace pylonet_hid
