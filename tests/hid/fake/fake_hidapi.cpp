/*
 * Stands in for hidapi in tests: hid_enumerate, hid_open_path, hid_read_timeout and hid_write work
 * on a list of fake nodes installed by Attach, and input from a simulated keyboard reaches open
 * handles through the notification callbacks Attach registers. The shared data lives in one State
 * behind one mutex; reads block on its condition variable, and each change that could end a read
 * notifies it. Each handle records the connection number at open, so a replug, detach or presence
 * change leaves older handles dead while new opens still work. Control functions let a test deny
 * opens, inject reports, signal or fail reads and make writes stall or come up short, then inspect
 * recorded writes and counters.
 */
#include "fake_hidapi.h"

#include "hid_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <hidapi.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <set>
#include <thread>
#include <utility>

// One open handle: connection is the State counter at open time and the handle works only while
// the two match; input holds wire-form reports, oldest first.
struct hid_device_ {
    std::string path;
    fake_hid::Role role = fake_hid::Role::kOther;
    uint64_t connection = 0;
    std::deque<std::vector<uint8_t>> input;
    // The read in progress: the reading thread's signal mask, and whether a
    // signal or an injected failure ends it.
    bool reading = false;
    // Filled by hid_read_timeout with the reading thread's mask; Signal skips a reader whose mask
    // blocks the signal.
    sigset_t mask{};
    // Errno for the next read, set by Signal or FailNextRead; a nonzero value ends a waiting read
    // and is reset to 0 when consumed.
    int failWith = 0;
    // Text for hid_error, set on failures and never cleared, so it survives later successful
    // calls.
    std::wstring error;
};

