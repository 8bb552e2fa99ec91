/*
 * Simulates the keyboard behind the library's entry points: the host writes 64-byte reports
 * through WriteOne, Execute checks and runs each one against an in-memory SimMemory, and the reply
 * is posted to a Lane, a one-thread task queue, that calls the callback the host registered
 * through AsyncRead. Every shared field is guarded by m_mutex; callbacks run on the lanes without
 * it, so a host callback may call back in. A successful write counts as a change, and changes
 * reach the state file either at EndUpdate, from the saver thread once writes go quiet, or at once
 * for control commands. SimOptions::FromEnvironment supplies the starting plug state, latency,
 * faults and status overrides.
 */
#include "sim_keyboard.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace pylonet_sim {
namespace {

enum Command : uint8_t {
    kBeginUpdate = 0x01,
    kEndUpdate = 0x02,
    kReadStatus = 0x03,
    kWriteStatus = 0x04,
    kReadLighting = 0x05,
    kWriteLighting = 0x06,
    kReadKeyMap = 0x07,
    kWriteKeyMap = 0x08,
    kReadMacro = 0x09,
    kWriteMacro = 0x0A,
    kTest = 0x0D,
    kReadDefaultMatrix = 0x0F,
    kWriteColours = 0x11,
    kEnterBootLoader = 0xEE,
};

// Report layout used below: byte 0 is 0x04, bytes 1-2 a little-endian checksum, byte 3 the
// command, byte 4 the length, bytes 5-6 a little-endian offset, byte 7 the status in replies, and
// data from byte 8 on.
constexpr size_t kDataOffset = 8;
constexpr size_t kDataSize = 56;
constexpr size_t kLongReply = 80;

bool IsInterface(const InterfaceSelector* s, uint16_t page, uint16_t usage) {
    return s && s->usagePage == page && s->usage == usage;
}

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    size_t b = s.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b);
}

// The whole string must be consumed and errno catches overflow; strtoll still accepts leading
// blanks, a sign and, in base 16, a "0x" prefix, so callers check ranges themselves.
bool ParseNumber(const std::string& s, int base, long long& out) {
    if (s.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(s.c_str(), &end, base);
    return errno == 0 && end && *end == '\0';
}

} // namespace

// Bytes 1 and 2 hold the checksum itself, so the sum starts at the command byte; it is a plain
// byte sum cut to 16 bits, e.g. a command 0x03 and length 0x40 with all else 0 give 0x0043.
uint16_t ReportSum(const uint8_t* report) {
    uint32_t sum = 0;
    for (size_t i = 3; i < kPylonetReportSize; ++i)
        sum += report[i];
    return static_cast<uint16_t>(sum);
}

// Items are comma-separated and trimmed, and empty items are skipped. Parsing starts from a
// default Faults, so fields not named go back to their defaults; out is only assigned when every
// item parses. Example: "drop=1,status=ff" gives drop {1} and status 0xFF. Numbers in drop count
// reports from the last SetFaults.
bool ParseFaults(const std::string& text, Faults& out, std::string& error) {
    Faults f;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string item =
            Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // Setting start past the end ends the loop after the last item; start <= size lets a
        // trailing empty item be seen and skipped.
        start = comma == std::string::npos ? text.size() + 1 : comma + 1;
        if (item.empty())
            continue;
        size_t eq = item.find('=');
        std::string key = item.substr(0, eq);
        std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
        long long n = 0;
        if (key == "drop" && value == "all") {
            f.dropAll = true;
        } else if (key == "drop" && ParseNumber(value, 10, n) && n > 0) {
            f.drop.insert(static_cast<uint64_t>(n));
        } else if (key == "status" && ParseNumber(value, 16, n) && n >= 0 && n <= 0xFF) {
            f.status = static_cast<uint8_t>(n);
        } else if (key == "echo" && eq == std::string::npos) {
            f.echo = true;
        } else if (key == "long" && eq == std::string::npos) {
            f.longReply = true;
        } else if (key == "short" && ParseNumber(value, 10, n) && n >= 0 && n < 64) {
            f.shortReply = static_cast<size_t>(n);
        } else if (key == "refuse" && eq == std::string::npos) {
            f.refuse = true;
        } else if (key == "init" && ParseNumber(value, 10, n) && n >= INT32_MIN && n <= INT32_MAX) {
            f.initResult = static_cast<int32_t>(n);
        } else {
            error = "unknown fault \"" + item + "\"";
            return false;
        }
    }
    out = f;
    return true;
}

