// A fake hidapi for the tests of libpylonet.so: the hidapi functions the
// library calls (hid_init, hid_enumerate, hid_open_path, hid_write,
// hid_read_timeout, hid_close, ...), and the library's reads of a node's
// report descriptor and physical device (PortReportDescriptor,
// PortPhysicalDevice), implemented over the simulated keyboard's emulator
// core, as a set of hidraw nodes. The vendor node's writes go to the
// simulated keyboard's command handling and its replies come back as input
// of every open handle of that node; consumer events come back on the
// consumer node; writes to the indicator node are status writes. Unplugging
// the simulated keyboard removes its nodes and fails every handle opened
// before, like hidraw.
//
// It behaves as hidapi 0.13 over the Linux hidraw driver does, since nobody
// here has the keyboard and a fake that is kinder than the kernel hides the
// faults a user would meet first:
// - hid_enumerate lists one entry per collection, nested ones included, that
//   a Usage item precedes, with the usage page in force at the Collection
//   item; the list comes from the node's report descriptor.
// - Input reaches a handle only as the kernel passes it on: a numbered
//   node's report starts with its id and is dropped when no input report of
//   the descriptor declares that id; an unnumbered node's has no id byte.
// - A reader's queue holds 63 reports; when it is full the newest is
//   dropped.
// - A read fails with EINTR when a signal that the reading thread does not
//   block arrives (Signal), and when told to (FailNextRead).
// - A write may be stalled or cut short on demand.
//
// Thread safety: the hid_* functions and the controls may be called from any
// thread; Attach and Detach only while the library under test is stopped.
#pragma once

#include "sim_keyboard.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fake_hid {

enum class Role { kOther, kVendor, kConsumer, kIndicator };

struct Node {
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    Role role = Role::kOther;
    // Part of the simulated keyboard: listed only while it is plugged in.
    bool keyboard = true;
    // The node's report descriptor.
    std::vector<uint8_t> descriptor;
    // The USB device the node belongs to (its sysfs parent).
    std::string physical;
};

// The consumer node's descriptor: the consumer collection's own input report
// has id kConsumerReportId, the system-control collection's kSystemReportId.
constexpr uint8_t kConsumerReportId = 0x01;
constexpr uint8_t kSystemReportId = 0x06;
// Reports a hidraw reader queues before the newest are dropped.
constexpr size_t kQueueLimit = 63;

struct Written {
    std::string path;
    std::vector<uint8_t> bytes;
};

// Report descriptors of the keyboard's nodes.
std::vector<uint8_t> VendorDescriptor(uint16_t usage);
std::vector<uint8_t> ConsumerDescriptor();
std::vector<uint8_t> BootKeyboardDescriptor();

// The keyboard's nodes with a decoy vendor collection before the real one,
// a node with two top-level collections (one with a nested collection), and
// another maker's device with the same vendor usage.
std::vector<Node> KeyboardNodes(uint16_t vendorId, uint16_t productId);
// A second keyboard of the same kind (always present, never answers),
// listed before or after the simulated one.
std::vector<Node> SecondKeyboardNodes(uint16_t vendorId, uint16_t productId);

// What hidapi 0.13 lists for a descriptor: (usage page, usage) per entry.
std::vector<std::pair<uint16_t, uint16_t>> ListedUsages(const std::vector<uint8_t>& descriptor);

void Attach(pylonet_sim::SimKeyboard& keyboard, std::vector<Node> nodes);
void Detach();

// open() of the node fails with EACCES.
void SetDenied(const std::string& path, bool denied);
// Every node of the simulated keyboard is denied while `pending`: the node
// exists before udev has applied the seat's access rights to it.
void SetAccessPending(bool pending);
std::vector<Written> Writes();
// Handles open on the node now.
int OpenHandles(const std::string& path);
// An input report on every open handle of the node, as the device sends it
// on the wire (the id first on a numbered node); the kernel's rules apply.
void Inject(const std::string& path, std::vector<uint8_t> report);
// The keyboard unplugged and plugged in again at once: every handle opened
// before fails, yet no enumeration ever sees it gone.
void Replug();
// Opens of the node refused for want of access so far.
int DeniedOpens(const std::string& path);
// Calls of hid_enumerate so far.
int EnumerateCalls();
// Reads blocked in hid_read_timeout now.
int WaitingReads();
// A signal sent to the process: every read blocked on a thread that does not
// block `signal` returns -1 with EINTR. How many were interrupted.
int Signal(int signal);
// The next read of each handle open on the node fails with `error`, the
// device staying there.
void FailNextRead(const std::string& path, int error);
// Writes to the node block for `stall` and then fail with ETIMEDOUT, as a
// keyboard that does not take the report does (the kernel gives up after
// 5 s); zero: writes go through again.
void StallWrites(const std::string& path, std::chrono::milliseconds stall);
// Writes to the node report this many bytes fewer than asked; 0: whole.
void ShortWrites(const std::string& path, size_t missing);

} // namespace fake_hid