namespace fake_hid {
namespace {

// What the kernel knows of a node's reports from its descriptor.
struct Reports {
    // True once any Report ID item appears; from then on an incoming report must start with a
    // declared input id.
    bool numbered = false;
    // The report id in force at each Input item, 0 for inputs that come before any Report ID item.
    std::set<uint8_t> inputIds;
};

// Per-path write faults from StallWrites and ShortWrites, kept until the next Attach clears them.
struct Misbehaviour {
    std::chrono::milliseconds stall{0};
    size_t missing = 0;
};

// Shared by the test thread, reading threads and keyboard callbacks; the functions below touch it
// with mutex held, apart from Detach's first look at keyboard.
struct State {
    std::mutex mutex;
    std::condition_variable cv;
    pylonet_sim::SimKeyboard* keyboard = nullptr;
    std::vector<Node> nodes;
    std::vector<Reports> reports; // one per node
    std::set<std::string> denied;
    // Refused opens per path since the last Attach, read by DeniedOpens.
    std::map<std::string, int> deniedOpens;
    // While set, each keyboard node refuses hid_open_path with EACCES.
    bool accessPending = false;
    // Handles between hid_open_path and hid_close, dead ones included.
    std::set<hid_device*> open;
    std::vector<Written> writes;
    std::map<std::string, Misbehaviour> misbehaviour;
    bool present = false;
    uint64_t connection = 0; // changes with every plug and unplug
    int enumerateCalls = 0;
};

State& S() {
    static State state;
    return state;
}

InterfaceSelector SimSelector(uint16_t page, uint16_t usage) {
    return InterfaceSelector{kPylonetSelectorFlags, 0, 0, page, usage, 0};
}

// A handle works only while the keyboard is present and nothing has bumped the connection since it
// opened; Replug, Attach, Detach and a presence change all bump it.
bool Alive(const State& s, const hid_device* d) {
    return s.present && d->connection == s.connection;
}

// Size of the item at `at` (prefix and data), 0 when it runs past the end.
size_t ItemLength(const std::vector<uint8_t>& d, size_t at, size_t& dataLength) {
    // 0xFE starts a long item: the next byte is its data length and the data follows a third
    // prefix byte, so the item spans 3 + length bytes.
    if (d[at] == 0xFE) {
        if (at + 1 >= d.size())
            return 0;
        dataLength = d[at + 1];
        return at + 3 + dataLength <= d.size() ? 3 + dataLength : 0;
    }
    // Short item: the low two bits give 0, 1, 2 or, for 3, four data bytes; e.g. 0x26 carries two
    // bytes, so the item is 3 long.
    dataLength = (d[at] & 3) == 3 ? 4 : (d[at] & 3);
    return at + 1 + dataLength <= d.size() ? 1 + dataLength : 0;
}

// Little-endian value of the data bytes after the one-byte prefix; e.g. 0x26 0xFF 0x03 gives
// 0x03FF.
uint32_t ItemValue(const std::vector<uint8_t>& d, size_t at, size_t dataLength) {
    uint32_t value = 0;
    for (size_t i = 0; i < dataLength && i < 4; ++i)
        value |= uint32_t{d[at + 1 + i]} << (8 * i);
    return value;
}

// hid-core's view: input report ids, and whether the node numbers reports.
Reports KernelReports(const std::vector<uint8_t>& d) {
    Reports out;
    uint8_t id = 0;
    for (size_t at = 0; at < d.size();) {
        size_t dataLength = 0;
        const size_t length = ItemLength(d, at, dataLength);
        if (length == 0)
            break;
        // With the size bits masked, 0x84 is Report ID and 0x80 an Input item; for
        // ConsumerDescriptor the ids are kConsumerReportId, 2, 3, 4, 0x10, 0x11, 0xFF and
        // kSystemReportId.
        const uint8_t cmd = d[at] & 0xFC;
        if (cmd == 0x84) {
            id = static_cast<uint8_t>(ItemValue(d, at, dataLength));
            out.numbered = true;
        } else if (cmd == 0x80) {
            out.inputIds.insert(id);
        }
        at += length;
    }
    return out;
}

// Queues a report on every open handle of the node, as hidraw_report_event
// does: a full queue drops the newest.
void QueueLocked(State& s, const std::string& path, const std::vector<uint8_t>& report) {
    // Dead handles get nothing, so input from before a replug never reaches old handles; a handle
    // already holding kQueueLimit reports loses this one.
    for (hid_device* d : s.open) {
        if (d->path != path || !Alive(s, d) || d->input.size() >= kQueueLimit)
            continue;
        d->input.push_back(report);
    }
    // Wakes every blocked read even if no handle took the report; each rechecks its own readiness.
    s.cv.notify_all();
}

// A report as the device sends it: the kernel drops a numbered report whose
// id no input report of the descriptor declares.
void FromWireLocked(State& s, size_t node, const std::vector<uint8_t>& wire) {
    const Reports& r = s.reports[node];
    // An unnumbered node takes any nonempty report as it is.
    if (wire.empty() || (r.numbered && !r.inputIds.count(wire[0])))
        return;
    QueueLocked(s, s.nodes[node].path, wire);
}

// Input from the simulated keyboard, in the form the library interface
// promises (id first, 0x00 on an unnumbered node), back to what the wire
// carries.
void Deliver(Role role, const uint8_t* data, uint32_t length) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    for (size_t i = 0; i < s.nodes.size(); ++i) {
        // Only keyboard nodes of the matching role receive its input; an empty notification is
        // ignored.
        if (s.nodes[i].role != role || !s.nodes[i].keyboard || length == 0)
            continue;
        // Numbered: the id byte is part of the wire report and stays. Unnumbered: a leading 0x00
        // is stripped, e.g. 00 1A 2B queues 1A 2B; any other first byte drops the report.
        if (s.reports[i].numbered)
            FromWireLocked(s, i, std::vector<uint8_t>(data, data + length));
        else if (data[0] == 0x00)
            FromWireLocked(s, i, std::vector<uint8_t>(data + 1, data + length));
    }
}

// Vendor interface callback: input goes to kVendor nodes, and a device count notification sets
// presence. Returns 1 whatever the kind.
int32_t ControlInput(const ServiceNotification* n) {
    if (n->kind == kPylonetNotifyInput && n->request->data) {
        Deliver(Role::kVendor, n->request->data, n->request->count);
    } else if (n->kind == kPylonetNotifyDeviceCount) {
        State& s = S();
        std::lock_guard lock(s.mutex);
        const bool present = n->request->count > 0;
        // Only a real change bumps the connection, so repeating the same presence leaves open
        // handles alive; waiters wake to see the hang-up.
        if (present != s.present) {
            s.present = present;
            ++s.connection;
            s.cv.notify_all();
        }
    }
    return 1;
}

// Consumer interface callback; its data sits under request->input while the length is still
// request->count.
int32_t ConsumerInput(const ServiceNotification* n) {
    if (n->kind == kPylonetNotifyInput && n->request->input && n->request->input->data)
        Deliver(Role::kConsumer, n->request->input->data, n->request->count);
    return 1;
}

// Allocated with malloc so hid_free_enumeration can release it with free.
char* Duplicate(const std::string& text) {
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// Points into nodes, so it is valid only while the mutex is held and nodes is not replaced.
const Node* FindLocked(const State& s, const std::string& path) {
    auto node = std::find_if(s.nodes.begin(), s.nodes.end(), [&](const Node& n) { return n.path == path; });
    return node == s.nodes.end() ? nullptr : &*node;
}

} // namespace

// Vendor page 0xFF1C with a 63-byte input and output under report id 4, keeping only the usage's
// low byte; ListedUsages gives one pair, (0xFF1C, usage).
std::vector<uint8_t> VendorDescriptor(uint16_t usage) {
    return {
        0x06, 0x1C,
        0xFF,                              // Usage Page (vendor 0xFF1C)
        0x09, static_cast<uint8_t>(usage), // Usage
        0xA1, 0x01,                        // Collection (Application)
        0x85, 0x04,                        //   Report ID 4
        0x15, 0x00,
        0x26, 0xFF,
        0x00, //   logical 0..255
        0x75, 0x08,
        0x95, 0x3F, //   63 bytes
        0x09, 0x01,
        0x81, 0x02, //   Input
        0x09, 0x02,
        0x91, 0x02, //   Output
        0xC0,       // End Collection
    };
}

// ListedUsages gives three pairs, (0x0C, 1), (0x0C, 3) and (0x01, 0x80), so hid_enumerate lists a
// node with this descriptor three times.
std::vector<uint8_t> ConsumerDescriptor() {
    return {
        0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, // Consumer Control
        0x85, kConsumerReportId,            //   report id
        0x15, 0x00, 0x26, 0xFF, 0x03,       //   logical 0..1023
        0x19, 0x00, 0x2A, 0xFF, 0x03,       //   usages 0..1023
        0x75, 0x10, 0x95, 0x01, 0x81, 0x00, //   one 16-bit input
        0x75, 0x08, 0x81, 0x01,             //   one byte of padding
        // The keyboard's own notices (bank toggle, lighting changed, tray
        // icon), three bytes each, in a nested collection of their own.
        0x09, 0x03, 0xA1, 0x02,             //   Collection (Logical), usage 3
        0x15, 0x00, 0x26, 0xFF, 0x00,       //     logical 0..255
        0x75, 0x08, 0x95, 0x03,             //     3 bytes
        0x85, 0x02, 0x09, 0x03, 0x81, 0x02, //
        0x85, 0x03, 0x09, 0x03, 0x81, 0x02, //
        0x85, 0x04, 0x09, 0x03, 0x81, 0x02, //
        0x85, 0x10, 0x09, 0x03, 0x81, 0x02, //
        0x85, 0x11, 0x09, 0x03, 0x81, 0x02, //
        0x85, 0xFF, 0x09, 0x03, 0x81, 0x02, //
        0xC0,                               //   End Collection
        0xC0,                               // End Collection
        0x05, 0x01, 0x09, 0x80, 0xA1, 0x01, // System Control
        0x85, kSystemReportId,              //   report id
        0x19, 0x81, 0x29, 0x83, 0x15, 0x00, //   sleep, wake...
        0x25, 0x01, 0x75, 0x01, 0x95, 0x03, //
        0x81, 0x02, 0x95, 0x05, 0x81, 0x01, //   3 bits, 5 of padding
        0xC0,                               // end
    };
}

// Without a Report ID item the node is unnumbered, so FromWireLocked does no id check; it is
// listed once as (0x01, 0x06).
std::vector<uint8_t> BootKeyboardDescriptor() {
    return {
        0x05, 0x01, 0x09, 0x06, 0xA1, 0x01,             // Keyboard, no report ids
        0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, //   modifiers
        0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, //
        0x95, 0x01, 0x75, 0x08, 0x81, 0x01,             //   reserved
        0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x26, 0xFF, //   six keys
        0x00, 0x19, 0x00, 0x2A, 0xFF, 0x00, 0x81, 0x00, //
        0xC0,                                           //
    };
}

// Five keyboard nodes on one USB path, of which the kConsumer and kVendor ones receive input and
// the kIndicator one forwards writes, plus a node of the next vendor id on another port that stays
// listed while the keyboard is unplugged.
std::vector<Node> KeyboardNodes(uint16_t vendorId, uint16_t productId) {
    const std::string usb = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1";
    // LED page 0x08, usage 0x89, report id 5 with a one-byte output, matching the selector
    // hid_write uses for the kIndicator role.
    const std::vector<uint8_t> indicator = {
        0x05, 0x08, 0x09, 0x89, 0xA1, 0x01, // LED page, usage 0x89
        0x85, 0x05, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x01, 0x09, 0x01, 0x91, 0x02, //
        0xC0,
    };
    return {
        {"/dev/fake-hidraw0", vendorId, productId, Role::kOther, true, BootKeyboardDescriptor(), usb},
        {"/dev/fake-hidraw1", vendorId, productId, Role::kConsumer, true, ConsumerDescriptor(), usb},
        {"/dev/fake-hidraw2", vendorId, productId, Role::kOther, true, VendorDescriptor(0x91), usb},
        {"/dev/fake-hidraw3", vendorId, productId, Role::kVendor, true, VendorDescriptor(0x92), usb},
        {"/dev/fake-hidraw4", vendorId, productId, Role::kIndicator, true, indicator, usb},
        {"/dev/fake-hidraw5", static_cast<uint16_t>(vendorId + 1), productId, Role::kOther, false,
         VendorDescriptor(0x92), "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2"},
    };
}

// A second device on another port whose nodes are not the keyboard's: always listed and openable,
// never fed simulated input, and writes to them are recorded without reaching the keyboard.
std::vector<Node> SecondKeyboardNodes(uint16_t vendorId, uint16_t productId) {
    const std::string usb = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-3";
    return {
        {"/dev/fake-hidraw6", vendorId, productId, Role::kOther, false, ConsumerDescriptor(), usb},
        {"/dev/fake-hidraw7", vendorId, productId, Role::kOther, false, VendorDescriptor(0x92), usb},
    };
}

std::vector<std::pair<uint16_t, uint16_t>> ListedUsages(const std::vector<uint8_t>& d) {
    // hidapi 0.13's get_next_hid_usage: a Collection item preceded by a
    // Usage item gives a pair, at any depth; the page is the one in force at
    // the Collection item, a 4-byte usage is cut to its low half; a
    // descriptor without collections gives its usage once.
    std::vector<std::pair<uint16_t, uint16_t>> out;
    uint16_t page = 0;
    uint16_t usage = 0;
    bool found = false;
    for (size_t at = 0; at < d.size();) {
        size_t dataLength = 0;
        const size_t length = ItemLength(d, at, dataLength);
        // A truncated item returns the pairs gathered so far and skips the single-usage fallback
        // below.
        if (length == 0)
            return out;
        // Masked tags: 0x04 Usage Page, 0x08 Usage, 0xA0 Collection; Input, Output, Feature and
        // End Collection drop a pending usage, other items leave it.
        switch (d[at] & 0xFC) {
        case 0x04:
            page = static_cast<uint16_t>(ItemValue(d, at, dataLength));
            break;
        case 0x08:
            usage = static_cast<uint16_t>(ItemValue(d, at, dataLength));
            found = true;
            break;
        case 0xA0:
            if (found)
                out.emplace_back(page, usage);
            found = false;
            break;
        case 0x80:
        case 0x90:
        case 0xB0:
        case 0xC0:
            found = false;
            break;
        default:
            break;
        }
        at += length;
    }
    if (out.empty() && found)
        out.emplace_back(page, usage);
    return out;
}

// Replaces the nodes and resets denials, recorded writes, faults and the enumerate count; open
// handles stay in the set, and the connection bump makes them dead.
void Attach(pylonet_sim::SimKeyboard& keyboard, std::vector<Node> nodes) {
    uint32_t unit = 0;
    const InterfaceSelector vendor = SimSelector(pylonet_sim::kSimVendorPage, pylonet_sim::kSimVendorUsage);
    const InterfaceSelector consumer =
        SimSelector(pylonet_sim::kSimConsumerPage, pylonet_sim::kSimConsumerUsage);
    {
        State& s = S();
        std::lock_guard lock(s.mutex);
        s.keyboard = &keyboard;
        s.nodes = std::move(nodes);
        s.reports.clear();
        for (const Node& node : s.nodes)
            s.reports.push_back(KernelReports(node.descriptor));
        s.denied.clear();
        s.deniedOpens.clear();
        s.accessPending = false;
        s.writes.clear();
        s.misbehaviour.clear();
        // Presence starts from the keyboard; later changes arrive as device count notifications in
        // ControlInput.
        s.present = keyboard.Plugged();
        ++s.connection;
        s.enumerateCalls = 0;
    }
    // Registered after the mutex is released, as the callbacks lock it themselves.
    keyboard.AsyncRead(&vendor, &ControlInput, 0, &unit);
    keyboard.AsyncRead(&consumer, &ConsumerInput, 0, &unit);
}

void Detach() {
    State& s = S();
    // The keyboard is drained without the mutex held, since the notification callbacks lock it.
    if (s.keyboard)
        s.keyboard->Drain();
    std::lock_guard lock(s.mutex);
    s.keyboard = nullptr;
    s.nodes.clear();
    s.reports.clear();
    s.present = false;
    ++s.connection;
    // Wakes blocked reads so they fail with the disconnect error.
    s.cv.notify_all();
}

// A denied path fails hid_open_path with EACCES whether or not it is a keyboard node, until
// cleared here or by Attach.
void SetDenied(const std::string& path, bool denied) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (denied)
        s.denied.insert(path);
    else
        s.denied.erase(path);
}