// Unlike ParseFaults, any empty or invalid item fails the whole list: "1,2,20" gives {1, 2, 20},
// while "", "1,,2" or a 33rd entry return false and leave out unchanged.
bool ParseModes(const std::string& text, std::vector<uint8_t>& out) {
    std::vector<uint8_t> modes;
    long long n = 0;
    for (size_t start = 0; start <= text.size();) {
        size_t comma = text.find(',', start);
        std::string item =
            Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!ParseNumber(item, 10, n) || n < 1 || n > 255 || modes.size() >= 32)
            return false;
        modes.push_back(static_cast<uint8_t>(n));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    out = modes;
    return true;
}

// Each invalid variable is reported on stderr and leaves its default in place; ParseFaults writes
// o.faults only on success, so bad faults keep the default too.
SimOptions SimOptions::FromEnvironment() {
    SimOptions o;
    o.recordTraffic = false;
    long long n = 0;
    if (const char* v = std::getenv("PYLONET_SIM_PLUGGED")) {
        if (ParseNumber(v, 10, n) && (n == 0 || n == 1))
            o.plugged = n == 1;
        else
            std::fprintf(stderr, "pylonet-sim: PYLONET_SIM_PLUGGED must be 0 or 1, not \"%s\"\n", v);
    }
    if (const char* v = std::getenv("PYLONET_SIM_LATENCY_US")) {
        if (ParseNumber(v, 10, n) && n >= 0 && n <= 10'000'000)
            o.latencyUs = static_cast<uint32_t>(n);
        else
            std::fprintf(stderr, "pylonet-sim: ignoring PYLONET_SIM_LATENCY_US=\"%s\"\n", v);
    }
    if (const char* v = std::getenv("PYLONET_SIM_FAULTS")) {
        std::string error;
        if (!ParseFaults(v, o.faults, error))
            std::fprintf(stderr, "pylonet-sim: ignoring PYLONET_SIM_FAULTS: %s\n", error.c_str());
    }
    if (const char* v = std::getenv("PYLONET_SIM_ACTIVE_PROFILE")) {
        if (ParseNumber(v, 10, n) && n >= 0 && n <= 2)
            o.activeProfile = static_cast<uint8_t>(n);
        else
            std::fprintf(stderr, "pylonet-sim: PYLONET_SIM_ACTIVE_PROFILE must be 0..2, not \"%s\"\n", v);
    }
    if (const char* v = std::getenv("PYLONET_SIM_MACRO_UNITS")) {
        if (ParseNumber(v, 10, n) && n >= 0 && n <= 255)
            o.macroUnits = static_cast<uint8_t>(n);
        else
            std::fprintf(stderr, "pylonet-sim: PYLONET_SIM_MACRO_UNITS must be 0..255, not \"%s\"\n", v);
    }
    if (const char* v = std::getenv("PYLONET_SIM_MODES")) {
        std::vector<uint8_t> modes;
        if (ParseModes(v, modes))
            o.modes = modes;
        else
            std::fprintf(stderr, "pylonet-sim: ignoring PYLONET_SIM_MODES=\"%s\"\n", v);
    }
    if (const char* v = std::getenv("PYLONET_SIM_LOG"); v && *v)
        o.logPath = v;
    o.statePath = DefaultStatePath();
    if (o.statePath.empty())
        std::fprintf(stderr, "pylonet-sim: no home folder (HOME unset); the keyboard's memory is not kept "
                             "between runs\n");
    return o;
}

