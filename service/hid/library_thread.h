// Threads the library starts take none of the process's signals.
//
// hidapi's read returns -1 when a signal interrupts its poll, exactly as when
// the keyboard is pulled out, and the program (or a host embedding the
// library) may well use signals of its own. Blocking every asynchronous
// signal in our threads leaves them to the host's threads; the faults that a
// thread raises itself stay deliverable.
//
// Thread safety: may be called from any thread; the caller's mask is restored.
#pragma once

#include <csignal>
#include <pthread.h>
#include <thread>
#include <utility>

namespace pylonet_hid {

template <class Function> std::thread StartLibraryThread(Function&& function) {
    sigset_t blocked;
    sigset_t previous;
    sigfillset(&blocked);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
        sigdelset(&blocked, fault);
    pthread_sigmask(SIG_SETMASK, &blocked, &previous);
    std::thread thread(std::forward<Function>(function));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread;
}

} // namespace pylonet_hid