void SetAccessPending(bool pending) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.accessPending = pending;
}

std::vector<Written> Writes() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return s.writes;
}

// Counts handles not yet closed, including those a replug made dead.
int OpenHandles(const std::string& path) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return static_cast<int>(
        std::count_if(s.open.begin(), s.open.end(), [&](const hid_device* d) { return d->path == path; }));
}

// Goes round the role and keyboard checks but keeps the kernel's id filter: on a numbered node the
// first byte must be a declared input id.
void Inject(const std::string& path, std::vector<uint8_t> report) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    for (size_t i = 0; i < s.nodes.size(); ++i)
        if (s.nodes[i].path == path)
            FromWireLocked(s, i, report);
}

// Presence stays as it is, so older handles turn dead while new opens still succeed.
void Replug() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    ++s.connection;
    s.cv.notify_all();
}

// Counts EACCES refusals since the last Attach; ENOENT failures are not counted.
int DeniedOpens(const std::string& path) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    auto it = s.deniedOpens.find(path);
    return it == s.deniedOpens.end() ? 0 : it->second;
}

int EnumerateCalls() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return s.enumerateCalls;
}

int WaitingReads() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return static_cast<int>(
        std::count_if(s.open.begin(), s.open.end(), [](hid_device* d) { return d->reading; }));
}