// ---------------------------------------------------------------- Lane

SimKeyboard::Lane::Lane() : m_thread([this] { Run(); }) {}

SimKeyboard::Lane::~Lane() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    m_thread.join();
}

void SimKeyboard::Lane::Post(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_cv.notify_all();
}

void SimKeyboard::Lane::Drain() {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_tasks.empty() && !m_running; });
}

// The mutex is released while a task runs, so Post, called under the keyboard's m_mutex, never
// waits for a host callback. After m_stop the loop keeps running queued tasks and returns only
// when the queue is empty.
void SimKeyboard::Lane::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
        if (m_tasks.empty())
            return;
        auto task = std::move(m_tasks.front());
        m_tasks.pop_front();
        // A popped task has left the queue, so m_running is what keeps Drain waiting until that
        // task has finished.
        m_running = true;
        lock.unlock();
        task();
        lock.lock();
        m_running = false;
        m_cv.notify_all();
    }
}

// ---------------------------------------------------------------- SimKeyboard

SimKeyboard::SimKeyboard(SimOptions options) : m_options(std::move(options)), m_plugged(m_options.plugged) {
    m_memory = FactoryMemory();
    if (!m_options.statePath.empty()) {
        std::string why;
        // A loaded state replaces factory memory; when the file had to be replaced the warning is
        // printed, and the factory memory is used.
        if (LoadState(m_options.statePath, m_memory, why) == LoadResult::kReplaced)
            std::fprintf(stderr, "pylonet-sim: %s: %s; starting from factory memory\n",
                         m_options.statePath.c_str(), why.c_str());
    }
    // The environment's profile, macro size and modes override whatever the state file held, on
    // each start.
    ApplyConfiguredStatus(m_memory);
    if (!m_options.statePath.empty())
        m_saver = std::thread([this] { RunSaver(); });
    if (!m_options.logPath.empty()) {
        m_log = std::fopen(m_options.logPath.c_str(), "a");
        if (!m_log)
            std::fprintf(stderr, "pylonet-sim: cannot open the report log %s: %s\n",
                         m_options.logPath.c_str(), std::strerror(errno));
    }
}

void SimKeyboard::ApplyConfiguredStatus(SimMemory& memory) const {
    if (m_options.activeProfile)
        memory.status[kStatusActiveProfile] = *m_options.activeProfile;
    if (m_options.macroUnits)
        memory.status[kStatusMacroUnits] = *m_options.macroUnits;
    if (m_options.modes) {
        // The mode list has 32 slots; unused slots are zeroed, and ParseModes allows at most 32
        // entries.
        std::fill_n(memory.status.begin() + kStatusModeList, 32, 0);
        std::copy(m_options.modes->begin(), m_options.modes->end(), memory.status.begin() + kStatusModeList);
    }
}

SimKeyboard::~SimKeyboard() {
    // The saver is stopped first so the final SaveNow is the only writer and catches changes it
    // had not saved yet.
    if (m_saver.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stopSaver = true;
        }
        m_saverCv.notify_all();
        m_saver.join();
    }
    SaveNow();
    if (m_log)
        std::fclose(m_log);
}

int32_t SimKeyboard::Init() {
    std::lock_guard lock(m_mutex);
    return m_options.faults.initResult;
}

int32_t SimKeyboard::GetDeviceCount() {
    std::lock_guard lock(m_mutex);
    return m_plugged ? 1 : 0;
}

int32_t SimKeyboard::DeleteRequest(uint32_t unitId) {
    std::lock_guard lock(m_mutex);
    if (m_options.recordTraffic)
        m_deleted.push_back(unitId);
    return m_reads.erase(unitId) ? 1 : 0;
}

int32_t SimKeyboard::AsyncRead(const InterfaceSelector* selector, PylonetCallback callback, uint32_t tag,
                               uint32_t* unitId) {
    if (!selector || !callback)
        return 0;
    std::lock_guard lock(m_mutex);
    // Unit ids come from one counter shared with StatusWrite, so a read and an indicator write
    // never get the same id.
    uint32_t id = m_nextUnit++;
    m_reads[id] = Registration{*selector, callback, tag};
    if (unitId)
        *unitId = id;
    return 1;
}

