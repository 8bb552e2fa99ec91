// The heap through the program's start. Building the window allocates some
// tens of megabytes in thousands of pieces (widgets, decoded pictures, the
// keys' looks), and every first touch of a fresh page of them is a page
// fault. On some virtual machines a fault costs over 10 microseconds, most
// of it the trap itself: tens of milliseconds of the start the user waits
// through. The kernel fills a range's pages in one call for a small part of
// that, and in 2 MB pages where it can.
//
// PrepareStartHeap gives the main heap a block of memory filled that way and
// keeps freed memory in the heap; SettleStartHeap, once the start is over,
// puts the allocator back to its ordinary behaviour and returns to the
// system what the start no longer uses. Both do nothing where the C library
// is not glibc; a kernel without the calls only leaves the pages to fault.
//
// Thread safety: call both on the main thread; Prepare before other threads
// allocate (the main heap is the main thread's).
#pragma once

#include <cstddef>

namespace velkarn {

void PrepareStartHeap(std::size_t bytes);
// Fills the pages of a range of fresh memory in one call, in 2 MB pages
// where the kernel gives them, instead of a fault per page on first touch.
// Its contents stay as they are.
void FillPages(void* at, std::size_t length);
void SettleStartHeap();

} // namespace velkarn