// Acts as delivery of the signal to each reading thread: a reader whose saved mask blocks it keeps
// waiting, any other gets EINTR. Returns how many were hit; a sigismember error counts as not
// blocked.
int Signal(int signal) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    int interrupted = 0;
    for (hid_device* d : s.open) {
        if (!d->reading || sigismember(&d->mask, signal) == 1)
            continue;
        d->failWith = EINTR;
        ++interrupted;
    }
    s.cv.notify_all();
    return interrupted;
}

// Arms every handle on the path, reading or not: its next read returns -1 with this errno even
// with reports queued, and a later call overwrites an unused value.
void FailNextRead(const std::string& path, int error) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    for (hid_device* d : s.open)
        if (d->path == path)
            d->failWith = error;
    s.cv.notify_all();
}

// A stall wins over a short write: hid_write sleeps this long, then fails with ETIMEDOUT; zero
// turns it off.
void StallWrites(const std::string& path, std::chrono::milliseconds stall) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.misbehaviour[path].stall = stall;
}

// Writes on the path return length minus missing, at least 0, and never reach the keyboard; e.g.
// 64 bytes with missing 1 return 63.
void ShortWrites(const std::string& path, size_t missing) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.misbehaviour[path].missing = missing;
}

} // namespace fake_hid

namespace pylonet_hid {

// Copy of the node's descriptor, empty when no node has this path.
std::vector<uint8_t> PortReportDescriptor(const std::string& path) {
    auto& s = fake_hid::S();
    std::lock_guard lock(s.mutex);
    const fake_hid::Node* node = fake_hid::FindLocked(s, path);
    return node ? node->descriptor : std::vector<uint8_t>{};
}

std::string PortPhysicalDevice(const std::string& path) {
    auto& s = fake_hid::S();
    std::lock_guard lock(s.mutex);
    const fake_hid::Node* node = fake_hid::FindLocked(s, path);
    return node ? node->physical : std::string{};
}

} // namespace pylonet_hid