int32_t SimKeyboard::StatusWrite(const InterfaceSelector* selector, PylonetCallback, uint32_t,
                                 const uint8_t* data, int32_t length, uint32_t* unitId) {
    // A zero length with null data is accepted. An id is handed out even when unplugged, but the
    // result is then 0.
    if (!selector || (length > 0 && !data) || length < 0)
        return 0;
    std::lock_guard lock(m_mutex);
    if (m_options.recordTraffic)
        m_indicatorWrites.emplace_back(data, data + length);
    if (unitId)
        *unitId = m_nextUnit++;
    return m_plugged ? 1 : 0;
}

// A copy is returned so posted tasks can call the callback later without m_mutex.
std::optional<SimKeyboard::Registration> SimKeyboard::FindRead(uint16_t page, uint16_t usage) const {
    for (const auto& [id, r] : m_reads)
        if (IsInterface(&r.selector, page, usage))
            return r;
    return std::nullopt;
}

void SimKeyboard::LogReport(const uint8_t* data, size_t length) {
    if (!m_log)
        return;
    static const char kHex[] = "0123456789abcdef";
    std::string line;
    for (size_t i = 0; i < length; ++i) {
        line += kHex[data[i] >> 4];
        line += kHex[data[i] & 15];
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), m_log);
    // Flushed after every report so the log holds everything up to the moment the process ends.
    std::fflush(m_log);
}

int32_t SimKeyboard::WriteOne(const InterfaceSelector* selector, const uint8_t* data, int32_t length) {
    if (!IsInterface(selector, kSimVendorPage, kSimVendorUsage) || !data || length <= 0)
        return 0;
    Report request{};
    // Longer input is cut to one report and shorter input stays zero-padded.
    std::memcpy(request.data(), data, std::min<size_t>(static_cast<size_t>(length), request.size()));

    std::unique_lock lock(m_mutex);
    if (!m_plugged || m_options.faults.refuse)
        return 0;
    if (m_options.recordTraffic)
        m_received.push_back(request);
    LogReport(request.data(), request.size());
    // Counted before Execute, so drop numbers include reports that fail their checksum; a refused
    // or unplugged write is not counted. With drop=2, the second accepted report after SetFaults
    // runs and changes memory but never gets a reply.
    uint64_t number = ++m_reportCount;

    bool unplug = false;
    std::vector<uint8_t> reply = Execute(request, unplug);
    if (unplug) {
        // The boot loader takes over the USB connection: the keyboard is gone.
        m_plugged = false;
        NotifyDeviceCountLocked();
        return 1;
    }
    // Like firmware committing its flash, the end of a batch is on disk
    // before the host can hear of it: a host that ends right after the reply
    // keeps what it wrote. (Nothing changed since the last save: no write.)
    if (request[3] == kEndUpdate) {
        // SaveNow takes m_mutex itself, so it must be released here.
        lock.unlock();
        SaveNow();
        lock.lock();
    }
    const Faults& f = m_options.faults;
    if (f.dropAll || f.drop.count(number))
        return 1;
    auto control = FindRead(kSimVendorPage, kSimVendorUsage);
    if (!control)
        return 1;
    // Latency is read now, so a SetLatency affects only later reports. Sleeping on the lane thread
    // delays every later reply queued behind this one as well.
    uint32_t latency = m_options.latencyUs;
    // The reply vector lives inside the task, so the data pointer the callback sees stays valid
    // until it returns.
    m_control.Post([reply = std::move(reply), control = *control, latency] {
        if (latency)
            std::this_thread::sleep_for(std::chrono::microseconds(latency));
        InputBlock input{};
        input.data = reply.data();
        RequestRecord record{control.tag, static_cast<uint32_t>(reply.size()), reply.data(), &input};
        ServiceNotification n{kPylonetNotifyInput, 0, &record};
        control.callback(&n);
    });
    return 1;
}