using fake_hid::Alive;
using fake_hid::Role;
using fake_hid::S;

extern "C" {

int hid_init(void) {
    return 0;
}
int hid_exit(void) {
    return 0;
}

// Zero vendor or product id matches any; unplugged keyboard nodes are skipped, and other nodes
// appear once per usage pair, in node order, kept by the tail pointer. A node with no pair is not
// listed.
hid_device_info* hid_enumerate(unsigned short vendor_id, unsigned short product_id) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    ++s.enumerateCalls;
    hid_device_info* head = nullptr;
    hid_device_info** tail = &head;
    for (const fake_hid::Node& node : s.nodes) {
        if ((node.keyboard && !s.present) || (vendor_id && node.vendorId != vendor_id) ||
            (product_id && node.productId != product_id))
            continue;
        for (const auto& [page, usage] : fake_hid::ListedUsages(node.descriptor)) {
            // calloc leaves each field not set here zero or null.
            auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
            info->path = fake_hid::Duplicate(node.path);
            info->vendor_id = node.vendorId;
            info->product_id = node.productId;
            info->usage_page = page;
            info->usage = usage;
            info->bus_type = HID_API_BUS_USB;
            *tail = info;
            tail = &info->next;
        }
    }
    return head;
}

void hid_free_enumeration(hid_device_info* devs) {
    while (devs) {
        hid_device_info* next = devs->next;
        std::free(devs->path);
        std::free(devs);
        devs = next;
    }
}

hid_device* hid_open_path(const char* path) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    const fake_hid::Node* node = fake_hid::FindLocked(s, path);
    // Missing or unplugged is checked first, so such an open is not counted as denied.
    if (!node || (node->keyboard && !s.present)) {
        errno = ENOENT;
        return nullptr;
    }
    if (s.denied.count(path) || (node->keyboard && s.accessPending)) {
        ++s.deniedOpens[path];
        errno = EACCES;
        return nullptr;
    }
    // The handle takes the current connection; a later bump makes it dead.
    auto* device = new hid_device{path, node->role, s.connection, {}, false, {}, 0, {}};
    s.open.insert(device);
    return device;
}

void hid_close(hid_device* dev) {
    if (!dev)
        return;
    auto& s = S();
    {
        std::lock_guard lock(s.mutex);
        // Leaving the set under the mutex stops Signal, FailNextRead and QueueLocked reaching the
        // handle before it is freed.
        s.open.erase(dev);
    }
    delete dev;
}

int hid_write(hid_device* dev, const unsigned char* data, size_t length) {
    auto& s = S();
    pylonet_sim::SimKeyboard* keyboard = nullptr;
    fake_hid::Misbehaviour misbehaviour;
    {
        std::lock_guard lock(s.mutex);
        // A dead handle fails with ENODEV and the write is not recorded.
        if (!Alive(s, dev)) {
            errno = ENODEV;
            return -1;
        }
        // Recorded before the faults apply, so stalled and short writes also show in Writes.
        s.writes.push_back({dev->path, std::vector<uint8_t>(data, data + length)});
        keyboard = s.keyboard;
        if (auto it = s.misbehaviour.find(dev->path); it != s.misbehaviour.end())
            misbehaviour = it->second;
    }
    // Sleeps without the mutex, so other threads go on during the stall.
    if (misbehaviour.stall.count() > 0) {
        std::this_thread::sleep_for(misbehaviour.stall);
        dev->error = L"hid_write: Connection timed out";
        errno = ETIMEDOUT;
        return -1;
    }
    if (misbehaviour.missing > 0)
        return static_cast<int>(length - std::min(length, misbehaviour.missing));
    // Without a keyboard the write fails and errno is left as it was.
    if (!keyboard)
        return -1;
    // Vendor writes go to WriteOne and indicator writes to StatusWrite; other roles succeed
    // without reaching the keyboard.
    int32_t accepted = 1;
    if (dev->role == Role::kVendor) {
        const InterfaceSelector vendor =
            fake_hid::SimSelector(pylonet_sim::kSimVendorPage, pylonet_sim::kSimVendorUsage);
        accepted = keyboard->WriteOne(&vendor, data, static_cast<int32_t>(length));
    } else if (dev->role == Role::kIndicator) {
        const InterfaceSelector indicator = fake_hid::SimSelector(0x0008, 0x0089);
        uint32_t unit = 0;
        accepted = keyboard->StatusWrite(&indicator, nullptr, 0, data, static_cast<int32_t>(length), &unit);
    }
    return accepted > 0 ? static_cast<int>(length) : -1;
}