std::vector<uint8_t> SimKeyboard::Execute(const Report& req, bool& unplug) {
    const uint8_t command = req[3];
    const size_t length = req[4];
    const size_t offset = static_cast<size_t>(req[5] | (req[6] << 8));
    // Byte 4 must repeat the boot-loader command as well; then no reply at all is produced.
    if (command == kEnterBootLoader && req[4] == kEnterBootLoader) {
        unplug = true;
        return {};
    }

    std::vector<uint8_t> reply(kPylonetReportSize, 0);
    reply[0] = 0x04;
    reply[3] = command;
    // Length and offset are echoed back unchanged, even for a failed request.
    reply[4] = req[4];
    reply[5] = req[5];
    reply[6] = req[6];
    uint8_t* out = reply.data() + kDataOffset;
    const uint8_t* in = req.data() + kDataOffset;

    // A read of n bytes from an area: the part that lies inside the area is
    // returned, the rest of the data field stays 0 (the host reads 56
    // lighting bytes at offset 84 of a 126-byte table).
    auto read = [&](const uint8_t* area, size_t size) {
        if (length > kDataSize || offset >= size)
            return false;
        std::memcpy(out, area + offset, std::min(length, size - offset));
        return true;
    };
    auto write = [&](uint8_t* area, size_t size) {
        // Unlike read, a write must fit the area whole: with a 126-byte area, offset 100 and
        // length 30 are refused and nothing is copied.
        if (length > kDataSize || offset + length > size)
            return false;
        std::memcpy(area + offset, in, length);
        return true;
    };

    bool ok = req[0] == 0x04 && ReportSum(req.data()) == static_cast<uint16_t>(req[1] | (req[2] << 8));
    const Faults& f = m_options.faults;
    // With a status fault set the memory is left untouched and the status byte is forced.
    if (ok && !f.status) {
        SimMemory& m = m_memory;
        switch (command) {
        case kBeginUpdate:
        case kTest:
            break;
        case kEndUpdate:
            // The end of a batch: WriteOne saves it before it replies.
            break;
        case kReadStatus:
            ok = length == kStatusSize && offset == 0 && read(m.status.data(), kStatusSize);
            break;
        case kWriteStatus:
            // The firmware keeps its own macro size; only the active profile
            // and the rest of the record are taken, and a profile out of
            // range is refused.
            ok = length == kStatusSize && offset == 0 && in[kStatusActiveProfile] < 3;
            if (ok) {
                uint8_t units = m.status[kStatusMacroUnits];
                std::memcpy(m.status.data(), in, kStatusSize);
                m.status[kStatusMacroUnits] = units;
            }
            break;
        case kReadLighting:
            ok = read(m.lighting.data(), kLightingSize);
            break;
        case kWriteLighting:
            ok = write(m.lighting.data(), kLightingSize);
            break;
        case kReadKeyMap:
            // Key maps, macros and the default matrix also require the whole range inside the
            // area, so the partial read used for lighting is refused here.
            ok = offset + length <= m.keyMaps.size() && read(m.keyMaps.data(), m.keyMaps.size());
            break;
        case kWriteKeyMap:
            ok = write(m.keyMaps.data(), m.keyMaps.size());
            break;
        case kReadMacro:
            // Macro reads and writes are bounded by MacroCapacity rather than the size of the
            // macro buffer.
            ok = offset + length <= m.MacroCapacity() && read(m.macro.data(), m.MacroCapacity());
            break;
        case kWriteMacro:
            ok = write(m.macro.data(), m.MacroCapacity());
            break;
        case kReadDefaultMatrix:
            ok = offset + length <= kDefaultMatrixSize && read(m.defaultMatrix.data(), kDefaultMatrixSize);
            break;
        case kWriteColours:
            ok = write(m.colours.data(), kColourTableSize);
            break;
        default:
            ok = false;
            break;
        }
    }
    const bool writes = command == kWriteStatus || command == kWriteLighting || command == kWriteKeyMap ||
                        command == kWriteMacro || command == kWriteColours;
    // Only successful writes count as changes; reads and failed writes never trigger a save.
    if (ok && !f.status && writes)
        MemoryChangedLocked();
    reply[7] = f.status ? *f.status : (ok ? kStatusOk : kStatusBad);
    // Clearing the data also removes any part a failed read had copied.
    if (!ok && !f.status)
        std::memset(out, 0, kDataSize);
    if (f.echo)
        reply[3] = WrongEcho(command);
    // The checksum is computed after the echo fault, so a wrong command byte still carries a
    // matching checksum; the long and short faults come afterwards and change the size without
    // touching the sum.
    uint16_t sum = ReportSum(reply.data());
    reply[1] = static_cast<uint8_t>(sum);
    reply[2] = static_cast<uint8_t>(sum >> 8);
    if (f.longReply)
        reply.resize(kLongReply, 0xA5);
    // shortReply is set even for 0, which gives an empty reply.
    if (f.shortReply)
        reply.resize(*f.shortReply);
    return reply;
}