int hid_read_timeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds) {
    auto& s = S();
    std::unique_lock lock(s.mutex);
    dev->reading = true;
    // SIG_BLOCK with a null set only reads the calling thread's mask, which Signal later tests.
    pthread_sigmask(SIG_BLOCK, nullptr, &dev->mask);
    auto ready = [&] { return !Alive(s, dev) || !dev->input.empty() || dev->failWith != 0; };
    // A negative timeout waits without limit; 0 tests readiness once.
    if (milliseconds < 0)
        s.cv.wait(lock, ready);
    else
        s.cv.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
    dev->reading = false;
    // An injected failure beats a disconnect, which beats queued input, so a dead handle never
    // returns reports left in its queue.
    if (dev->failWith != 0) {
        // poll() failed: hidapi returns -1 with errno as poll left it.
        errno = std::exchange(dev->failWith, 0);
        dev->error = L"hid_read_timeout: " + std::wstring(L"poll failed");
        return -1;
    }
    if (!Alive(s, dev)) {
        // POLLHUP on a node whose device went: hidapi names it and leaves
        // errno alone.
        dev->error = L"hid_read_timeout: unexpected poll error (device disconnected)";
        return -1;
    }
    // Timed out with nothing queued.
    if (dev->input.empty())
        return 0;
    std::vector<uint8_t> report = std::move(dev->input.front());
    dev->input.pop_front();
    // A report longer than the buffer is cut and the rest lost; e.g. a 64-byte report into 32
    // bytes returns 32.
    const size_t n = std::min(length, report.size());
    std::memcpy(data, report.data(), n);
    return static_cast<int>(n);
}

int hid_read(hid_device* dev, unsigned char* data, size_t length) {
    return hid_read_timeout(dev, data, length, -1);
}

// A null handle gets a fixed text; otherwise the last failure's text, or Success when none has
// been set.
const wchar_t* hid_error(hid_device* dev) {
    if (!dev)
        return L"fake hidapi";
    return dev->error.empty() ? L"Success" : dev->error.c_str();
}

} // extern "C"