void SimKeyboard::MemoryChangedLocked() {
    if (m_options.statePath.empty())
        return;
    // The counter is compared against m_saved by SaveNow and against the saver's last seen value;
    // without a state path no count is kept, so nothing is ever saved.
    ++m_changes;
    m_lastChange = std::chrono::steady_clock::now();
    m_saverCv.notify_all();
}

void SimKeyboard::RunSaver() {
    std::unique_lock lock(m_mutex);
    uint64_t seen = 0;
    for (;;) {
        // Wakes for every change not yet handled, then waits until kSaveQuietMs have passed since
        // the latest one; each later change moves m_lastChange and the inner loop waits again.
        m_saverCv.wait(lock, [&] { return m_stopSaver || m_changes != seen; });
        // A batch without EndUpdate is over once the reports stop changing
        // the memory for a while.
        while (!m_stopSaver) {
            const auto quietUntil = m_lastChange + std::chrono::milliseconds(kSaveQuietMs);
            if (m_saverCv.wait_until(lock, quietUntil, [&] { return m_stopSaver; }))
                break;
            if (std::chrono::steady_clock::now() >= m_lastChange + std::chrono::milliseconds(kSaveQuietMs))
                break;
        }
        if (m_stopSaver)
            return;
        // seen is taken before saving, so changes made during the write start another round.
        seen = m_changes;
        lock.unlock();
        SaveNow();
        lock.lock();
    }
}

void SimKeyboard::SaveNow() {
    if (m_options.statePath.empty())
        return;
    // m_saveMutex orders saves from the saver thread, WriteOne, control commands and exit, while
    // m_mutex is held only for the snapshot, not for the file write.
    std::lock_guard save(m_saveMutex);
    SimMemory snapshot;
    uint64_t changes = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_changes == m_saved)
            return;
        snapshot = m_memory;
        changes = m_changes;
    }
    std::string error;
    // m_saved takes the snapshot's count, not the current one, so changes made during the write
    // still differ and are saved later.
    if (SaveState(m_options.statePath, snapshot, error))
        m_saved = changes;
    else
        std::fprintf(stderr, "pylonet-sim: %s\n", error.c_str());
}

void SimKeyboard::NotifyDeviceCountLocked() {
    auto control = FindRead(kSimVendorPage, kSimVendorUsage);
    if (!control)
        return;
    // The count travels in the record's length field with no data; on the control lane it arrives
    // after any replies already queued.
    uint32_t count = m_plugged ? 1 : 0;
    m_control.Post([control = *control, count] {
        RequestRecord record{control.tag, count, nullptr, nullptr};
        ServiceNotification n{kPylonetNotifyDeviceCount, 0, &record};
        control.callback(&n);
    });
}

void SimKeyboard::Plug(bool plugged) {
    std::lock_guard lock(m_mutex);
    // An unchanged state sends no notification.
    if (m_plugged == plugged)
        return;
    m_plugged = plugged;
    NotifyDeviceCountLocked();
}

bool SimKeyboard::Plugged() const {
    std::lock_guard lock(m_mutex);
    return m_plugged;
}

void SimKeyboard::SendConsumerCode(uint16_t code) {
    std::lock_guard lock(m_mutex);
    auto consumer = FindRead(kSimConsumerPage, kSimConsumerUsage);
    if (!m_plugged || !consumer)
        return;
    // A separate lane keeps consumer events from waiting behind delayed control replies. The code
    // goes little-endian into four bytes: 0x0401 becomes 01 04 00 00.
    m_consumer.Post([consumer = *consumer, code] {
        const uint8_t bytes[4] = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8), 0, 0};
        InputBlock input{};
        input.data = bytes;
        RequestRecord record{consumer.tag, sizeof bytes, bytes, &input};
        ServiceNotification n{kPylonetNotifyInput, 0, &record};
        consumer.callback(&n);
    });
}

void SimKeyboard::ResetMemory() {
    {
        std::lock_guard lock(m_mutex);
        m_memory = FactoryMemory();
        // The configured overrides are applied again, so a reset gives the same status as a fresh
        // start.
        ApplyConfiguredStatus(m_memory);
        MemoryChangedLocked();
    }
    // Controls come from the control program or a test, not from the
    // program's transactions: saved before they return.
    SaveNow();
}

bool SimKeyboard::SetKey(int bank, int position, uint8_t b0, uint8_t b1, uint8_t b2) {
    if (bank < 0 || bank >= static_cast<int>(kKeyMapBanks) || position < 0 || position >= 108)
        return false;
    {
        std::lock_guard lock(m_mutex);
        // Three bytes per position inside each bank: bank 1 position 2 starts at kKeyMapBankSize +
        // 6.
        uint8_t* p = m_memory.keyMaps.data() + static_cast<size_t>(bank) * kKeyMapBankSize +
                     3 * static_cast<size_t>(position);
        p[0] = b0;
        p[1] = b1;
        p[2] = b2;
        MemoryChangedLocked();
    }
    SaveNow();
    return true;
}

void SimKeyboard::SetFaults(const Faults& faults) {
    std::lock_guard lock(m_mutex);
    m_options.faults = faults;
    // Restarting the count makes drop numbers relative to the new faults: drop=1 drops the next
    // report.
    m_reportCount = 0;
}

void SimKeyboard::SetLatency(uint32_t microseconds) {
    std::lock_guard lock(m_mutex);
    m_options.latencyUs = microseconds;
}

void SimKeyboard::SetModes(const std::vector<uint8_t>& modes) {
    {
        std::lock_guard lock(m_mutex);
        std::fill_n(m_memory.status.begin() + kStatusModeList, 32, 0);
        // At most 32 modes are taken; the rest of the list is cut off.
        std::copy_n(modes.begin(), std::min<size_t>(modes.size(), 32),
                    m_memory.status.begin() + kStatusModeList);
        MemoryChangedLocked();
    }
    SaveNow();
}

SimMemory SimKeyboard::Memory() const {
    std::lock_guard lock(m_mutex);
    return m_memory;
}

std::vector<Report> SimKeyboard::Received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

void SimKeyboard::ClearReceived() {
    std::lock_guard lock(m_mutex);
    m_received.clear();
}

std::vector<std::vector<uint8_t>> SimKeyboard::IndicatorWrites() const {
    std::lock_guard lock(m_mutex);
    return m_indicatorWrites;
}

std::vector<uint32_t> SimKeyboard::DeletedUnits() const {
    std::lock_guard lock(m_mutex);
    return m_deleted;
}

// Waits until both lanes have run every task posted so far, so callbacks from earlier calls have
// run.
void SimKeyboard::Drain() {
    m_control.Drain();
    m_consumer.Drain();
}

} // namespace pylonet_sim
